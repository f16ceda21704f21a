// The text form of the registry file, apart from the file handling so that
// the parser can be tested (and fuzzed) on its own. A file looks like this:
//
//   ; comment lines begin with ';' or '#'
//   [Software\Velmot\Qarvo]
//   Compression = dword:0x00000009
//   ListChar = sz:"@"
//   ExcludeFileAdd = multi_sz:"*.bak","tmp\\*"
//   IncludeFileAdd = multi_sz:
//
// A number may also be written in decimal, negative numbers included. Texts
// are in double quotes with the escapes \\ \" \t \n \r and \xHH; other bytes
// stand for themselves, so UTF-8 names read as they are. An empty list is
// "multi_sz:" with nothing after the colon. Key and value names are matched
// without regard to case, as registry names are; a value given twice keeps
// the last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace qarvo::posix {

std::string formatRegistry(const std::vector<RegistrySection>& sections);
// false when the text cannot be parsed; *problem then names the first fault
// with its line number ("line 7: ...").
bool parseRegistry(std::string_view text, std::vector<RegistrySection>* sections,
                   std::string* problem);

// Whether data is a well-formed image of a value of that type.
bool validRegistryImage(RegistryType type, const std::vector<uint8_t>& data);
bool sameRegistryName(std::string_view a, std::string_view b);

}  // namespace qarvo::posix
