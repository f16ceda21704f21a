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

bool isTextFile(const std::string& path) {
  // A named pipe cannot be read a second time: opening it again would wait
  // for a writer that is gone.
  if (!isPlainFile(path) || isTarFile(path)) return false;
  LineReader reader(path);
  if (!reader.isOpen() || !reader.allocateBuffers()) return false;
  bool first = true;
  for (;;) {
    int status = reader.readLine();
    if (status == LineReader::kEnd && reader.lineLength() == 0) return !first;
    for (int i = 0; i < reader.lineLength(); ++i)
      if (!isTextCharacter(static_cast<unsigned char>(reader.line()[i]))) return false;
    first = false;
    if (status == LineReader::kEnd || reader.lineLength() >= 5) return true;
  }
}

}  // namespace qarvo
