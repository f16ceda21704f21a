// The parts of RegistryKey that work on the loaded values alone, held once
// for every system; loading and storing them is each system's own.
#include <cstring>

#include "platform/registry.h"
#include "platform/system_parts.h"

namespace qarvo {

int RegistryKey::open(std::string_view keyPath) {
  int loaded = load(keyPath);
  if (loaded == kParsed) {
    if (!section()) return kMissing;
    open_ = true;
    return kOpened;
  }
  return loaded == kNoFile ? kMissing : kUnreadable;
}

RegistrySection* RegistryKey::section() {
  for (RegistrySection& section : sections_)
    if (system::sameRegistryName(section.key, keyPath_)) return &section;
  return nullptr;
}

const RegistrySection* RegistryKey::section() const {
  for (const RegistrySection& section : sections_)
    if (system::sameRegistryName(section.key, keyPath_)) return &section;
  return nullptr;
}

int RegistryKey::queryValue(std::string_view name, RegistryType type, void* data, uint32_t* size) const {
  const RegistrySection* key = open_ ? section() : nullptr;
  if (!key) return 1;
  for (const RegistryValue& value : key->values) {
    if (!system::sameRegistryName(value.name, name)) continue;
    if (value.type != type) return 1;
    uint32_t room = *size;
    *size = static_cast<uint32_t>(value.data.size());
    if (!data) return 0;
    if (value.data.size() > room) return 1;
    std::memcpy(data, value.data.data(), value.data.size());
    return 0;
  }
  return 1;
}

}  // namespace qarvo
