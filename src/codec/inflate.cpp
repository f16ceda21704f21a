// Inflate for methods 8 and 9.
//
// Decoding tables. A table entry is 32 bits:
//   bits 0-5    bits the whole step takes at this level: those of the code
//               and, for a length or distance, the extra bits after it
//   bits 8-11   bits of the code alone at this level
//   bit 13      literal; bit 14 subtable pointer; bit 15 end of block
//   bits 16-31  the literal, the length or distance base, or the index of
//               the subtable
// so that the fast loop drops a code and its extra bits with one shift and
// reads the extra bits from the bits it saved before. (Entries of two
// literals at once were tried and dropped: with 11 bits of table two
// literal codes rarely fit, a few hundred times in a million literals, so
// the second table cost more to build than it saved.)
// The literal/length table is indexed by the next 11 bits, the distance
// table by the next 8; longer codes go through one subtable of 4 (resp. 7)
// more bits, so every symbol costs at most two lookups.
//
// Code sets that are not prefix codes are refused (error 10), except the
// two degenerate sets the format allows: no code at all, or one code. They
// decode with a fixed rule: a bit pattern that matches no code reads as
// symbol 0 and drops that symbol's length; for literal/length codes a
// symbol 0 without a code ends the block without dropping anything (the
// next block header follows). Past the first 8 bits, a pattern that leaves
// the single long code reads as symbol 0 after the bits walked so far.
// These rules only ever shape the output of damaged data, which then fails
// its CRC check; they are kept so that such output is always the same.
//
// Two choices of ours:
//  - With method 9, length symbol 285 with all 16 extra bits 0 is an
//    ordinary match of length 3.
//  - A repeat code (16) at the very start of the code lengths repeats a
//    length of 0.
//
// Bit reader. `bitBuffer` holds `bitCount` not yet used bits of the stream,
// least significant first. The fast loop refills it eight bytes at a time
// (bits above bitCount are then copies of the bytes that follow, which a
// later refill ORs in again unchanged); everywhere else bytes are taken one
// at a time and the bits above bitCount are zero. Once the source is dry
// the reader goes on with filler bytes, copies of the first byte of the
// last block the source delivered, so a well-formed stream may look a few
// bytes beyond its end. Before each literal/length symbol the decoder
// fails with error 12 once the bits used reach more than five bytes past
// the end, i.e. once a reader that keeps one byte ahead would have taken a
// seventh filler byte.
//
// Output. Decoded bytes go to `output`: 64 KiB of history, then a region of
// four windows, then room for the longest match so that no copy checks its
// end. Each 65536-byte run of the region goes to the sink as soon as it is
// complete; when the region is full the last 64 KiB slide down to become
// the history. After an error only the complete 65536-byte runs reach the
// sink, exactly the runs that a decoder flushing its window whenever it
// fills would have written.
#include "codec/inflate.h"

#include <algorithm>
#include <cstring>

#include "codec/bytes.h"

namespace qarvo {
namespace {

constexpr size_t kInputSize = 61440;
constexpr size_t kRunSize = 65536;
constexpr size_t kHistorySize = 65536;
constexpr size_t kRegionSize = 4 * kRunSize;
constexpr size_t kLongestMatch = 65538;
constexpr size_t kOutputSize = kHistorySize + kRegionSize + kLongestMatch + 64;
// The fast loop takes at most 22 bytes of input per step.
constexpr ptrdiff_t kFastInputMargin = 32;

constexpr unsigned kLitBits = 11;
constexpr unsigned kLitSubBits = 4;
constexpr unsigned kDistBits = 8;
constexpr unsigned kDistSubBits = 7;
constexpr unsigned kCodeLengthBits = 7;
constexpr size_t kLitTableSize = (1u << kLitBits) + 288 * (1u << kLitSubBits);
constexpr size_t kDistTableSize = (1u << kDistBits) + 32 * (1u << kDistSubBits);

constexpr uint32_t kLiteral = 1u << 13;
constexpr uint32_t kSubtable = 1u << 14;
constexpr uint32_t kEndOfBlock = 1u << 15;

constexpr unsigned stepBits(uint32_t entry) { return entry & 63; }
constexpr unsigned codeBits(uint32_t entry) { return (entry >> 8) & 15; }
constexpr unsigned extraBits(uint32_t entry) { return stepBits(entry) - codeBits(entry); }
constexpr uint32_t entryValue(uint32_t entry) { return entry >> 16; }

// A payload: an entry without its code's bits.
constexpr uint32_t makeEntry(uint32_t value, unsigned extra, uint32_t flags) {
  return value << 16 | flags | extra;
}

// The payload as the entry of a code of `bits` bits at its level.
constexpr uint32_t withCode(uint32_t payload, unsigned bits) { return payload + (bits << 8) + bits; }

constexpr uint32_t literalLengthPayload(unsigned symbol, bool method8) {
  if (symbol < 256) return makeEntry(symbol, 0, kLiteral);
  if (symbol == 256) return kEndOfBlock;
  if (symbol == 285) return method8 ? makeEntry(258, 0, 0) : makeEntry(3, 16, 0);
  if (symbol < 265) return makeEntry(symbol - 254, 0, 0);
  unsigned i = symbol - 257;
  unsigned extra = i / 4 - 1;
  return makeEntry(((i % 4 + 4) << extra) + 3, extra, 0);
}

constexpr uint32_t distancePayload(unsigned code) {
  if (code < 4) return makeEntry(code + 1, 0, 0);
  unsigned extra = code / 2 - 1;
  return makeEntry(((code % 2 + 2) << extra) + 1, extra, 0);
}

struct Payloads {
  uint32_t literalLength8[288];
  uint32_t literalLength9[288];
  uint32_t distance[32];
  uint32_t codeLength[19];
  constexpr Payloads() : literalLength8(), literalLength9(), distance(), codeLength() {
    for (unsigned s = 0; s < 288; ++s) {
      literalLength8[s] = literalLengthPayload(s, true);
      literalLength9[s] = literalLengthPayload(s, false);
    }
    for (unsigned c = 0; c < 32; ++c) distance[c] = distancePayload(c);
    for (unsigned s = 0; s < 19; ++s) codeLength[s] = makeEntry(s, 0, 0);
  }
};
constexpr Payloads kPayloads;

constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                          11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr uint32_t lowMask(unsigned n) { return (1u << n) - 1; }

struct ByteReversals {
  uint8_t of[256];
  constexpr ByteReversals() : of() {
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned i = 0; i < 8; ++i) of[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
    }
  }
};
constexpr ByteReversals kByteReversals;

// The low `length` bits of `code` (at most 16) in reverse order.
uint32_t reverseBits(uint32_t code, unsigned length) {
  const uint32_t reversed16 = uint32_t{kByteReversals.of[code & 0xFF]} << 8 | kByteReversals.of[(code >> 8) & 0xFF];
  return reversed16 >> (16 - length);
}

// How one kind of table is laid out and what a pattern without a code means.
struct TableShape {
  unsigned bits;
  unsigned subBits;
  bool missingEndsBlock;
};
constexpr TableShape kLitShape{kLitBits, kLitSubBits, true};
constexpr TableShape kDistShape{kDistBits, kDistSubBits, false};
constexpr TableShape kCodeLengthShape{kCodeLengthBits, 0, false};

// Tables for no code or a single code (see the opening comment).
void buildDegenerateTable(uint32_t* table, const uint8_t* lengths, unsigned count,
                          const uint32_t* payload, TableShape shape) {
  const uint32_t missing = (lengths[0] == 0 && shape.missingEndsBlock)
                               ? kEndOfBlock
                               : withCode(payload[0], lengths[0]);
  unsigned symbol = 0;
  unsigned length = 0;
  for (unsigned s = 0; s < count; ++s) {
    if (lengths[s] != 0) {
      symbol = s;
      length = lengths[s];
    }
  }
  const uint32_t single = payload[symbol];
  for (uint32_t i = 0; i < (1u << shape.bits); ++i) {
    uint32_t entry = missing;
    if (length != 0 && length <= 8) {
      if ((i & lowMask(length)) == 0) entry = withCode(single, length);
    } else if (length != 0 && (i & 0xFF) == 0) {
      entry = withCode(single, length);
      for (unsigned d = 8; d < length && d < shape.bits; ++d) {
        if ((i >> d) & 1) {
          entry = withCode(payload[0], d + 1);
          break;
        }
      }
    }
    table[i] = entry;
  }
  if (length <= shape.bits) return;
  // The all-zero pattern leads on into a subtable for the rest of the code.
  const uint32_t start = 1u << shape.bits;
  table[0] = withCode(makeEntry(start, 0, kSubtable), shape.bits);
  for (uint32_t j = 0; j < (1u << shape.subBits); ++j) {
    uint32_t entry = withCode(single, length - shape.bits);
    for (unsigned d = shape.bits; d < length; ++d) {
      if ((j >> (d - shape.bits)) & 1) {
        entry = withCode(payload[0], d + 1 - shape.bits);
        break;
      }
    }
    table[start + j] = entry;
  }
}

// Builds the decoding table of `count` symbols with the given code lengths
// (0 = no code). Returns false when the lengths do not form a prefix code.
bool buildTable(uint32_t* table, const uint8_t* lengths, unsigned count,
                const uint32_t* payload, TableShape shape) {
  unsigned perLength[16] = {};
  for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
  if (count - perLength[0] <= 1) {
    buildDegenerateTable(table, lengths, count, payload, shape);
    return true;
  }
  uint32_t filled = 0;
  for (unsigned l = 1; l <= 15; ++l) filled += perLength[l] << (15 - l);
  if (filled != (1u << 15)) return false;

  unsigned next[16] = {};
  for (unsigned l = 1; l < 15; ++l) next[l + 1] = next[l] + perLength[l];
  uint16_t sorted[288];
  for (unsigned s = 0; s < count; ++s) {
    if (lengths[s] != 0) sorted[next[lengths[s]]++] = static_cast<uint16_t>(s);
  }

  // Codes in canonical order come in order of length, and within a length
  // in order of code. The main table is filled as if it had 2^length
  // entries, one per code, and doubled each time the length grows: the
  // copies are the entries a code's other bit patterns need. Entries left
  // for longer codes hold copies of the first entry or of shorter codes'
  // until those codes come; the code is complete, so each is overwritten
  // in the end.
  const uint32_t mainSize = 1u << shape.bits;
  table[0] = 0;
  uint32_t code = 0;
  uint32_t filledSize = 1;
  unsigned k = 0;
  for (unsigned length = 1; length <= shape.bits; ++length, code <<= 1) {
    std::memcpy(table + filledSize, table, filledSize * sizeof *table);
    filledSize *= 2;
    for (unsigned end = k + perLength[length]; k < end; ++k, ++code) {
      table[reverseBits(code, length)] = withCode(payload[sorted[k]], length);
    }
  }
  // Longer codes: those sharing their first shape.bits bits are neighbours,
  // and each such group gets a subtable.
  uint32_t nextSubtable = mainSize;
  uint32_t* sub = nullptr;
  uint32_t subPrefix = ~0u;
  for (unsigned length = shape.bits + 1; length <= 15; ++length, code <<= 1) {
    const unsigned rest = length - shape.bits;
    for (unsigned end = k + perLength[length]; k < end; ++k, ++code) {
      const uint32_t reversed = reverseBits(code, length);
      const uint32_t prefix = reversed & (mainSize - 1);
      if (prefix != subPrefix) {
        subPrefix = prefix;
        table[prefix] = withCode(makeEntry(nextSubtable, 0, kSubtable), shape.bits);
        sub = table + nextSubtable;
        nextSubtable += 1u << shape.subBits;
      }
      const uint32_t entry = withCode(payload[sorted[k]], rest);
      for (uint32_t i = reversed >> shape.bits; i < (1u << shape.subBits); i += 1u << rest) sub[i] = entry;
    }
  }
  return true;
}

// Copies a match of `length` bytes from `distance` back. May write up to 40
// bytes past the end of the match, into room that is overwritten later.
inline uint8_t* copyMatch(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  uint8_t* const end = out + length;
  if (distance >= 8) {
    // Five words whatever the length: most matches end within them, and
    // then no loop branch waits on the length.
    for (int i = 0; i < 5; ++i) store64(out + 8 * i, load64(from + 8 * i));
    out += 40;
    from += 40;
    while (out < end) {
      store64(out, load64(from));
      out += 8;
      from += 8;
    }
  } else if (distance == 1) {
    const uint64_t repeated = from[0] * 0x0101010101010101ull;
    do {
      store64(out, repeated);
      out += 8;
    } while (out < end);
  } else {
    // Lay down one period of at least 8 bytes, then copy words from a
    // whole number of periods back.
    size_t period = distance;
    while (period < 8) period += distance;
    for (size_t i = 0; i < period; ++i) out[i] = from[i];
    out += period;
    from = out - period;
    while (out < end) {
      store64(out, load64(from));
      out += 8;
      from += 8;
    }
  }
  return end;
}

}  // namespace

struct InflateEngine {
  // Inputs of the current call.
  ByteSource* source = nullptr;
  ByteSink* sink = nullptr;
  bool method8 = true;

  // Input: the current block of compressed bytes and where we are in it.
  const uint8_t* in = nullptr;
  const uint8_t* inEnd = nullptr;
  bool sourceDry = false;
  uint8_t fillerByte = 0;
  uint64_t fillerTaken = 0;

  uint64_t bitBuffer = 0;
  unsigned bitCount = 0;

  // Output: `out` is the next byte to decode; bytes from `unwritten` on
  // are not yet written to the sink; `streamStart` is where the first byte
  // of the stream lies while it is still in the buffer, else 0.
  uint8_t* out = nullptr;
  uint8_t* unwritten = nullptr;
  uint8_t* regionEnd = nullptr;
  size_t streamStart = 0;

  int fixedBuiltFor = -1;  // method8 value the fixed tables were built for

  uint8_t input[kInputSize + 8];
  uint8_t output[kOutputSize];
  uint8_t lengths[320];
  uint32_t litTable[kLitTableSize];
  uint32_t distTable[kDistTableSize];
  uint32_t fixedLitTable[1u << kLitBits];
  uint32_t fixedDistTable[1u << kDistBits];
  uint32_t codeLengthTable[1u << kCodeLengthBits];

  int decode(ByteSource& from, ByteSink& to, bool isMethod8);

  // Bit reader outside the fast loop.
  void fetchInput();
  void takeByte();
  void needBits(unsigned n) {
    while (bitCount < n) takeByte();
  }
  void dropBits(unsigned n) {
    bitBuffer >>= n;
    bitCount -= n;
  }
  uint32_t getBits(unsigned n) {
    needBits(n);
    const uint32_t value = static_cast<uint32_t>(bitBuffer) & lowMask(n);
    dropBits(n);
    return value;
  }
  uint32_t readSymbol(const uint32_t* table, TableShape shape);
  int64_t bitsPastEnd() const {
    return static_cast<int64_t>(8 * fillerTaken) - static_cast<int64_t>(bitCount);
  }
  unsigned realBitsBuffered() const {
    return bitCount - static_cast<unsigned>(std::min<uint64_t>(bitCount, 8 * fillerTaken));
  }

  int storedBlock();
  int readDynamicTables();
  void buildFixedTables();
  int decodeBlock(const uint32_t* lit, const uint32_t* dist);
  enum class FastStop { Leave, BlockEnd, BadDistance };
  bool withBmi2 = false;  // run the fast loop compiled for BMI2's shifts
  template <bool kBmi2>
  [[gnu::always_inline]] inline FastStop decodeFast(const uint32_t* lit, const uint32_t* dist);
  FastStop decodeFastPortable(const uint32_t* lit, const uint32_t* dist);
  FastStop decodeFastBmi2(const uint32_t* lit, const uint32_t* dist);
  int decodeSlow(const uint32_t* lit, const uint32_t* dist, bool& blockEnded);

  bool distanceFits(size_t distance) const {
    return distance <= static_cast<size_t>(out - (output + streamStart));
  }
  bool runComplete() const { return out - unwritten >= static_cast<ptrdiff_t>(kRunSize); }
  bool flushRuns();
  bool writeRuns(const uint8_t* from, size_t count);
  int finish(int result);
};

void InflateEngine::fetchInput() {
  if (sourceDry) return;
  const size_t got = std::min(source->read(input, kInputSize), kInputSize);
  if (got == 0) {
    sourceDry = true;
    return;
  }
  in = input;
  inEnd = input + got;
  fillerByte = input[0];
}

void InflateEngine::takeByte() {
  if (in == inEnd) fetchInput();
  uint8_t byte;
  if (in != inEnd) {
    byte = *in++;
  } else {
    byte = fillerByte;
    ++fillerTaken;
  }
  bitBuffer |= static_cast<uint64_t>(byte) << bitCount;
  bitCount += 8;
}

uint32_t InflateEngine::readSymbol(const uint32_t* table, TableShape shape) {
  needBits(shape.bits);
  uint32_t entry = table[bitBuffer & lowMask(shape.bits)];
  if (entry & kSubtable) {
    dropBits(shape.bits);
    needBits(shape.subBits);
    entry = table[entryValue(entry) + (bitBuffer & lowMask(shape.subBits))];
  }
  needBits(codeBits(entry));
  dropBits(codeBits(entry));
  return entry;
}

bool InflateEngine::writeRuns(const uint8_t* from, size_t count) {
  while (count > 0) {
    const size_t run = std::min(count, kRunSize);
    if (!sink->write(from, run)) return false;
    from += run;
    count -= run;
  }
  return true;
}

// Each run goes to the sink as soon as it is complete, while it is still in
// the processor's caches; the region slides once it is full.
bool InflateEngine::flushRuns() {
  while (runComplete() && unwritten < regionEnd) {
    if (!sink->write(unwritten, kRunSize)) return false;
    unwritten += kRunSize;
  }
  if (out < regionEnd) return true;
  std::memmove(output, output + kRegionSize, static_cast<size_t>(out - output) - kRegionSize);
  out -= kRegionSize;
  unwritten -= kRegionSize;
  // The history is shorter than the region, so the stream's first byte has
  // slid out: every distance up to 65536 now stays inside the stream.
  static_assert(kHistorySize <= kRegionSize);
  streamStart = 0;
  return true;
}

int InflateEngine::finish(int result) {
  if (result == kInflateSinkFailed) return result;
  size_t pending = static_cast<size_t>(out - unwritten);
  if (result != kInflateOk) pending -= pending % kRunSize;
  if (!writeRuns(unwritten, pending)) return kInflateSinkFailed;
  return result;
}

int InflateEngine::storedBlock() {
  dropBits(bitCount % 8);
  const uint32_t length = getBits(16);
  const uint32_t check = getBits(16);
  if (length != (~check & 0xFFFF)) return kInflateBadTable;
  uint32_t left = length;
  while (left > 0) {
    if (runComplete() && !flushRuns()) return kInflateSinkFailed;
    if (realBitsBuffered() >= 8) {
      *out++ = static_cast<uint8_t>(bitBuffer);
      dropBits(8);
      --left;
      continue;
    }
    if (in == inEnd) fetchInput();
    if (in == inEnd) return kInflateUnexpectedEnd;
    const size_t run = std::min<size_t>({left, static_cast<size_t>(inEnd - in),
                                         static_cast<size_t>(regionEnd - out)});
    std::memcpy(out, in, run);
    out += run;
    in += run;
    left -= static_cast<uint32_t>(run);
  }
  return kInflateOk;
}

void InflateEngine::buildFixedTables() {
  if (fixedBuiltFor == static_cast<int>(method8)) return;
  uint8_t fixed[288];
  std::fill(fixed, fixed + 144, 8);
  std::fill(fixed + 144, fixed + 256, 9);
  std::fill(fixed + 256, fixed + 280, 7);
  std::fill(fixed + 280, fixed + 288, 8);
  const uint32_t* payload = method8 ? kPayloads.literalLength8 : kPayloads.literalLength9;
  buildTable(fixedLitTable, fixed, 288, payload, kLitShape);
  std::fill(fixed, fixed + 32, 5);
  buildTable(fixedDistTable, fixed, 32, kPayloads.distance, kDistShape);
  fixedBuiltFor = static_cast<int>(method8);
}

int InflateEngine::readDynamicTables() {
  const unsigned literalCount = getBits(5) + 257;
  const unsigned distanceCount = getBits(5) + 1;
  const unsigned codeLengthCount = getBits(4) + 4;
  uint8_t codeLengthLengths[19] = {};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(getBits(3));
  }
  if (!buildTable(codeLengthTable, codeLengthLengths, 19, kPayloads.codeLength, kCodeLengthShape)) {
    return kInflateBadTable;
  }
  const unsigned total = literalCount + distanceCount;
  unsigned previous = 0;
  for (unsigned i = 0; i < total;) {
    const unsigned symbol = entryValue(readSymbol(codeLengthTable, kCodeLengthShape));
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      previous = symbol;
      continue;
    }
    unsigned repeat;
    unsigned value = 0;
    if (symbol == 16) {
      repeat = 3 + getBits(2);
      value = previous;
    } else if (symbol == 17) {
      repeat = 3 + getBits(3);
    } else {
      repeat = 11 + getBits(7);
    }
    if (repeat > total - i) return kInflateBadTable;
    std::fill(lengths + i, lengths + i + repeat, static_cast<uint8_t>(value));
    i += repeat;
    previous = value;
  }
  const uint32_t* payload = method8 ? kPayloads.literalLength8 : kPayloads.literalLength9;
  if (!buildTable(litTable, lengths, literalCount, payload, kLitShape)) return kInflateBadTable;
  if (!buildTable(distTable, lengths + literalCount, distanceCount, kPayloads.distance, kDistShape)) {
    return kInflateBadTable;
  }
  return kInflateOk;
}

// The hot loop: runs while at least kFastInputMargin input bytes and room
// for a whole symbol's output are left, so it checks neither per byte.
//
// After a refill all 64 bits of `bits` are stream bits, though only the
// low bits of `count` (at least 56) are counted; the rest stay valid as
// bits are dropped, so a table entry may be looked up from bits not yet
// counted and the refill that counts them done afterwards, off the path
// from one entry to the next. Only the low byte of `count` is kept exact:
// an entry is subtracted whole, its step bits being its low byte.
template <bool kBmi2>
inline InflateEngine::FastStop InflateEngine::decodeFast(const uint32_t* lit, const uint32_t* dist) {
  uint64_t bits = bitBuffer;
  uint32_t count = bitCount;
  const uint8_t* ip = in;
  uint8_t* op = out;
  const uint8_t* const ipLimit = inEnd - kFastInputMargin;
  uint8_t* const opLimit = unwritten + kRunSize;
  const uint8_t* const historyStart = output + streamStart;
  FastStop stop = FastStop::Leave;

  // Shifts by the low byte of a value known to be below 64, which the
  // processor's shift by a register takes as it is.
  auto counted = [&]() __attribute__((always_inline)) { return static_cast<uint8_t>(count); };
  auto refill = [&]() __attribute__((always_inline)) {
    bits |= load64(ip) << counted();
    ip += 7 - ((count >> 3) & 7);
    count |= 56;
  };
  auto drop = [&](uint32_t entry) __attribute__((always_inline)) {
    bits >>= static_cast<uint8_t>(entry);
    count -= entry;
  };
  // A main-table entry, or, for a subtable pointer, the entry in the
  // subtable (the pointer's bits are then dropped).
  auto resolve = [&](uint32_t entry, const uint32_t* table, unsigned subBits) __attribute__((always_inline)) {
    if (entry & kSubtable) [[unlikely]] {
      drop(entry);
      entry = table[entryValue(entry) + (bits & lowMask(subBits))];
    }
    return entry;
  };
  auto peekLiteralLength = [&]() __attribute__((always_inline)) { return lit[bits & lowMask(kLitBits)]; };
  // The bits of `value` below the count in the low byte of `entry` (at
  // most 63). BMI2 has one instruction for it, which the compiler does not
  // choose inside this loop: it keeps the mask's constant in a register.
  auto lowBitsOf = [](uint64_t value, uint32_t entry) __attribute__((always_inline)) {
#if defined(__x86_64__)
    if constexpr (kBmi2) {
      uint64_t low;
      asm("bzhi %2, %1, %0" : "=r"(low) : "r"(value), "r"(uint64_t{entry}));
      return low;
    }
#endif
    return value & ((uint64_t{1} << static_cast<uint8_t>(entry)) - 1);
  };
  // Drops a length or distance entry's code and extra bits; returns the
  // extra bits' value (bits 12-15 of such an entry are clear, so bits 8-13
  // are the code's length).
  auto step = [&](uint32_t entry) __attribute__((always_inline)) {
    const uint64_t saved = bits;
    drop(entry);
    return static_cast<uint32_t>(lowBitsOf(saved, entry) >> static_cast<uint8_t>(entry >> 8));
  };
  auto literal = [&](uint32_t entry) __attribute__((always_inline)) {
    drop(entry);
    *op++ = static_cast<uint8_t>(entryValue(entry));
  };

  auto endOfBlock = [&](uint32_t entry) __attribute__((always_inline)) {
    drop(entry);
    stop = FastStop::BlockEnd;
  };

  // Each turn starts with at least 56 bits counted and the main-table
  // entry of its first code looked up; it ends with a refill made once the
  // lookup for the next turn is under way. A literal in the main table has
  // a code of at most 11 bits, so four of them and the lookup of a fifth
  // code fit in the 64 bits loaded.
  refill();
  uint32_t next = peekLiteralLength();
  while (ip <= ipLimit && op < opLimit) {
    uint32_t entry = next;
    if (entry & kLiteral) {
      literal(entry);
      entry = peekLiteralLength();
      if (entry & kLiteral) {
        literal(entry);
        entry = peekLiteralLength();
        if (entry & kLiteral) {
          literal(entry);
          entry = peekLiteralLength();
          if (entry & kLiteral) {
            literal(entry);
            next = peekLiteralLength();
            refill();
            continue;
          }
        }
      }
      // Up to 31 bits of length code and extra bits may follow.
      refill();
    }
    // A code longer than the main table, or the end of the block.
    if (entry & (kSubtable | kEndOfBlock)) [[unlikely]] {
      if (entry & kEndOfBlock) {
        endOfBlock(entry);
        break;
      }
      entry = resolve(entry, lit, kLitSubBits);
      if (entry & kLiteral) {
        literal(entry);
        next = peekLiteralLength();
        refill();
        continue;
      }
      if (entry & kEndOfBlock) {
        endOfBlock(entry);
        break;
      }
    }
    const size_t length = entryValue(entry) + step(entry);
    // Up to 29 bits of distance code and extra bits follow, and the next
    // code is looked up before the refill after them, from 11 bits that
    // are valid though not all counted (at least one more than counted
    // since the last refill). Method 8's length steps nearly always leave
    // that many, method 9's longest ones do not.
    if (counted() < 29 + kLitBits - 1) [[unlikely]] refill();
    const uint32_t distEntry = resolve(dist[bits & lowMask(kDistBits)], dist, kDistSubBits);
    const size_t distance = entryValue(distEntry) + step(distEntry);
    // The history before the stream's first byte is 64 KiB, the longest
    // distance, so the copy's source lies inside the buffer either way.
    if (op - distance < historyStart) [[unlikely]] {
      stop = FastStop::BadDistance;
      break;
    }
    next = peekLiteralLength();
    refill();
    op = copyMatch(op, distance, length);
  }

  bitBuffer = bits & ((uint64_t{1} << counted()) - 1);
  bitCount = counted();
  in = ip;
  out = op;
  return stop;
}

// The fast loop twice: as any x86-64 (or other) processor runs it, and,
// where the processor has them, with BMI2's shifts by a register, which
// take one instruction without touching the flags; the loop's every step
// is such a shift.
InflateEngine::FastStop InflateEngine::decodeFastPortable(const uint32_t* lit, const uint32_t* dist) {
  return decodeFast<false>(lit, dist);
}

#if defined(__x86_64__)
__attribute__((target("bmi2")))
#endif
InflateEngine::FastStop InflateEngine::decodeFastBmi2(const uint32_t* lit, const uint32_t* dist) {
  return decodeFast<true>(lit, dist);
}

bool processorHasBmi2() {
#if defined(__x86_64__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2");
  }();
  return has;
#else
  return false;
#endif
}

// One literal/length symbol (with its distance) near the end of the input,
// taking bytes one at a time.
int InflateEngine::decodeSlow(const uint32_t* lit, const uint32_t* dist, bool& blockEnded) {
  if (bitsPastEnd() > 40) return kInflateUnexpectedEnd;
  const uint32_t entry = readSymbol(lit, kLitShape);
  if (entry & kLiteral) {
    *out++ = static_cast<uint8_t>(entryValue(entry));
    return kInflateOk;
  }
  if (entry & kEndOfBlock) {
    blockEnded = true;
    return kInflateOk;
  }
  const size_t length = entryValue(entry) + getBits(extraBits(entry));
  const uint32_t distEntry = readSymbol(dist, kDistShape);
  const size_t distance = entryValue(distEntry) + getBits(extraBits(distEntry));
  if (!distanceFits(distance)) return kInflateBadTable;
  out = copyMatch(out, distance, length);
  return kInflateOk;
}

int InflateEngine::decodeBlock(const uint32_t* lit, const uint32_t* dist) {
  for (;;) {
    if (runComplete() && !flushRuns()) return kInflateSinkFailed;
    if (inEnd - in >= kFastInputMargin) {
      const FastStop stop =
          withBmi2 ? decodeFastBmi2(lit, dist) : decodeFastPortable(lit, dist);
      if (stop == FastStop::BlockEnd) return kInflateOk;
      if (stop == FastStop::BadDistance) return kInflateBadTable;
      continue;
    }
    bool blockEnded = false;
    const int result = decodeSlow(lit, dist, blockEnded);
    if (result != kInflateOk || blockEnded) return result;
  }
}

int InflateEngine::decode(ByteSource& from, ByteSink& to, bool isMethod8) {
  source = &from;
  sink = &to;
  method8 = isMethod8;
  in = inEnd = input;
  sourceDry = false;
  fillerTaken = 0;
  bitBuffer = 0;
  bitCount = 0;
  out = output + kHistorySize;
  unwritten = out;
  regionEnd = output + kHistorySize + kRegionSize;
  streamStart = kHistorySize;

  fetchInput();
  if (sourceDry) return kInflateOk;

  int result = kInflateOk;
  bool lastBlock = false;
  while (result == kInflateOk && !lastBlock) {
    lastBlock = getBits(1) != 0;
    switch (getBits(2)) {
      case 0:
        result = storedBlock();
        break;
      case 1:
        buildFixedTables();
        result = decodeBlock(fixedLitTable, fixedDistTable);
        break;
      case 2:
        result = readDynamicTables();
        if (result == kInflateOk) result = decodeBlock(litTable, distTable);
        break;
      default:
        result = kInflateBadBlockType;
        break;
    }
  }
  return finish(result);
}

// The buffers are left uninitialised: the decoder reads no byte it has not
// written in the same call.
Inflater::Inflater(InflateLoop loop) : engine_(std::make_unique_for_overwrite<InflateEngine>()) {
  engine_->withBmi2 = loop == InflateLoop::Fastest && processorHasBmi2();
}
Inflater::~Inflater() = default;

int Inflater::decode(ByteSource& source, ByteSink& sink, bool method8) {
  return engine_->decode(source, sink, method8);
}

size_t Inflater::unusedInput() const {
  return static_cast<size_t>(engine_->inEnd - engine_->in) + engine_->realBitsBuffered() / 8;
}

int inflate(ByteSource& source, ByteSink& sink, bool method8) {
  Inflater inflater;
  return inflater.decode(source, sink, method8);
}

}  // namespace qarvo
