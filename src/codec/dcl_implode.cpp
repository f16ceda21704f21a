// DCL implode: the compressor of method 10.
//
// The input is taken in chunks of 4096 bytes. The buffer holds the history
// (dictionary size + 516 bytes, the part of the dictionary that positions
// still to be coded can reach) followed by the chunk. For each chunk every
// buffered position is sorted by the hash of its first two bytes (a counting
// sort, so the positions of one hash stay in increasing order), and the
// positions up to 516 bytes before the end of the data are coded (all of
// them in the last chunk); then the buffer moves down by 4096.
//
// Match choice: the longest match among the positions of the same hash
// inside the dictionary and at least 2 bytes back, the most recent of equal
// lengths, the first one that reaches 516 bytes; two-byte matches only up
// to distance 256. A match shorter than 8 is put off by one byte (a literal
// first) when the next position has a longer one, unless that one is just
// one byte longer and the current distance is at most 129.
//
// Codes go out through a 64-bit accumulator; every literal and length has
// its whole item (flag bit, code, extra bits) ready in one table entry.
#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/bytes.h"
#include "codec/dcl.h"
#include "codec/dcl_tables.h"

namespace qarvo {
namespace {

constexpr uint32_t kChunk = 4096;
constexpr uint32_t kLongestSent = 516;
constexpr uint32_t kLargestDictionary = 4096;
constexpr uint32_t kBufferSize = kLargestDictionary + kLongestSent + kChunk;
// A hash is 4 x first byte + 5 x second byte.
constexpr uint32_t kHashes = 4 * 255 + 5 * 255 + 1;
// A match at least this long is sent without looking at the next position.
constexpr uint32_t kGoodEnough = 8;
constexpr uint32_t kNearEnough = 129;
constexpr size_t kOutputBlock = 2048;

struct Code {
  uint32_t bits;   // the bits in the order they are sent, least significant first
  uint32_t count;
};

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
};

class Imploder {
 public:
  Imploder(ByteSource& source, ByteSink& sink, const DclSettings& settings, unsigned dictionaryBits)
      : source_(source),
        sink_(sink),
        settings_(settings),
        dictionaryBits_(dictionaryBits),
        dictionary_(1u << (dictionaryBits + 6)),
        history_(dictionary_ + kLongestSent) {
    buildCodes(settings.mode != kDclBinary);
  }

  bool run();

 private:
  void buildCodes(bool ascii);
  uint32_t readChunk(uint8_t* into);
  void buildIndex(uint32_t end);
  Match findMatch(uint32_t p, uint32_t end);
  uint32_t codeFrom(uint32_t p, uint32_t limit, uint32_t end);
  void sendMatch(Match match);
  void send(uint32_t bits, uint32_t count);
  bool flushOutput(bool all);

  ByteSource& source_;
  ByteSink& sink_;
  const DclSettings& settings_;
  const uint32_t dictionaryBits_;
  const uint32_t dictionary_;
  const uint32_t history_;
  uint64_t requested_ = 0;
  bool sinkFailed_ = false;

  // One byte past the data is kept zero, so the hash of the last position
  // reads a defined value.
  uint8_t buffer_[kBufferSize + 8] = {};
  uint32_t start_ = 0;  // the first buffered byte of the input
  uint16_t sorted_[kBufferSize];
  uint16_t first_[kHashes];  // per hash: its oldest position not yet out of reach
  uint16_t end_[kHashes + 1];

  Code literal_[256];
  Code length_[dcl::kEndMarkerLength + 1];

  uint64_t bitBuffer_ = 0;
  uint32_t bitCount_ = 0;
  uint8_t output_[kOutputBlock + 16];
  size_t outputFill_ = 0;
};

void Imploder::buildCodes(bool ascii) {
  for (uint32_t byte = 0; byte < 256; ++byte) {
    literal_[byte] = ascii ? Code{uint32_t{dcl::kLiteralCode[byte]} << 1, dcl::kLiteralBits[byte] + 1u}
                           : Code{byte << 1, 9};
  }
  for (uint32_t code = 0; code < dcl::kLengthCodes; ++code) {
    const uint32_t extraBits = dcl::kLengthExtraBits[code];
    for (uint32_t extra = 0; extra < (1u << extraBits); ++extra) {
      const uint32_t length = dcl::kLengthBase[code] + 2 + extra;
      const uint32_t bits = 1 | uint32_t{dcl::kLengthCode[code]} << 1 | extra << (1 + dcl::kLengthBits[code]);
      length_[length] = Code{bits, 1 + dcl::kLengthBits[code] + extraBits};
    }
  }
}

uint32_t Imploder::readChunk(uint8_t* into) {
  uint32_t got = 0;
  while (got < kChunk) {
    if (settings_.progress && settings_.inputSize)
      settings_.progress(settings_.progressContext,
                         static_cast<unsigned>(std::min<uint64_t>(99, requested_ * 100 / settings_.inputSize)));
    requested_ += kChunk - got;
    const size_t n = source_.read(into + got, kChunk - got);
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return got;
}

void Imploder::buildIndex(uint32_t end) {
  uint16_t counts[kHashes] = {};
  auto hashAt = [this](uint32_t p) { return 4u * buffer_[p] + 5u * buffer_[p + 1]; };
  for (uint32_t p = start_; p < end; ++p) ++counts[hashAt(p)];
  uint32_t total = 0;
  for (uint32_t h = 0; h < kHashes; ++h) {
    first_[h] = static_cast<uint16_t>(total);
    total += counts[h];
    end_[h] = static_cast<uint16_t>(total);
  }
  uint16_t next[kHashes];
  std::memcpy(next, first_, sizeof next);
  for (uint32_t p = start_; p < end; ++p) sorted_[next[hashAt(p)]++] = static_cast<uint16_t>(p);
}

Match Imploder::findMatch(uint32_t p, uint32_t end) {
  const uint32_t longest = std::min(kLongestSent, end - p);
  if (longest < 2) return {};
  const uint32_t hash = 4u * buffer_[p] + 5u * buffer_[p + 1];
  const uint32_t oldest = p > dictionary_ ? p - dictionary_ : 0;
  uint32_t i = first_[hash];
  while (i < end_[hash] && sorted_[i] < oldest) ++i;
  first_[hash] = static_cast<uint16_t>(i);
  const uint8_t* here = buffer_ + p;
  uint32_t best = 0, bestAt = 0;
  for (; i < end_[hash]; ++i) {
    const uint32_t candidate = sorted_[i];
    if (candidate + 1 >= p) break;
    const uint8_t* there = buffer_ + candidate;
    // Equal first bytes and equal hashes mean equal second bytes.
    if (there[0] != here[0] || (best > 2 && there[best - 1] != here[best - 1])) continue;
    const uint32_t length = extendMatch(there, here, 2, longest);
    if (length >= best) {
      best = length;
      bestAt = candidate;
      if (best == kLongestSent) break;
    }
  }
  return best < 2 ? Match{} : Match{best, p - bestAt};
}

bool isSendable(Match m) { return m.length > 2 || (m.length == 2 && m.distance <= dcl::kShortMatchFarthest); }

// Codes from p until the limit; returns where coding stopped (a match may
// end past the limit).
uint32_t Imploder::codeFrom(uint32_t p, uint32_t limit, uint32_t end) {
  while (p < limit && !sinkFailed_) {
    Match match = findMatch(p, end);
    while (isSendable(match) && match.length < kGoodEnough && p + 1 < limit) {
      const Match next = findMatch(p + 1, end);
      if (next.length <= match.length || (next.length == match.length + 1 && match.distance <= kNearEnough)) break;
      send(literal_[buffer_[p]].bits, literal_[buffer_[p]].count);
      ++p;
      match = next;
    }
    if (isSendable(match)) {
      sendMatch(match);
      p += match.length;
    } else {
      send(literal_[buffer_[p]].bits, literal_[buffer_[p]].count);
      ++p;
    }
  }
  return p;
}

void Imploder::sendMatch(Match match) {
  const Code& length = length_[match.length];
  send(length.bits, length.count);
  const uint32_t lowBits = match.length == 2 ? dcl::kShortMatchLowBits : dictionaryBits_;
  const uint32_t high = (match.distance - 1) >> lowBits;
  send(dcl::kDistanceCode[high], dcl::kDistanceBits[high]);
  send((match.distance - 1) & ((1u << lowBits) - 1), lowBits);
}

void Imploder::send(uint32_t bits, uint32_t count) {
  bitBuffer_ |= uint64_t{bits} << bitCount_;
  bitCount_ += count;
  if (bitCount_ < 32) return;
  store32(output_ + outputFill_, static_cast<uint32_t>(bitBuffer_));
  outputFill_ += 4;
  bitBuffer_ >>= 32;
  bitCount_ -= 32;
  if (outputFill_ >= kOutputBlock) flushOutput(false);
}

bool Imploder::flushOutput(bool all) {
  if (all) {
    for (; bitCount_ > 0; bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0, bitBuffer_ >>= 8)
      output_[outputFill_++] = static_cast<uint8_t>(bitBuffer_);
  }
  const size_t count = all ? outputFill_ : kOutputBlock;
  if (!sinkFailed_ && count > 0 && !sink_.write(output_, count)) sinkFailed_ = true;
  std::memmove(output_, output_ + count, outputFill_ - count);
  outputFill_ -= count;
  return !sinkFailed_;
}

bool Imploder::run() {
  output_[0] = settings_.mode == kDclBinary ? dcl::kModeBinary : dcl::kModeAscii;
  output_[1] = static_cast<uint8_t>(dictionaryBits_);
  outputFill_ = 2;
  start_ = history_;
  uint32_t p = history_;
  for (;;) {
    const uint32_t got = readChunk(buffer_ + history_);
    const bool last = got < kChunk;
    const uint32_t end = history_ + got;
    buffer_[end] = 0;
    buildIndex(end);
    p = codeFrom(p, last ? end : end - kLongestSent, end);
    if (last || sinkFailed_) break;
    std::memmove(buffer_, buffer_ + kChunk, history_);
    start_ = start_ > kChunk ? start_ - kChunk : 0;
    p -= kChunk;
  }
  const Code& endMarker = length_[dcl::kEndMarkerLength];
  send(endMarker.bits, endMarker.count);
  return flushOutput(true);
}

}  // namespace

int dclImplode(ByteSource& source, ByteSink& sink, const DclSettings& settings) {
  unsigned dictionaryBits;
  switch (settings.dictionarySize) {
    case 1024: dictionaryBits = 4; break;
    case 2048: dictionaryBits = 5; break;
    case 4096: dictionaryBits = 6; break;
    default: return kDclBadDictionary;
  }
  if (settings.mode != 0 && settings.mode != kDclBinary && settings.mode != kDclAscii) return kDclBadMode;
  auto imploder = std::make_unique<Imploder>(source, sink, settings, dictionaryBits);
  return imploder->run() ? kDclOk : kDclSinkFailed;
}

}  // namespace qarvo
