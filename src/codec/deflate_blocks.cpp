// Deflate block writer: turns the token buffer into one RFC 1951 block.
// Small blocks get the fixed code without building any tree; other blocks
// get length-limited Huffman codes, unless they hold so few matches that
// their estimated size says the bytes are better stored as they are.
//
// The bit writer keeps pending bits in a 64-bit register and stores whole
// 32-bit little-endian words, so the byte stream comes out least
// significant bit first; the hot emitter works on a local copy of it.
#include <algorithm>
#include <cstdlib>

#include "codec/deflate_internal.h"

namespace qarvo::deflate_detail {
namespace {

constexpr uint32_t kMaxCodeBits = 15;
constexpr uint32_t kMaxCodeLengthBits = 7;
constexpr uint32_t kCodeLengthSymbols = 19;
constexpr uint32_t kRepeatPrevious = 16;
constexpr uint32_t kShortZeroRun = 17;
constexpr uint32_t kLongZeroRun = 18;
constexpr uint32_t kStoredDecisionBits = 16384;
constexpr uint32_t kFixedBlockBelow = 300;

constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// A table, as the compiler made a branch of the formula, mispredicted on
// about one match in four.
constexpr uint8_t kLengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                          2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline uint32_t distanceExtraBits(uint32_t code) { return code < 4 ? 0 : code / 2 - 1; }

// Hands the output buffer's bytes up to `position` to the sink; returns
// where writing restarts. A free function, so that a bit writer in locals
// never has its address taken.
uint8_t* handOn(DeflateState& state, uint8_t* position) {
  const uint32_t size = static_cast<uint32_t>(position - state.outputStart);
  if (!state.sinkFailed && !state.sink->write(state.outputStart, size)) state.sinkFailed = true;
  state.compressedTotal += size;
  return state.outputStart;
}

// The local working copy of the bit writer; save() hands it back.
struct BitWriter {
  explicit BitWriter(DeflateState& engine)
      : state(engine),
        buffer(engine.bitBuffer),
        count(engine.bitCount),
        position(engine.outputPosition),
        end(engine.outputEnd) {}

  DeflateState& state;
  uint64_t buffer;
  uint32_t count;
  uint8_t* position;
  uint8_t* const end;

  // Appends the low `bits` bits of value (at most 32 at a time, so the
  // register never holds more than 63). The low word is stored every time
  // and kept only once full: a branch on that mispredicted every few
  // tokens. The spare bytes behind the buffer's end take the store made at
  // its last word.
  inline void putBits(uint32_t bits, uint64_t value) {
    buffer |= value << count;
    count += bits;
    store32(position, static_cast<uint32_t>(buffer));
    const uint32_t full = count >> 5;
    position += 4 * full;
    buffer >>= 32 * full;
    count -= 32 * full;
    if (position >= end) drain();
  }
  void putByte(uint8_t value) {
    *position++ = value;
    if (position >= end) drain();
  }
  // Hands every finished byte to the sink and restarts at the buffer start.
  void drain() { position = handOn(state, position); }
  // Takes over the fields of a copy that wrote on.
  void resumeFrom(const BitWriter& copy) {
    buffer = copy.buffer;
    count = copy.count;
    position = copy.position;
  }
  void save() {
    state.bitBuffer = buffer;
    state.bitCount = count;
    state.outputPosition = position;
  }
};

// Code lengths and bit-reversed canonical codes of one block.
struct BlockCodes {
  uint8_t lengths[kLitLenSymbols + kDistanceSymbols];   // literal/length, then distance
  uint16_t literalCodes[kLitLenSymbols];
  uint16_t distanceCodes[kDistanceSymbols];
  uint32_t literalSymbols;    // HLIT
  uint32_t distanceSymbols;   // HDIST
  const uint8_t* distanceLengths() const { return lengths + literalSymbols; }
};

uint32_t reverseBits(uint32_t code, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

void assignCanonicalCodes(uint32_t symbols, const uint8_t* lengths, uint16_t* codes) {
  uint32_t countPerLength[kMaxCodeBits + 1] = {};
  for (uint32_t s = 0; s < symbols; ++s) countPerLength[lengths[s]]++;
  countPerLength[0] = 0;
  uint32_t nextCode[kMaxCodeBits + 2] = {};
  uint32_t code = 0;
  for (uint32_t bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + countPerLength[bits - 1]) << 1;
    nextCode[bits] = code;
  }
  for (uint32_t s = 0; s < symbols; ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(reverseBits(nextCode[lengths[s]]++, lengths[s]));
  }
}

const BlockCodes& fixedCodes() {
  static const BlockCodes codes = [] {
    BlockCodes c{};
    c.literalSymbols = kLitLenSymbols;
    c.distanceSymbols = kDistanceSymbols;
    for (uint32_t s = 0; s < kLitLenSymbols; ++s) c.lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (uint32_t d = 0; d < kDistanceSymbols; ++d) c.lengths[kLitLenSymbols + d] = 5;
    assignCanonicalCodes(kLitLenSymbols, c.lengths, c.literalCodes);
    assignCanonicalCodes(kDistanceSymbols, c.lengths + kLitLenSymbols, c.distanceCodes);
    return c;
  }();
  return codes;
}

// Walks the code lengths as the header sends them: short runs as plain
// values, longer runs of a value as the value and repeat codes of 3 to 6,
// zero runs as codes 17 (3-10) and 18 (11-138, at most 137 per code here).
// visit(symbol, extraBits, extraValue) sees each code-length symbol.
template <typename Visit>
void forEachLengthRun(const uint8_t* lengths, uint32_t total, Visit visit) {
  uint32_t i = 0;
  while (i < total) {
    const uint8_t value = lengths[i];
    uint32_t run = 1;
    while (i + run < total && lengths[i + run] == value) ++run;
    if (value != 0) {
      if (run < 4) {
        for (uint32_t k = 0; k < run; ++k) visit(value, 0, 0);
        i += run;
        continue;
      }
      visit(value, 0, 0);
      uint32_t remaining = run - 1;
      while (remaining > 3) {
        const uint32_t covered = remaining > 6 ? 6 : remaining;
        visit(kRepeatPrevious, 2, covered - 3);
        remaining -= covered;
      }
      i += run - remaining;   // what is left over starts a new run
    } else if (run < 3) {
      for (uint32_t k = 0; k < run; ++k) visit(0, 0, 0);
      i += run;
    } else if (run <= 10) {
      visit(kShortZeroRun, 3, run - 3);
      i += run;
    } else {
      const uint32_t covered = std::min<uint32_t>(run, 137);
      visit(kLongZeroRun, 7, covered - 11);
      i += covered;
    }
  }
}

// The code-length code of a dynamic block and the size of the header it makes.
struct LengthHeader {
  uint16_t frequencies[kCodeLengthSymbols] = {};
  uint8_t lengths[kCodeLengthSymbols] = {};
  uint16_t codes[kCodeLengthSymbols] = {};
  uint32_t sentCount = 0;   // HCLEN
  uint32_t estimatedBits = 0;
};

LengthHeader buildLengthHeader(const BlockCodes& codes) {
  LengthHeader header;
  const uint32_t total = codes.literalSymbols + codes.distanceSymbols;
  forEachLengthRun(codes.lengths, total,
                   [&](uint32_t symbol, uint32_t, uint32_t) { header.frequencies[symbol]++; });
  buildTree(kCodeLengthSymbols, kMaxCodeLengthBits, header.frequencies, header.lengths, header.codes);
  header.sentCount = 4;
  for (uint32_t i = kCodeLengthSymbols; i > 4; --i) {
    if (header.lengths[kCodeLengthOrder[i - 1]] != 0) {
      header.sentCount = i;
      break;
    }
  }
  uint32_t bits = 3 * header.sentCount + 1;
  for (uint32_t s = 0; s < kCodeLengthSymbols; ++s) bits += header.frequencies[s] * header.lengths[s];
  bits += 2 * header.frequencies[kRepeatPrevious] + 3 * header.frequencies[kShortZeroRun] +
          7 * header.frequencies[kLongZeroRun];
  header.estimatedBits = bits;
  return header;
}

uint32_t estimateDataBits(const DeflateState& state, const BlockCodes& codes) {
  const uint16_t* literalFrequencies = state.literalFrequencies;
  const uint16_t* distanceFrequencies = state.distanceFrequencies;
  uint32_t bits = 0;
  for (uint32_t s = 0; s < codes.literalSymbols; ++s) {
    const uint32_t extra = s < 264 ? 0 : (s - 257) / 4 - 1;
    bits += literalFrequencies[s] * (codes.lengths[s] + extra);
  }
  const uint8_t* distanceLengths = codes.distanceLengths();
  for (uint32_t d = 0; d < codes.distanceSymbols; ++d) {
    const uint32_t extra = d < 3 ? 0 : d / 2 - 1;
    bits += distanceFrequencies[d] * (distanceLengths[d] + extra);
  }
  return bits;
}

BlockCodes buildBlockCodes(const DeflateState& state) {
  BlockCodes codes{};
  uint32_t highestLength = 256;
  for (uint32_t s = kLitLenSymbols - 1; s > 256; --s) {
    if (state.literalFrequencies[s] != 0) {
      highestLength = s;
      break;
    }
  }
  uint32_t highestDistance = 0;
  for (uint32_t d = kDistanceSymbols - 1; d > 0; --d) {
    if (state.distanceFrequencies[d] != 0) {
      highestDistance = d;
      break;
    }
  }
  codes.literalSymbols = highestLength + 1;
  codes.distanceSymbols = highestDistance + 1;
  buildTree(codes.literalSymbols, kMaxCodeBits, state.literalFrequencies, codes.lengths, codes.literalCodes);
  buildTree(codes.distanceSymbols, kMaxCodeBits, state.distanceFrequencies,
            codes.lengths + codes.literalSymbols, codes.distanceCodes);
  return codes;
}

void writeLengthHeader(BitWriter& out, const BlockCodes& codes, const LengthHeader& header) {
  out.putBits(4, header.sentCount - 4);
  for (uint32_t i = 0; i < header.sentCount; ++i) out.putBits(3, header.lengths[kCodeLengthOrder[i]]);
  forEachLengthRun(codes.lengths, codes.literalSymbols + codes.distanceSymbols,
                   [&](uint32_t symbol, uint32_t extraBits, uint32_t extraValue) {
                     out.putBits(header.lengths[symbol], header.codes[symbol]);
                     if (extraBits != 0) out.putBits(extraBits, extraValue);
                   });
}

// Sends every buffered token with the block's codes, then end-of-block.
// Works on a copy of the bit writer whose address is never taken, so its
// fields stay in registers: stores into the output buffer could otherwise
// alias them and force a reload after each one.
void writeTokens(const DeflateState& state, BitWriter& writer, const BlockCodes& codes) {
  BitWriter out(writer);
  const uint8_t* literalLengths = codes.lengths;
  const uint16_t* literalCodes = codes.literalCodes;
  const uint8_t* distanceLengths = codes.distanceLengths();
  const uint16_t* distanceCodes = codes.distanceCodes;
  const bool longForm = !state.method8;
  const uint8_t* token = state.tokens;
  const uint8_t* end = state.tokenPosition;
  while (token < end) {
    uint32_t flags = load16(token);
    token += 2;
    for (uint32_t i = 0; i < 16 && token < end; ++i, flags <<= 1) {
      if (!(flags & 0x8000)) {
        const uint8_t literal = *token++;
        out.putBits(literalLengths[literal], literalCodes[literal]);
        continue;
      }
      const uint32_t lengthByte = *token++;
      if (lengthByte == 0xFF) {
        out.putBits(literalLengths[kLongLengthSymbol], literalCodes[kLongLengthSymbol]);
        if (longForm) {
          out.putBits(16, load16(token));
          token += 2;
        }
      } else {
        const uint32_t code = kLengthCode[lengthByte];
        const uint32_t symbol = 257 + code;
        const uint32_t extraBits = kLengthExtraBits[code];
        const uint64_t extra = lengthByte & ((1u << extraBits) - 1);
        out.putBits(literalLengths[symbol] + extraBits, literalCodes[symbol] | (extra << literalLengths[symbol]));
      }
      const uint32_t distance = load16(token);
      token += 2;
      const uint32_t code = distanceCode(distance);
      const uint32_t extraBits = distanceExtraBits(code);
      const uint64_t extra = distance & ((1u << extraBits) - 1);
      out.putBits(distanceLengths[code] + extraBits, distanceCodes[code] | (extra << distanceLengths[code]));
    }
  }
  out.putBits(literalLengths[kEndOfBlock], literalCodes[kEndOfBlock]);
  writer.resumeFrom(out);
}

void writeStoredBlock(BitWriter& out, const uint8_t* bytes, uint32_t count) {
  out.putBits(2, 0);
  out.putBits((32 - out.count) & 7, 0);
  out.putBits(16, count);
  out.putBits(16, ~count & 0xFFFF);
  while (out.count > 0) {
    out.putByte(static_cast<uint8_t>(out.buffer));
    out.buffer >>= 8;
    out.count -= 8;
  }
  while (count > 0) {
    const uint32_t room = static_cast<uint32_t>(out.end - out.position);
    const uint32_t chunk = std::min(room, count);
    std::memcpy(out.position, bytes, chunk);
    out.position += chunk;
    bytes += chunk;
    count -= chunk;
    if (out.position >= out.end) out.drain();
  }
}

// Few matches: store when the dynamic block would reach 16384 bits (whole
// bytes of 256 bits). A stored block must also fit its 16-bit length and
// still have its bytes in the window, which a long enhanced-deflate match
// can break; such a block is coded dynamically.
bool shouldStore(const DeflateState& state, const BlockCodes& codes, const LengthHeader& header,
                 uint32_t blockBytes, uint32_t matches, uint32_t available) {
  if (matches >= 2 && state.matchedBytes >= state.literalCount / 32) return false;
  if (blockBytes > 0xFFFF || blockBytes > available) return false;
  const uint32_t estimate = header.estimatedBits + estimateDataBits(state, codes) + 10;
  return (estimate & ~0xFFu) >= kStoredDecisionBits;
}

void resetBlock(DeflateState& state) {
  std::memset(state.literalFrequencies, 0, kLitLenSymbols * sizeof(uint16_t));
  std::memset(state.distanceFrequencies, 0, kDistanceSymbols * sizeof(uint16_t));
  state.literalCount = 0;
  state.matchedBytes = 0;
  state.tokenPosition = state.tokens;
}

}  // namespace

void startBitWriter(DeflateState& state, uint8_t* start, uint8_t* end) {
  state.outputStart = start;
  state.outputEnd = end;
  state.outputPosition = start;
  state.bitBuffer = 0;
  state.bitCount = 0;
  state.compressedTotal = 0;
}

void finishBitWriter(DeflateState& state) {
  BitWriter out(state);
  while (out.count > 0) {
    out.putByte(static_cast<uint8_t>(out.buffer));
    out.buffer >>= 8;
    out.count = out.count > 8 ? out.count - 8 : 0;
  }
  if (out.position != state.outputStart) out.drain();
  out.buffer = 0;
  out.save();
}

void flushBlock(DeflateState& state, bool final, uint32_t blockEnd) {
  BitWriter out(state);
  out.putBits(1, final ? 1 : 0);
  state.literalFrequencies[kEndOfBlock] = 1;
  const uint32_t blockBytes = state.literalCount + state.matchedBytes;
  uint32_t matches = 0;
  for (uint32_t d = 0; d < kDistanceSymbols; ++d) matches += state.distanceFrequencies[d];

  if (blockBytes < kFixedBlockBelow) {
    out.putBits(2, 1);
    writeTokens(state, out, fixedCodes());
  } else {
    const BlockCodes codes = buildBlockCodes(state);
    const LengthHeader header = buildLengthHeader(codes);
    if (shouldStore(state, codes, header, blockBytes, matches, blockEnd)) {
      writeStoredBlock(out, state.window + blockEnd - blockBytes, blockBytes);
    } else {
      out.putBits(2, 2);
      out.putBits(5, codes.literalSymbols - 257);
      out.putBits(5, codes.distanceSymbols - 1);
      writeLengthHeader(out, codes, header);
      writeTokens(state, out, codes);
    }
  }
  out.save();
  resetBlock(state);
}

void buildTree(uint32_t symbols, uint32_t maxBits, const uint16_t* frequencies, uint8_t* lengths,
               uint16_t* codes) {
  // Heap entries are 1-based; nodes n and above are internal. parent is
  // negative for a node's second child.
  uint16_t heap[kTreeNodes + 1];
  uint16_t weight[kTreeNodes];
  int32_t parent[kTreeNodes];
  uint16_t leafOrder[kLitLenSymbols];
  uint32_t heapSize = 0;
  for (uint32_t s = 0; s < symbols; ++s) {
    lengths[s] = 0;
    if (frequencies[s] != 0) {
      heap[++heapSize] = static_cast<uint16_t>(s);
      weight[s] = frequencies[s];
    }
  }
  if (heapSize < 2) {
    const uint32_t only = heapSize == 1 ? heap[1] : 0;
    lengths[only] = 1;
    codes[only] = 0;
    return;
  }

  auto siftDown = [&](uint32_t i) {
    const uint16_t entry = heap[i];
    const uint16_t entryWeight = weight[entry];
    for (uint32_t child = 2 * i; child <= heapSize; child = 2 * i) {
      // The lighter child, the right one among equals, chosen without a
      // branch: which one it is changes at random.
      const uint32_t hasRight = child < heapSize;
      child += hasRight & (weight[heap[child + hasRight]] <= weight[heap[child]]);
      if (entryWeight < weight[heap[child]]) break;
      heap[i] = heap[child];
      i = child;
    }
    heap[i] = entry;
  };

  const uint32_t leafCount = heapSize;
  for (uint32_t i = heapSize / 2; i >= 1; --i) siftDown(i);
  uint32_t noted = 0;
  while (heapSize >= 2) {
    const uint16_t first = heap[1];
    if (first < symbols) leafOrder[noted++] = first;
    heap[1] = heap[heapSize--];
    siftDown(1);
    const uint16_t second = heap[1];
    if (second < symbols) leafOrder[noted++] = second;
    const uint16_t node = static_cast<uint16_t>(symbols + heapSize - 1);
    weight[node] = static_cast<uint16_t>(weight[first] + weight[second]);
    parent[first] = node;
    parent[second] = -static_cast<int32_t>(node);
    heap[1] = node;
    siftDown(1);
  }

  // Depths: every node's parent has a lower number, the root being `symbols`.
  uint16_t depth[kTreeNodes];
  depth[symbols] = 0;
  for (uint32_t node = symbols + 1; node < symbols + leafCount - 1; ++node) {
    depth[node] = static_cast<uint16_t>(depth[std::abs(parent[node])] + 1);
  }
  uint32_t countPerDepth[kMaxCodeBits + 1] = {};
  for (uint32_t i = 0; i < leafCount; ++i) {
    const uint16_t s = leafOrder[i];
    const uint32_t d = depth[std::abs(parent[s])] + 1u;
    countPerDepth[std::min(d, maxBits)]++;
  }

  // Depths cut to maxBits overfill the code space; move leaves down from the
  // deepest shorter level until the lengths form a complete code again.
  uint32_t space = 0;
  for (uint32_t d = 1; d <= maxBits; ++d) space += countPerDepth[d] << (16 - d);
  while ((space & 0xFFFF) != 0) {
    countPerDepth[maxBits]--;
    uint32_t d = maxBits - 1;
    while (countPerDepth[d] == 0) --d;
    countPerDepth[d]--;
    countPerDepth[d + 1] += 2;
    space -= 1u << (16 - maxBits);
  }

  uint32_t next = 0;
  for (uint32_t d = maxBits; d >= 1; --d) {
    for (uint32_t k = 0; k < countPerDepth[d]; ++k) lengths[leafOrder[next++]] = static_cast<uint8_t>(d);
  }
  assignCanonicalCodes(symbols, lengths, codes);
}

}  // namespace qarvo::deflate_detail
