// OS/2 short names for stored names (eight characters, a dot and three, upper
// case) and the question asked when two files shorten to the same name: the
// user may number the newcomer (FILE1.TXT, FILE2.TXT, ...) or drop it. The
// answers "all" and "never" hold for the rest of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qarvo {

class FileSpecList;

// Component by component: spaces become `_`; a component keeps at most 8
// characters before its first dot and at most 4 (the dot and 3) from its
// last; the characters of "[]:;=," become `!`; letters are upper-cased. A
// directory (attribute 0x10) gets a `/` at the end.
std::string os2ShortName(std::string_view name, uint32_t attributes);

// The next name in the numbering: trailing digits of the base counted up
// (over the characters to their left when the number grows), else a "1"
// added at the end, before the dot, or over the eighth character.
std::string incrementShortName(std::string name);

// For a short name that list already holds: asks (or follows an earlier
// "all" or "never"), then numbers the name until list no longer holds it.
// Returns the new name, or "" when the file is to be dropped.
std::string resolveShortNameClash(const std::string& name, const FileSpecList& list);

// Back to asking; the answers otherwise last for the whole run.
void resetShortNameClashes();

}  // namespace qarvo
