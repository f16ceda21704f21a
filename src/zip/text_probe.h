// The text probe behind a member's internal attributes: a look at the first
// lines of a file decides whether the archive marks the member as text. It
// sits below both the update and the converters, which ask it too, and so
// does the tar header test it starts with.
#pragma once

#include <cstdint>
#include <string>

namespace qarvo {

// True when the file is text: not a tar archive, and its first line (and
// the lines after it, for as long as each is shorter than 5 characters)
// holds only letters, digits, white space and punctuation of the C locale.
// An empty file, one that cannot be opened, and one that cannot be read a
// second time (a named pipe, already read as the member's data) is not text.
bool isTextFile(const std::string& path);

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
