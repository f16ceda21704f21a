// The text probe behind a member's internal attributes: a look at the first
// lines of a file decides whether the archive marks the member as text. It
// sits below both the update and the converters, which ask for the tar
// header test it starts with.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

namespace qarvo {

// Says whether a file is text from its bytes as they are read, so the file
// need not be opened again for it: text is not a tar archive, and its first
// line (and the lines after it, for as long as each is shorter than 5
// characters) holds only letters, digits, white space and punctuation of
// the C locale. A CR, a CR LF or an LF ends a line, and so do 1024
// characters; an empty file is not text. The answer usually comes within
// the first line, after which the bytes are no longer looked at.
class TextProbe {
 public:
  void add(const uint8_t* bytes, size_t count);
  // The answer once every byte of the file was added.
  bool isText() const;

 private:
  static constexpr uint32_t kLineMax = 1024;
  void addByte(uint8_t c);
  void decide(bool text) {
    decided_ = true;
    text_ = text;
  }

  bool decided_ = false;
  bool text_ = false;
  bool firstLine_ = true;
  uint32_t lineLength_ = 0;
  // A CR ended a line; whether the data ends there or goes on decides
  // what that line means.
  bool afterCr_ = false;
  uint32_t lineBeforeCr_ = 0;
  uint32_t headerBytes_ = 0;   // of the first 512, kept for the tar test
  uint8_t header_[512] = {};
};

constexpr uint32_t kTarBlockSize = 512;

// The octal value of a tar header field: leading spaces, then octal digits
// up to the field's end or a zero byte or space, after which only those may
// follow. -1 when the field is all spaces or holds anything else.
int64_t parseOctalField(const uint8_t* field, uint32_t length);
// The sum of a header's 512 bytes with its checksum field counted as spaces.
uint32_t tarHeaderSum(const uint8_t* header);
// A 512-byte block is a tar header when it sums to its checksum field and
// is not all zeros (which sums to 256).
bool isTarHeader(const uint8_t* header);
// Whether the file begins with a tar header.
bool isTarFile(const std::string& path);

}  // namespace qarvo
