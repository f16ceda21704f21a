// The wild-card rule used wherever a specification with `*` or `?` meets a
// name: one pass over both texts without backtracking, letters compared
// without regard to case. A `*` stops at the first name character that
// equals the pattern character after it, so "*.txt" matches "a.txt" but not
// "a.b.txt". A specification without wild cards names one file or member,
// and equal names are what the system says they are (nameKey): on Linux the
// same bytes, so "readme.txt" never stands for "README.TXT".
#pragma once

#include <string>

namespace qarvo {

// 1 if name matches pattern, else 0.
int wildcardMatch(const char* pattern, const char* name);
// Whether the specification selects name, by the rule above.
bool specMatches(const std::string& spec, const std::string& name);

}  // namespace qarvo
