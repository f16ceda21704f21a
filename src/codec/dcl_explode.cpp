// DCL explode: the decoder of method 10 streams.
//
// Every code of the format is at most 13 bits long, so each table is
// indexed by as many next bits as its longest code has (7 for lengths, 8 for
// distances, 13 for text literals) and gives the symbol and its bit count
// in one lookup. The tables are fixed, so they are built once per process.
//
// Output goes to a window of 4096 bytes of history (zeros at the start: a
// distance that reaches before the first byte of the member copies zeros)
// followed by one run of new output and room for the longest match; when
// the run is full it goes to the sink and the last 4096 bytes slide down.
#include <bit>
#include <cstring>
#include <memory>

#include "codec/dcl.h"
#include "codec/dcl_tables.h"
#include "codec/lsb_bit_reader.h"

namespace qarvo {
namespace {

constexpr unsigned kLengthIndexBits = 7;
constexpr unsigned kDistanceIndexBits = 8;
constexpr unsigned kLiteralIndexBits = 13;
constexpr size_t kHistory = 4096;
constexpr size_t kRun = 65536;
// Copies move eight bytes at a time and may write up to 7 bytes past the match.
constexpr size_t kWindowSize = kHistory + kRun + dcl::kLongestMatch + 8;
constexpr size_t kInputSize = 2048;
constexpr size_t kShortestStream = 5;

// An entry is the symbol in the low byte and its code's bit count above it;
// 0 is a pattern that no code starts with.
struct DecodeTables {
  uint16_t length[1u << kLengthIndexBits] = {};
  uint16_t distance[1u << kDistanceIndexBits] = {};
  uint16_t literal[1u << kLiteralIndexBits] = {};
};

template <size_t N>
void fillTable(uint16_t (&table)[N], unsigned symbol, uint32_t code, unsigned bits) {
  for (uint32_t index = code; index < N; index += 1u << bits) table[index] = static_cast<uint16_t>(symbol | bits << 8);
}

DecodeTables buildTables() {
  DecodeTables t;
  for (unsigned s = 0; s < dcl::kLengthCodes; ++s) fillTable(t.length, s, dcl::kLengthCode[s], dcl::kLengthBits[s]);
  for (unsigned s = 0; s < dcl::kDistanceCodes; ++s)
    fillTable(t.distance, s, dcl::kDistanceCode[s], dcl::kDistanceBits[s]);
  for (unsigned s = 0; s < 256; ++s) fillTable(t.literal, s, dcl::kLiteralCode[s], dcl::kLiteralBits[s]);
  return t;
}

const DecodeTables& tables() {
  static const DecodeTables built = buildTables();
  return built;
}

// Looks up the next code in `table` and uses its bits; false when the data
// ends inside it or no code starts with these bits.
template <size_t N>
bool decodeSymbol(LsbBitReader& reader, const uint16_t (&table)[N], uint32_t* symbol) {
  const uint16_t entry = table[reader.peek(std::countr_zero(N))];
  *symbol = entry & 0xFF;
  return entry != 0 && reader.drop(entry >> 8);
}

class Exploder {
 public:
  Exploder(ByteSource& source, ByteSink& sink, uint64_t outputLimit)
      : reader_(source, input_, kInputSize), sink_(sink), limit_(outputLimit) {}

  int run() {
    int result = readHeader();
    if (result == kDclOk) result = decodeItems();
    if (result == kDclSinkFailed) return result;
    if (position_ > kHistory && !sink_.write(window_ + kHistory, position_ - kHistory)) return kDclSinkFailed;
    return result;
  }

 private:
  int readHeader() {
    if (!reader_.has(kShortestStream * 8)) return kDclTooShort;
    uint32_t mode, dictionaryBits;
    reader_.take(8, &mode);
    reader_.take(8, &dictionaryBits);
    if (mode != dcl::kModeBinary && mode != dcl::kModeAscii) return kDclBadMode;
    if (dictionaryBits < 4 || dictionaryBits > 6) return kDclBadDictionary;
    ascii_ = mode == dcl::kModeAscii;
    dictionaryBits_ = dictionaryBits;
    return kDclOk;
  }

  int decodeItems() {
    const DecodeTables& t = tables();
    for (;;) {
      // The longest item: flag, length code and extra bits, distance code
      // and low bits, 1 + 7 + 8 + 8 + 6 bits.
      reader_.fill(30);
      uint32_t flag;
      if (!reader_.take(1, &flag)) return kDclDataError;
      if (flag) {
        uint32_t code, extra, low;
        if (!decodeSymbol(reader_, t.length, &code) || !reader_.take(dcl::kLengthExtraBits[code], &extra))
          return kDclDataError;
        const uint32_t length = dcl::kLengthBase[code] + 2 + extra;
        if (length == dcl::kEndMarkerLength) return kDclOk;
        const uint32_t lowBits = length == 2 ? dcl::kShortMatchLowBits : dictionaryBits_;
        if (!decodeSymbol(reader_, t.distance, &code) || !reader_.take(lowBits, &low)) return kDclDataError;
        copyMatch(length, ((code << lowBits) | low) + 1);
      } else {
        uint32_t byte;
        if (ascii_ ? !decodeSymbol(reader_, t.literal, &byte) : !reader_.take(8, &byte))
          return kDclDataError;
        window_[position_++] = static_cast<uint8_t>(byte);
      }
      if (position_ >= kHistory + kRun && !flushRun()) return kDclSinkFailed;
      if (produced_ + (position_ - kHistory) > limit_) return kDclOk;
    }
  }

  void copyMatch(uint32_t length, uint32_t distance) {
    uint8_t* out = window_ + position_;
    const uint8_t* from = out - distance;
    if (distance >= 8) {
      for (unsigned i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
    } else {
      for (unsigned i = 0; i < length; ++i) out[i] = from[i];
    }
    position_ += length;
  }

  bool flushRun() {
    if (!sink_.write(window_ + kHistory, kRun)) return false;
    produced_ += kRun;
    std::memmove(window_, window_ + kRun, position_ - kRun);
    position_ -= kRun;
    return true;
  }

  uint8_t input_[kInputSize];
  uint8_t window_[kWindowSize] = {};
  LsbBitReader reader_;
  ByteSink& sink_;
  uint64_t limit_;
  uint64_t produced_ = 0;
  size_t position_ = kHistory;
  bool ascii_ = false;
  unsigned dictionaryBits_ = 6;
};

}  // namespace

int dclExplode(ByteSource& source, ByteSink& sink, uint64_t outputLimit) {
  auto exploder = std::make_unique<Exploder>(source, sink, outputLimit);
  return exploder->run();
}

}  // namespace qarvo
