// The registry on Windows: the user's own, HKEY_CURRENT_USER. A key opened
// for reading is a snapshot of its values, taken at once; a key opened for
// writing collects its changes and writes every value when it is closed.
// Texts are UTF-8 in the program and UTF-16 in the registry, so a value
// holding a name outside the ANSI code page keeps it.
#include "platform/registry.h"

#include <cstring>

#include "platform/system_parts.h"
#include "platform/win32/internal.h"

namespace qarvo {
namespace {

std::wstring keyName(std::string_view keyPath) {
  std::wstring wide = win32::widen(keyPath);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

std::string errorText(LSTATUS status) {
  wchar_t text[256] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(status),
                 0, text, 256, nullptr);
  std::string message = win32::narrow(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(status) : message;
}

// The registry's UTF-16 texts, each with its zero, into the program's
// image: UTF-8 texts with their zeros (and a closing zero for a list).
std::vector<uint8_t> textImage(const wchar_t* wide, size_t units, bool list) {
  std::vector<uint8_t> image;
  size_t at = 0;
  while (at < units && wide[at] != L'\0') {
    size_t end = at;
    while (end < units && wide[end] != L'\0') ++end;
    std::string text = win32::narrow(std::wstring_view(wide + at, end - at));
    image.insert(image.end(), text.begin(), text.end());
    image.push_back(0);
    at = end + 1;
    if (!list) break;
  }
  if (!list && image.empty()) image.push_back(0);
  if (list) {
    if (image.empty()) image.push_back(0);
    image.push_back(0);
  }
  return image;
}

std::wstring wideImage(const std::vector<uint8_t>& data) {
  std::wstring wide;
  size_t at = 0;
  while (at < data.size()) {
    size_t end = at;
    while (end < data.size() && data[end] != 0) ++end;
    wide += win32::widen(std::string_view(reinterpret_cast<const char*>(data.data()) + at, end - at));
    wide += L'\0';
    at = end + 1;
  }
  return wide;
}

bool readValue(HKEY key, DWORD index, RegistryValue* value) {
  wchar_t name[16384];
  DWORD nameLength = 16384, type = 0, size = 0;
  if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  std::vector<uint8_t> raw(size + sizeof(wchar_t) * 2, 0);
  nameLength = 16384;
  if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, raw.data(), &size) != ERROR_SUCCESS)
    return false;
  value->name = win32::narrow(std::wstring_view(name, nameLength));
  const auto* wide = reinterpret_cast<const wchar_t*>(raw.data());
  switch (type) {
    case REG_DWORD:
      value->type = RegistryType::Number;
      value->data.assign(raw.begin(), raw.begin() + 4);
      return true;
    case REG_SZ:
    case REG_EXPAND_SZ:
      value->type = RegistryType::Text;
      value->data = textImage(wide, size / sizeof(wchar_t), false);
      return true;
    case REG_MULTI_SZ:
      value->type = RegistryType::TextList;
      value->data = textImage(wide, size / sizeof(wchar_t), true);
      return true;
    default:
      value->type = RegistryType::Number;
      value->data.clear();   // a type the program does not keep
      return true;
  }
}

LSTATUS writeValue(HKEY key, const RegistryValue& value) {
  std::wstring name = win32::widen(value.name);
  if (value.type == RegistryType::Number)
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, value.data.data(), 4);
  std::wstring text = wideImage(value.data);
  if (value.type == RegistryType::TextList && text.size() < 2) text = std::wstring(2, L'\0');
  DWORD type = value.type == RegistryType::Text ? REG_SZ : REG_MULTI_SZ;
  return RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

bool validImage(RegistryType type, const std::vector<uint8_t>& data) {
  if (type == RegistryType::Number) return data.size() == 4;
  if (data.empty() || data.back() != 0) return false;
  if (type == RegistryType::Text) return std::memchr(data.data(), 0, data.size()) == &data.back();
  return data.size() >= 2 && data[data.size() - 2] == 0;
}

}  // namespace

bool system::sameRegistryName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareStringOrdinal(win32::widen(a).c_str(), -1, win32::widen(b).c_str(), -1,
                                                      TRUE) == CSTR_EQUAL;
}

// Windows keeps the store itself in the registry; the files that live
// beside it (the creator's identity) are kept in the user's application
// data folder, in qarvo\, and this names the store's place there.
std::string registryPath() {
  std::string folder = getEnvironment("APPDATA");
  if (folder.empty()) return "";
  toForwardSlashes(folder);
  return folder + "/qarvo/registry";
}

int RegistryKey::create(std::string_view keyPath) {
  int loaded = load(keyPath);
  if (loaded == kReadFailed) return kUnreadable;
  if (!section()) sections_.push_back({keyPath_, {}});
  open_ = true;
  writable_ = true;
  return kOpened;
}

int RegistryKey::load(std::string_view keyPath) {
  close();
  keyPath_ = std::string(keyPath);
  path_ = "HKEY_CURRENT_USER\\" + keyPath_;
  HKEY key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, keyName(keyPath).c_str(), 0, KEY_READ, &key);
  if (status == ERROR_FILE_NOT_FOUND) return kNoFile;
  if (status != ERROR_SUCCESS) {
    problem_ = path_ + ": " + errorText(status);
    return kReadFailed;
  }
  RegistrySection loaded{keyPath_, {}};
  RegistryValue value;
  for (DWORD index = 0; readValue(key, index, &value); ++index)
    if (!value.data.empty()) loaded.values.push_back(value);
  RegCloseKey(key);
  sections_.push_back(std::move(loaded));
  return kParsed;
}

int RegistryKey::setValue(std::string_view name, RegistryType type, const void* data, uint32_t size) {
  if (!writable_ || name.empty()) return 1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  RegistryValue value{std::string(name), type, std::vector<uint8_t>(bytes, bytes + size)};
  if (!validImage(type, value.data)) return 1;
  RegistrySection* key = section();
  for (RegistryValue& existing : key->values) {
    if (system::sameRegistryName(existing.name, name)) {
      existing = std::move(value);
      changed_ = true;
      return 0;
    }
  }
  key->values.push_back(std::move(value));
  changed_ = true;
  return 0;
}

int RegistryKey::close() {
  int result = 0;
  const RegistrySection* key = section();
  if (writable_ && changed_ && key) {
    HKEY handle;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, keyName(keyPath_).c_str(), 0, nullptr, 0, KEY_WRITE,
                                     nullptr, &handle, nullptr);
    if (status == ERROR_SUCCESS) {
      for (const RegistryValue& value : key->values)
        if (status == ERROR_SUCCESS) status = writeValue(handle, value);
      RegCloseKey(handle);
    }
    result = status == ERROR_SUCCESS ? 0 : 1;
  }
  sections_.clear();
  problem_.clear();
  open_ = writable_ = changed_ = false;
  return result;
}

}  // namespace qarvo
