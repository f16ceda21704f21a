// One-pass wild-card matching. `*` swallows name characters up to the first
// that equals the next pattern character (or the end); `.` matches a dot or
// the end of the name; `?` matches one character other than a dot or a
// slash, and nothing at a dot, a slash or the end.
#include "platform/wildcard.h"

#include "platform/platform.h"

namespace qarvo {
namespace {

unsigned char upper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// Two bytes that differ only in bit 7 count as equal.
bool sameCharacter(char a, char b) {
  return (static_cast<unsigned char>(a) ^ static_cast<unsigned char>(b)) == 0x80 || upper(a) == upper(b);
}

}  // namespace

int wildcardMatch(const char* pattern, const char* name) {
  const char* p = pattern;
  const char* n = name;
  for (;;) {
    switch (*p) {
      case '\0':
        return *n == '\0' ? 1 : 0;
      case '*': {
        unsigned char stop = upper(p[1]);
        while (*n && upper(*n) != stop) ++n;
        ++p;
        break;
      }
      case '.':
        if (*n == '.')
          ++n;
        else if (*n != '\0')
          return 0;
        ++p;
        break;
      case '?':
        if (*n != '\0' && *n != '.' && *n != '/') ++n;
        ++p;
        break;
      default:
        if (*n == '\0' || !sameCharacter(*p, *n)) return 0;
        ++p;
        ++n;
        break;
    }
  }
}

bool specMatches(const std::string& spec, const std::string& name) {
  if (spec.find_first_of("*?") != std::string::npos) return wildcardMatch(spec.c_str(), name.c_str()) != 0;
  return nameKey(spec) == nameKey(name);
}

}  // namespace qarvo
