// The text probe. A tar archive is ruled out first because its headers
// begin with a printable name and would otherwise pass; the header is
// recognised by its checksum field, which the 512 header bytes must sum to.
#include "select/text_probe.h"

#include <cstdint>

#include "platform/platform.h"
#include "platform/stream.h"

namespace qarvo {
namespace {

constexpr uint32_t kTarBlock = 512;
constexpr uint32_t kChecksumOffset = 148;
constexpr uint32_t kChecksumWidth = 8;

// The octal value of the checksum field, or -1 when it is not one: leading
// spaces, octal digits, then only zero bytes or spaces.
long tarChecksumField(const uint8_t* header) {
  uint32_t i = kChecksumOffset, end = kChecksumOffset + kChecksumWidth;
  while (i < end && header[i] == ' ') ++i;
  if (i == end) return -1;
  long value = 0;
  for (; i < end && header[i] >= '0' && header[i] <= '7'; ++i) value = value * 8 + (header[i] - '0');
  for (; i < end; ++i)
    if (header[i] != 0 && header[i] != ' ') return -1;
  return value;
}

bool isTarFile(const std::string& path) {
  FileStream stream(path, Access::Read, Share::Read, Disposition::OpenExisting);
  uint8_t header[kTarBlock];
  uint32_t got = 0;
  if (!stream.isOpen() || stream.read(header, kTarBlock, &got) != 0 || got != kTarBlock) return false;
  long sum = 0;
  for (uint32_t i = 0; i < kTarBlock; ++i) {
    bool inField = i >= kChecksumOffset && i < kChecksumOffset + kChecksumWidth;
    sum += inField ? ' ' : header[i];
  }
  return sum == tarChecksumField(header) && sum != 256;
}

// Letters, digits, white space and punctuation of the C locale.
bool isTextCharacter(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); }

}  // namespace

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
