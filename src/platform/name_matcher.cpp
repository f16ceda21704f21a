// The wild-card rule of directory searches, held once for every system: a
// plain `*`/`?` matcher until the selection code installs the program's own.
#include "platform/platform.h"

namespace qarvo {
namespace {

int plainMatch(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

NameMatcher gMatcher = plainMatch;

}  // namespace

void setNameMatcher(NameMatcher matcher) { gMatcher = matcher ? matcher : plainMatch; }

int matchSearchName(const char* pattern, const char* name) { return gMatcher(pattern, name); }

}  // namespace qarvo
