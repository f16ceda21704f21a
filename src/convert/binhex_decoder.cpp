// The BinHex decoder. Three layers sit on the source: the 6-bit alphabet
// turns characters into bytes, the run-length layer expands runs, and the
// CRC register takes every byte the run-length layer delivers. Sizes in the
// header only count bytes as they stream past; nothing is allocated for
// them.
#include "convert/binhex_decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qarvo {
namespace {

constexpr std::string_view kAlphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr std::string_view kToken = "This file must be converted with BinHex 4.0)";
constexpr uint8_t kRunMarker = 0x90;

// The source, a byte at a time through a block buffer.
class SourceBytes {
 public:
  explicit SourceBytes(FileStream& input) : input_(input) {}
  int next() {
    if (position_ == count_) {
      if (input_.read(buffer_, sizeof buffer_, &count_) != 0 || count_ == 0) return -1;
      position_ = 0;
    }
    return buffer_[position_++];
  }

 private:
  FileStream& input_;
  uint8_t buffer_[4096];
  uint32_t position_ = 0;
  uint32_t count_ = 0;
};

// The 6-bit layer: four characters make three bytes, most significant
// bits first; `:` or the end of the source ends the data.
class SixBitBytes {
 public:
  explicit SixBitBytes(SourceBytes& source) : source_(source) {
    for (int8_t& entry : table_) entry = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i) table_[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  int next() {
    if (position_ == count_ && !fill()) return -1;
    return bytes_[position_++];
  }

 private:
  // Gathers up to four values; a last group of two or three gives one or
  // two bytes.
  bool fill() {
    if (ended_) return false;
    uint32_t values = 0, count = 0;
    while (count < 4) {
      int c = source_.next();
      if (c < 0 || c == ':') {
        ended_ = true;
        break;
      }
      if (c == '\r' || c == '\n') continue;
      // A character outside the alphabet is not refused; it corrupts its
      // group, and the CRC check reports it.
      uint32_t value = table_[c] < 0 ? 100 : static_cast<uint32_t>(table_[c]);
      values = values << 6 | (value & 63);
      ++count;
    }
    if (count < 2) return false;
    values <<= 6 * (4 - count);
    bytes_[0] = static_cast<uint8_t>(values >> 16);
    bytes_[1] = static_cast<uint8_t>(values >> 8);
    bytes_[2] = static_cast<uint8_t>(values);
    position_ = 0;
    count_ = count - 1;
    return true;
  }

  SourceBytes& source_;
  int8_t table_[256];
  uint8_t bytes_[3] = {};
  uint32_t position_ = 0;
  uint32_t count_ = 0;
  bool ended_ = false;
};

// The run-length layer and the CRC register over what it delivers.
class BinHexStream {
 public:
  explicit BinHexStream(SixBitBytes& bytes) : bytes_(bytes) {}

  bool next(uint8_t* byte) {
    while (owed_ == 0) {
      int c = bytes_.next();
      if (c < 0) return false;
      if (c != kRunMarker) {
        last_ = static_cast<uint8_t>(c);
        owed_ = 1;
        break;
      }
      int count = bytes_.next();
      if (count < 0) return false;
      // A count of 0 is a literal 0x90; otherwise the byte before has now
      // appeared `count` times in all.
      if (count == 0) {
        last_ = kRunMarker;
        owed_ = 1;
      } else {
        owed_ = static_cast<uint32_t>(count) - 1;
      }
    }
    --owed_;
    *byte = last_;
    feedCrc(*byte);
    return true;
  }

  bool read(uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
      if (!next(out + i)) return false;
    return true;
  }

  void resetCrc() { crc_ = 0; }
  // Checks the stored CRC that follows, and starts the register afresh.
  bool checkCrc() {
    feedCrc(0);
    feedCrc(0);
    uint16_t expected = crc_;
    uint8_t stored[2];
    if (!read(stored, 2)) return false;
    crc_ = 0;
    return (stored[0] << 8 | stored[1]) == expected;
  }

 private:
  void feedCrc(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      bool carry = crc_ & 0x8000;
      crc_ = static_cast<uint16_t>(crc_ << 1 | ((byte >> bit) & 1));
      if (carry) crc_ ^= 0x1021;
    }
  }

  SixBitBytes& bytes_;
  uint8_t last_ = 0;
  uint32_t owed_ = 0;
  uint16_t crc_ = 0;
};

// Skips to the byte after the `:` that follows the BinHex token.
bool findStart(SourceBytes& source) {
  size_t matched = 0;
  bool inToken = false;
  for (int c = source.next(); c >= 0; c = source.next()) {
    if (!inToken) {
      inToken = c == '(';
      matched = 0;
      continue;
    }
    if (static_cast<char>(c) != kToken[matched]) {
      inToken = c == '(';
      matched = 0;
      continue;
    }
    if (++matched == kToken.size()) break;
  }
  if (matched != kToken.size()) return false;
  for (int c = source.next(); c >= 0; c = source.next())
    if (c == ':') return true;
  return false;
}

uint32_t bigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

}  // namespace

int BinHexDecoder::decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) {
  mode_ = mode;
  FileStream input(sourceName, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!input.isOpen()) return fail(Fatal::BinHexSourceOpen);
  SourceBytes source(input);
  if (!findStart(source)) return fail(Fatal::BinHexNoToken);
  SixBitBytes sixBit(source);
  BinHexStream stream(sixBit);

  uint8_t nameLength = 0;
  char nameBytes[256];
  uint8_t fixed[1 + 4 + 4 + 2 + 4 + 4];
  if (!stream.read(&nameLength, 1) || !stream.read(reinterpret_cast<uint8_t*>(nameBytes), nameLength) ||
      !stream.read(fixed, sizeof fixed) || !stream.checkCrc())
    return fail(Fatal::BinHexHeaderCrc);
  std::string name(nameBytes, nameLength);
  uint32_t dataLength = bigEndian32(fixed + 11);

  OutputFile output;
  if (mode_ == DecodeMode::Extract) {
    int decision = prepareOutputFile(name, extractDirectory);
    if (decision == kOutputStop) return fail(Fatal::NoFilesFound);
    if (decision == kOutputSkip || !output.open(name)) return fail(Fatal::BinHexDestinationOpen);
  }
  uint8_t block[4096];
  for (uint32_t left = dataLength; left > 0;) {
    uint32_t take = std::min<uint32_t>(left, sizeof block);
    if (!stream.read(block, take)) return fail(Fatal::BinHexDataCrc);
    if (mode_ == DecodeMode::Extract && !output.write(block, take)) return fail(Fatal::BinHexWrite);
    left -= take;
  }
  if (dataLength != 0 && !stream.checkCrc()) return fail(Fatal::BinHexDataCrc);
  if (mode_ == DecodeMode::Extract && !output.commit(-1, 0)) return fail(Fatal::BinHexWrite);
  if (!addResult(name, input.size(), dataLength, sourceDosTime(input), 0, 0, 0, {})) return result();
  files_.markWritten(name, name, 0);
  return 0;
}

}  // namespace qarvo
