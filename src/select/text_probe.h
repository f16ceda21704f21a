// The text probe behind a member's internal attributes: a look at the first
// lines of a file decides whether the archive marks the member as text.
#pragma once

#include <string>

namespace qarvo {

// True when the file is text: not a tar archive, and its first line (and
// the lines after it, for as long as each is shorter than 5 characters)
// holds only letters, digits, white space and punctuation of the C locale.
// An empty file, one that cannot be opened, and one that cannot be read a
// second time (a named pipe, already read as the member's data) is not text.
bool isTextFile(const std::string& path);

}  // namespace qarvo
