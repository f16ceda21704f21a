// makeTempName: the QVZxxxx.TMP names of temporary files, tried from a
// random start so that two runs in one folder rarely meet, held once for
// every system over its exclusive create.
#include <cstdio>

#include "platform/platform.h"
#include "platform/system_parts.h"

namespace qarvo {

bool system::tryTempIn(const std::string& directory, std::string* out) {
  uint16_t start = 0;
  randomBytes(&start, sizeof start);
  bool needsSlash = !directory.ends_with('/') && !directory.ends_with(':');
  for (uint32_t i = 0; i < 0x10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "QVZ%04X.TMP", static_cast<unsigned>((start + i) & 0xFFFF));
    std::string candidate = directory + (needsSlash ? "/" : "") + name;
    system::NewFile made = system::createNewFile(candidate);
    if (made == system::NewFile::Created) {
      *out = candidate;
      return true;
    }
    if (made == system::NewFile::Failed) return false;
  }
  return false;
}

int makeTempName(const std::string& directory, std::string* out, bool* inCurrentDirectory) {
  *inCurrentDirectory = false;
  std::string where = directory.empty() ? std::string(".") : directory;
  if (system::tryTempIn(where, out)) return 0;
  if (where == ".") return 1;
  *inCurrentDirectory = true;
  return system::tryTempIn(".", out) ? 0 : 1;
}

}  // namespace qarvo
