// The text probe. A tar archive is ruled out first because its headers
// begin with a printable name and would otherwise pass; the header is
// recognised by its checksum field, which the 512 header bytes must sum to.
#include "zip/text_probe.h"

#include <cstdint>

#include "platform/platform.h"
#include "platform/stream.h"

namespace qarvo {
namespace {

constexpr uint32_t kChecksumOffset = 148;
constexpr uint32_t kChecksumWidth = 8;

// Letters, digits, white space and punctuation of the C locale.
bool isTextCharacter(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); }

}  // namespace

int64_t parseOctalField(const uint8_t* field, uint32_t length) {
  uint32_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  if (i == length) return -1;
  int64_t value = 0;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + (field[i] - '0');
  for (; i < length; ++i)
    if (field[i] != 0 && field[i] != ' ') return -1;
  return value;
}

uint32_t tarHeaderSum(const uint8_t* header) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kTarBlockSize; ++i) {
    bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumWidth;
    sum += inField ? ' ' : header[i];
  }
  return sum;
}

bool isTarHeader(const uint8_t* header) {
  uint32_t sum = tarHeaderSum(header);
  return sum != 256 && static_cast<int64_t>(sum) == parseOctalField(header + kChecksumOffset, kChecksumWidth);
}

bool isTarFile(const std::string& path) {
  FileStream stream(path, Access::Read, Share::Read, Disposition::OpenExisting);
  uint8_t header[kTarBlockSize];
  uint32_t got = 0;
  return stream.isOpen() && stream.read(header, kTarBlockSize, &got) == 0 && got == kTarBlockSize &&
         isTarHeader(header);
}

void TextProbe::add(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  for (; headerBytes_ < kTarBlockSize && i < count; ++i) header_[headerBytes_++] = bytes[i];
  for (size_t j = 0; j < count && !decided_; ++j) addByte(bytes[j]);
}

void TextProbe::addByte(uint8_t c) {
  if (afterCr_) {
    // The line the CR ended was not the last: it counts as a line, and an
    // LF right after the CR belongs to it.
    afterCr_ = false;
    firstLine_ = false;
    lineLength_ = 0;
    if (c == '\n') return;
  }
  if (c == '\r') {
    if (lineLength_ >= 5) return decide(true);
    afterCr_ = true;
    lineBeforeCr_ = lineLength_;
    return;
  }
  if (c == '\n') {
    if (lineLength_ >= 5) return decide(true);
    firstLine_ = false;
    lineLength_ = 0;
    return;
  }
  if (!isTextCharacter(c)) return decide(false);
  if (++lineLength_ == kLineMax) decide(true);
}

bool TextProbe::isText() const {
  if (headerBytes_ == kTarBlockSize && isTarHeader(header_)) return false;
  if (decided_) return text_;
  // The data ended inside a line: a line with characters is text (they
  // all passed); an empty one is text only when a line came before it.
  uint32_t last = afterCr_ ? lineBeforeCr_ : lineLength_;
  return last > 0 || !firstLine_;
}

}  // namespace qarvo
