// Deflate front end: reads the input into a sliding window, finds repeated
// strings and fills the token buffer that deflate_blocks.cpp codes.
//
// Level 1 (fastParse) keeps just two candidates per hash bucket and only
// inserts token starts. Levels 2 to 9 (lazyParse) hash every window position
// up front into 16-bit backward links, so the chain costs two bytes per
// window byte, and look one byte ahead before taking a match. Candidate
// checks compare two or four bytes before any byte-by-byte extension, and a
// chain walk may switch to the (sparser) chain of a later byte of the match.
#include <algorithm>

#include "codec/deflate_internal.h"

namespace qarvo {
namespace deflate_detail {
namespace {

// Work area offsets (see deflate_internal.h).
constexpr uint32_t kDistanceFrequencyOffset = kTokenBufferBytes + kTokenMarginBytes + 3 * kTreeNodes * 2;
constexpr uint32_t kLiteralFrequencyOffset = kDistanceFrequencyOffset + kDistanceSymbols * 2;
constexpr uint32_t kHashAreaOffset = kLiteralFrequencyOffset + kLitLenSymbols * 2;
constexpr uint32_t kFastWindowOffset = kHashAreaOffset + kHashAreaBytes;
constexpr uint32_t kFastOutputOffset = kFastWindowOffset + kFastWindowBytes;
constexpr uint32_t kLazyChainOffset = kHashAreaOffset + kHashAreaBytes;
constexpr uint32_t kLazyWindowOffset = kLazyChainOffset + kLazyWindowBytes * 2;
constexpr uint32_t kLazyOutputOffset = kLazyWindowOffset + kLazyWindowBytes;
constexpr uint32_t kOutputEndOffset = kWorkAreaSize - kOutputSpare;
static_assert(kLazyOutputOffset % 4 == 0 && kHashAreaOffset % 4 == 0);

struct LevelRow {
  uint16_t textLazyLimit;
  uint16_t binaryLazyLimit;
  uint16_t chainLimit;
  uint32_t history;   // enhanced deflate only; method 8 keeps 32768
};

constexpr LevelRow kLevels[8] = {
    {5, 4, 6, 32768},       {8, 6, 10, 32768},      {10, 8, 25, 49152},     {15, 13, 40, 65536},
    {30, 25, 75, 65536},    {60, 50, 100, 65536},   {125, 100, 512, 65536}, {160, 150, 1500, 65536},
};

constexpr uint32_t kTextSample = 2048;
constexpr uint32_t kTextSampleSkipBelow = 12288;
constexpr uint32_t kTextSampleOffset = 10240;

uint64_t savingsRatio(uint64_t compressed, uint64_t uncompressed) {
  if (uncompressed == 0 || compressed > uncompressed) return 0;
  while (compressed > 4294967) {
    compressed >>= 1;
    uncompressed >>= 1;
  }
  return 1000 - compressed * 1000 / uncompressed;
}

// ---- Input window --------------------------------------------------------

// Fills the window up to `capacity` bytes or the end of the input; short
// reads are retried, so the output does not depend on how the source splits
// its data.
void fillWindow(DeflateState& state, uint32_t capacity) {
  while (state.dataEnd < capacity && !state.inputEnded) {
    const size_t got = state.source->read(state.window + state.dataEnd, capacity - state.dataEnd);
    if (got == 0) {
      state.inputEnded = true;
      break;
    }
    state.dataEnd += static_cast<uint32_t>(got);
    state.bytesRead += got;
  }
}

void reportProgress(DeflateState& state) {
  if (state.progress == nullptr) return;
  uint64_t percent = 99;
  if (state.inputSize != 0) percent = std::min<uint64_t>(99, state.bytesRead * 100 / state.inputSize);
  state.progress(state.progressContext, static_cast<unsigned>(percent));
}

// ---- Token buffer --------------------------------------------------------

// The parse loops' working copy of the token buffer's hot fields, so they
// stay in registers; the block writer sees them through `state` once a
// group is closed.
class TokenWriter {
 public:
  explicit TokenWriter(DeflateState& state) : state_(state) { load(); }

  void literal(uint8_t value) {
    *position_++ = value;
    literalFrequencies_[value]++;
    literalCount_++;
    flags_ <<= 1;
  }

  void match(uint32_t length, uint32_t distance) {
    uint8_t* token = position_;
    const uint32_t lengthByte = length - 3;
    uint32_t symbol = kLongLengthSymbol;
    if (lengthByte < 255) {
      *token++ = static_cast<uint8_t>(lengthByte);
      symbol = 257 + kLengthCode[lengthByte];
    } else {
      *token++ = 0xFF;
      if (!method8_) {
        store16(token, static_cast<uint16_t>(lengthByte));
        token += 2;
      }
    }
    store16(token, static_cast<uint16_t>(distance - 1));
    position_ = token + 2;
    literalFrequencies_[symbol]++;
    distanceFrequencies_[distanceCode(distance - 1)]++;
    matchedBytes_ += length;
    flags_ = (flags_ << 1) | 1;
  }

  // True after every 16th token: the group must be closed.
  bool groupFull() { return ++groupCount_ == 16; }

  // Stores the flag word of the full group; when the buffer has reached its
  // limit, codes it as a block ending at window position p. Returns true
  // when a block was written.
  bool closeGroup(uint32_t p) {
    store16(flagPosition_, static_cast<uint16_t>(flags_));
    flags_ = 0;
    groupCount_ = 0;
    bool flushed = false;
    if (static_cast<uint32_t>(position_ - state_.tokens) >= state_.tokenLimit) {
      save();
      flushBlock(state_, false, p);
      load();
      flushed = true;
    }
    flagPosition_ = position_;
    position_ += 2;
    return flushed;
  }

  // Closes the last, possibly partial, group and codes the final block.
  void finish(uint32_t p) {
    if (groupCount_ > 0) {
      store16(flagPosition_, static_cast<uint16_t>(flags_ << (16 - groupCount_)));
    } else {
      position_ -= 2;
    }
    save();
    flushBlock(state_, true, p);
    finishBitWriter(state_);
  }

 private:
  void load() {
    position_ = state_.tokenPosition;
    flagPosition_ = state_.flagPosition;
    flags_ = state_.flags;
    groupCount_ = state_.groupCount;
    literalFrequencies_ = state_.literalFrequencies;
    distanceFrequencies_ = state_.distanceFrequencies;
    literalCount_ = state_.literalCount;
    matchedBytes_ = state_.matchedBytes;
    method8_ = state_.method8;
  }
  void save() {
    state_.tokenPosition = position_;
    state_.flagPosition = flagPosition_;
    state_.flags = flags_;
    state_.groupCount = groupCount_;
    state_.literalCount = literalCount_;
    state_.matchedBytes = matchedBytes_;
  }

  DeflateState& state_;
  uint8_t* position_;
  uint8_t* flagPosition_;
  uint32_t flags_;
  uint32_t groupCount_;
  uint16_t* literalFrequencies_;
  uint16_t* distanceFrequencies_;
  uint32_t literalCount_;
  uint32_t matchedBytes_;
  bool method8_;
};

// ---- Level 1 ---------------------------------------------------------------

// Five bytes from p, with bytes past the data taken as zero.
inline uint32_t fastHash(const uint8_t* window, uint32_t p, uint32_t dataEnd) {
  uint32_t w0, w2, w3;
  if (p + 5 <= dataEnd) {
    w0 = load16(window + p);
    w2 = load16(window + p + 2);
    w3 = load16(window + p + 3);
  } else {
    uint8_t b[5] = {};
    for (uint32_t i = 0; i < 5 && p + i < dataEnd; ++i) b[i] = window[p + i];
    w0 = b[0] | b[1] << 8;
    w2 = b[2] | b[3] << 8;
    w3 = b[3] | b[4] << 8;
  }
  return (w0 + w2 - w3) & (kFastBuckets - 1);
}

// Bucket slots hold stamps: window offset + base, where base grows by the
// slide step. A stamp below base is a position that slid out of the window
// (or an empty slot), so a slide needs no pass over the buckets.
struct FastBuckets {
  uint32_t* slots;
  uint32_t base = 1;   // stamp of window offset 0; 0 is the empty slot

  void slide(uint32_t shift) {
    base += shift;
    if (base < 0x80000000u) return;
    for (uint32_t i = 0; i < kFastBuckets * 2; ++i) slots[i] = slots[i] < base ? 0 : slots[i] - base + 1;
    base = 1;
  }
};

void slideFastWindow(DeflateState& state, uint32_t& p, FastBuckets& buckets) {
  const uint32_t shift = state.longestDistance - kFastKeptHistory;
  reportProgress(state);
  std::memmove(state.window, state.window + shift, state.dataEnd - shift);
  state.dataEnd -= shift;
  p -= shift;
  buckets.slide(shift);
  fillWindow(state, state.longestDistance + 258);
}

void fastParse(DeflateState& state) {
  FastBuckets buckets{reinterpret_cast<uint32_t*>(state.work + kHashAreaOffset)};
  state.window = state.work + kFastWindowOffset;
  state.tokenLimit = kTokenBufferBytes;
  std::fill_n(buckets.slots, kFastBuckets * 2, 0u);
  fillWindow(state, state.longestDistance + 258);

  TokenWriter tokens(state);
  const uint8_t* window = state.window;
  const uint32_t longestMatch = state.longestMatch;
  const uint32_t longestDistance = state.longestDistance;
  uint32_t p = 0;
  while (p < state.dataEnd) {
    const uint32_t left = state.dataEnd - p;
    uint32_t* slot = buckets.slots + 2 * fastHash(window, p, state.dataEnd);
    const uint32_t newer = slot[0];
    const uint32_t older = slot[1];
    slot[1] = newer;
    slot[0] = buckets.base + p;

    // Both candidates are tested before any branch on the outcome (an
    // empty slot tests offset 0 and is then ruled out), so a literal costs
    // one well-predicted branch.
    const uint32_t allowed = std::min(longestMatch, left);
    uint32_t best = 0;
    uint32_t distance = 0;
    if (allowed >= 4) {
      const uint32_t head = load32(window + p);
      const bool newerValid = newer >= buckets.base;
      const bool olderValid = older >= buckets.base;
      // Masks, not conditionals: the compiler made branches of those, one
      // mispredicted on a fifth of all positions of a binary.
      const uint32_t newerAt = (newer - buckets.base) & (0u - newerValid);
      const uint32_t olderAt = (older - buckets.base) & (0u - olderValid);
      const bool newerHit = newerValid & (load32(window + newerAt) == head);
      const bool olderHit = olderValid & (load32(window + olderAt) == head);
      if (newerHit | olderHit) {
        const uint32_t newerLength = newerHit ? extendMatch(window + newerAt, window + p, 4, allowed) : 0;
        const uint32_t olderLength = olderHit ? extendMatch(window + olderAt, window + p, 4, allowed) : 0;
        const bool olderLonger = olderLength > newerLength;
        best = olderLonger ? olderLength : newerLength;
        distance = p - (olderLonger ? olderAt : newerAt);
      }
    }
    if (best >= 4) {
      tokens.match(best, distance);
      p += best;
    } else {
      tokens.literal(window[p]);
      ++p;
    }
    if (tokens.groupFull() && tokens.closeGroup(p) && state.sinkFailed) return;
    if (p > longestDistance) slideFastWindow(state, p, buckets);
  }
  tokens.finish(p);
}

// ---- Levels 2 to 9 ---------------------------------------------------------

// Hash of the three bytes at each position, linked to the previous position
// with the same hash. Bytes past the data count as zero.
void insertPositions(DeflateState& state, uint32_t from, uint32_t to) {
  if (from >= to) return;
  const uint8_t* window = state.window;
  const uint32_t dataEnd = state.dataEnd;
  int32_t* heads = state.heads;
  uint16_t* chain = state.chain;
  auto byteAt = [&](uint32_t q) -> uint32_t { return q < dataEnd ? window[q] : 0; };
  uint32_t hash = (byteAt(from) << 5) + byteAt(from + 1);
  for (uint32_t q = from; q < to; ++q) {
    const uint32_t next = q + 2 < dataEnd ? window[q + 2] : 0;
    hash = ((hash << 5) + next) & (kLazyHeads - 1);
    const int32_t link = static_cast<int32_t>(q) - heads[hash];
    chain[q] = static_cast<uint16_t>(link > kNoLink ? kNoLink : link);
    heads[hash] = static_cast<int32_t>(q);
  }
}

struct Matcher {
  const uint8_t* window;
  const uint16_t* chain;
  uint32_t longestMatch;
  uint32_t longestDistance;
  uint32_t chainLimit;

  int32_t lowestCandidate(uint32_t p) const {
    return p > longestDistance ? static_cast<int32_t>(p - longestDistance) : 0;
  }

  // Longest match at p (left bytes remain), or 1 for none. Walks the chain
  // of p; after an improvement it may restart on the chain of a later byte
  // of the match when that one reaches back less densely.
  uint32_t findMatch(uint32_t p, uint32_t left, uint32_t& distance) const {
    if (left < 3) return 1;
    const uint32_t maxLength = std::min(longestMatch, left);
    const int32_t lowest = lowestCandidate(p);
    const uint8_t* here = window + p;
    const uint16_t hereHead = load16(here);
    uint32_t best = 2;
    uint32_t budget = chainLimit;
    int32_t candidate = static_cast<int32_t>(p) - chain[p];
    uint32_t offset = 0;   // after the switch: the chain followed is that of candidate + offset
    // Each check ORs the differences of both byte pairs and branches once:
    // a branch per pair mispredicted on most candidates.
    for (; budget > 0 && candidate >= lowest; --budget) {
      const uint8_t* there = window + candidate;
      if (((load16(there + best - 1) ^ load16(here + best - 1)) | (load16(there) ^ hereHead)) == 0) {
        const uint32_t length = extendMatch(there, here, 2, maxLength);
        if (length > best) {
          best = length;
          distance = p - static_cast<uint32_t>(candidate);
          if (best >= maxLength) return best;
          const uint32_t k = best - 2;
          if (static_cast<int32_t>(p + k) - chain[p + k] < candidate - chain[candidate]) {
            offset = k;
            candidate = static_cast<int32_t>(p) - chain[p + k];
            --budget;
            break;
          }
        }
      }
      candidate -= chain[candidate];
    }
    if (offset == 0) return best > 2 ? best : 1;

    for (; budget > 0 && candidate >= lowest; --budget) {
      const uint8_t* there = window + candidate;
      if (((load32(there + best - 3) ^ load32(here + best - 3)) | (load16(there) ^ hereHead)) == 0) {
        const uint32_t length = extendMatch(there, here, 2, maxLength);
        if (length > best) {
          best = length;
          distance = p - static_cast<uint32_t>(candidate);
          if (best >= maxLength) break;
          if (chain[candidate + best - 3] > chain[candidate + offset]) offset = best - 3;
        }
      }
      candidate -= chain[candidate + offset];
    }
    return best;
  }

  // A match at p longer than `length` (left bytes remain); returns the new
  // length, `length` when there is none, or 1 when too little input is left.
  // Follows the chain of whichever byte of the match reaches back farthest.
  uint32_t findLongerMatch(uint32_t p, uint32_t left, uint32_t length, uint32_t& distance) const {
    if (length + 1 > left) return 1;
    // The largest of (link << 16 | k) is the farthest link, the later byte
    // among equals: a running maximum with no branch to mispredict.
    uint32_t key = 0;
    for (uint32_t k = 0; k <= length - 2; ++k) key = std::max(key, static_cast<uint32_t>(chain[p + k]) << 16 | k);
    uint32_t farthest = key >> 16;
    uint32_t offset = key & 0xFFFF;
    if (farthest == kNoLink) return length;
    const uint32_t maxLength = std::min(longestMatch, left);
    const int32_t lowest = lowestCandidate(p);
    const uint8_t* here = window + p;
    int32_t candidate = static_cast<int32_t>(p) - chain[p + offset];
    for (uint32_t budget = chainLimit; budget > 0 && candidate >= lowest; --budget) {
      const uint8_t* there = window + candidate;
      if (((load32(there + length - 3) ^ load32(here + length - 3)) | (load32(there) ^ load32(here))) == 0) {
        const uint32_t found = extendMatch(there, here, 4, maxLength);
        if (found > length) {
          length = found;
          distance = p - static_cast<uint32_t>(candidate);
          if (length >= maxLength) break;
          if (chain[candidate + length - 3] > farthest) {
            farthest = chain[candidate + length - 3];
            offset = length - 3;
          }
        }
      }
      candidate -= chain[candidate + offset];
    }
    return length;
  }
};

struct LazySettings {
  uint32_t lazyLimit;
  uint32_t distanceSlack;
  uint32_t farLimit;   // a length-3 match this far back or farther is not taken
  bool text;
};

void adaptFarLimit(const DeflateState& state, LazySettings& settings) {
  const uint64_t waiting = static_cast<uint64_t>(state.outputPosition - state.outputStart);
  const uint64_t ratio = savingsRatio(state.compressedTotal + waiting / 4, state.bytesRead);
  settings.farLimit = settings.text ? 1u << (12 - 7 * ratio / 1000) : 1u << (15 - ratio / 400);
}

void slideLazyWindow(DeflateState& state, uint32_t& p, uint32_t step) {
  reportProgress(state);
  p -= step;
  const uint32_t kept = state.dataEnd - step;
  std::memmove(state.window, state.window + step, kept);
  std::memmove(state.chain, state.chain + step, kept * sizeof(uint16_t));
  for (uint32_t h = 0; h < kLazyHeads; ++h) {
    const int32_t head = state.heads[h] - static_cast<int32_t>(step);
    state.heads[h] = head < 0 ? kNoHead : head;
  }
  state.dataEnd = kept;
  fillWindow(state, kLazyWindowBytes);
  insertPositions(state, kept, state.dataEnd);
}

void lazyParse(DeflateState& state, int level) {
  const LevelRow& row = kLevels[level - 2];
  state.heads = reinterpret_cast<int32_t*>(state.work + kHashAreaOffset);
  state.chain = reinterpret_cast<uint16_t*>(state.work + kLazyChainOffset);
  state.window = state.work + kLazyWindowOffset;
  std::fill_n(state.heads, kLazyHeads, kNoHead);
  fillWindow(state, kLazyWindowBytes);

  LazySettings settings;
  settings.text = looksLikeText(state.window, state.dataEnd);
  settings.lazyLimit = settings.text ? row.textLazyLimit : row.binaryLazyLimit;
  settings.distanceSlack = settings.text ? 2048 : 512;
  settings.farLimit = settings.text ? (state.inputSize < 16384 ? 512 : 256) : 16384;
  state.tokenLimit = settings.text ? kTokenBufferBytes : 20480;
  const uint32_t keptHistory = state.method8 ? 32768 : row.history + 258;
  const uint32_t slideStep = kLazyWindowBytes - keptHistory;
  insertPositions(state, 0, state.dataEnd);

  const Matcher matcher{state.window, state.chain, state.longestMatch, state.longestDistance, row.chainLimit};
  TokenWriter tokens(state);
  const uint8_t* window = state.window;
  uint32_t p = 0;
  bool search = true;
  uint32_t length = 1, distance = 0;
  while (p < state.dataEnd) {
    const uint32_t left = state.dataEnd - p;
    if (search) length = matcher.findMatch(p, left, distance);
    uint32_t nextLength = length, nextDistance = 0;
    if (length < settings.lazyLimit) {
      nextLength = length > 3 ? matcher.findLongerMatch(p + 1, left - 1, length, nextDistance)
                              : matcher.findMatch(p + 1, left - 1, nextDistance);
    }
    const bool deferMatch = length == 1 || nextLength > length + 1 ||
                            (length == 3 && distance - 1 >= settings.farLimit) ||
                            (nextLength == length + 1 && nextDistance - 1 < distance - 1 + settings.distanceSlack);
    if (deferMatch) {
      tokens.literal(window[p]);
      ++p;
      length = nextLength;
      distance = nextDistance;
      search = false;
    } else {
      tokens.match(length, distance);
      p += length;
      search = true;
    }
    if (tokens.groupFull() && tokens.closeGroup(p)) {
      if (state.sinkFailed) return;
      adaptFarLimit(state, settings);
    }
    if (p >= kLazySlidePoint) slideLazyWindow(state, p, slideStep);
  }
  tokens.finish(p);
}

}  // namespace

void startTokenBuffer(DeflateState& state) {
  state.tokenPosition = state.tokens;
  state.flagPosition = state.tokens;
  state.tokenPosition += 2;
  state.flags = 0;
  state.groupCount = 0;
}

bool looksLikeText(const uint8_t* data, uint32_t count) {
  static constexpr uint8_t kWeights[256] = {
      1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1,   // 0x00
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 0, 1, 1, 1, 1,   // 0x10
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0x20
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0x30
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0x40
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0x50
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0x60
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,   // 0x70
      2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 2, 2, 0, 2, 1,   // 0x80
      2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1,   // 0x90
      0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1,   // 0xA0
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0xB0
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0xC0
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0xD0
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 0xE0
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2,   // 0xF0
  };
  const uint32_t start = count < kTextSampleSkipBelow ? 0 : kTextSampleOffset;
  const uint32_t end = std::min(count, start + kTextSample);
  uint32_t sum = 0;
  for (uint32_t i = start; i < end; ++i) sum += kWeights[data[i]];
  return sum < 256;
}

}  // namespace deflate_detail

using namespace deflate_detail;

// The work area is left uninitialised (see DeflateState).
Deflater::Deflater() : state_(std::make_unique_for_overwrite<DeflateState>()) {}
Deflater::~Deflater() = default;

int Deflater::encode(ByteSource& source, ByteSink& sink, const DeflateSettings& settings) {
  DeflateState& state = *state_;
  const int level = std::clamp(settings.level, 1, 9);
  const bool method8 = settings.method8;
  state.source = &source;
  state.sink = &sink;
  state.inputSize = settings.inputSize;
  state.progress = settings.progress;
  state.progressContext = settings.progressContext;
  state.method8 = method8;
  state.longestMatch = method8 ? 258 : 65534;
  state.longestDistance = method8 ? 32768 : 65534;
  state.tokens = state.work;
  state.distanceFrequencies = reinterpret_cast<uint16_t*>(state.work + kDistanceFrequencyOffset);
  state.literalFrequencies = reinterpret_cast<uint16_t*>(state.work + kLiteralFrequencyOffset);
  std::fill_n(state.distanceFrequencies, kDistanceSymbols, uint16_t{0});
  std::fill_n(state.literalFrequencies, kLitLenSymbols, uint16_t{0});
  state.literalCount = 0;
  state.matchedBytes = 0;
  state.dataEnd = 0;
  state.bytesRead = 0;
  state.inputEnded = false;
  state.sinkFailed = false;
  startTokenBuffer(state);
  const uint32_t outputOffset = level == 1 ? kFastOutputOffset : kLazyOutputOffset;
  startBitWriter(state, state.work + outputOffset, state.work + kOutputEndOffset);
  if (level == 1) {
    fastParse(state);
  } else {
    lazyParse(state, level);
  }
  return static_cast<int>(savingsRatio(state.compressedTotal, state.inputSize));
}

}  // namespace qarvo
