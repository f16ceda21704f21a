// Fuzz target for the registry file's parser. The store is a text file that
// people edit by hand, so any bytes must parse or be refused without harm.
// Besides the sanitizers, whatever parses must survive a round trip: the
// text the program would write for it parses again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/registry_text.h"

namespace {

bool sameValues(const std::vector<qarvo::RegistrySection>& a,
                const std::vector<qarvo::RegistrySection>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].values.size() != b[i].values.size()) return false;
    for (size_t j = 0; j < a[i].values.size(); ++j) {
      const qarvo::RegistryValue& x = a[i].values[j];
      const qarvo::RegistryValue& y = b[i].values[j];
      if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<qarvo::RegistrySection> sections;
  std::string problem;
  if (!qarvo::posix::parseRegistry(text, &sections, &problem)) return 0;
  for (const qarvo::RegistrySection& section : sections)
    for (const qarvo::RegistryValue& value : section.values)
      if (!qarvo::posix::validRegistryImage(value.type, value.data)) abort();
  std::string written = qarvo::posix::formatRegistry(sections);
  std::vector<qarvo::RegistrySection> again;
  if (!qarvo::posix::parseRegistry(written, &again, &problem) || !sameValues(sections, again))
    abort();
  return 0;
}
