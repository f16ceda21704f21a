// What each system's folder (posix/, win32/) provides to the code that
// src/platform/ holds once for every system, and what that code offers
// them in return.
#pragma once

#include <string>
#include <string_view>

namespace qarvo::system {

enum class NewFile { Created, NameTaken, Failed };

// Creates an empty file and closes it again, only when nothing has the name
// yet.
NewFile createNewFile(const std::string& path);

// Whether two registry key or value names name the same thing.
bool sameRegistryName(std::string_view a, std::string_view b);

// Creates a new empty QVZxxxx.TMP file in the directory and names it in
// *out; false when none could be made there.
bool tryTempIn(const std::string& directory, std::string* out);

}  // namespace qarvo::system
