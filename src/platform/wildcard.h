// The wild-card rule used wherever a specification meets a name: one pass
// over both texts without backtracking, letters compared without regard to
// case. A `*` stops at the first name character that equals the pattern
// character after it, so "*.txt" matches "a.txt" but not "a.b.txt".
#pragma once

namespace qarvo {

// 1 if name matches pattern, else 0.
int wildcardMatch(const char* pattern, const char* name);

}  // namespace qarvo
