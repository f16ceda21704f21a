// UTF-8 <-> UTF-16 at the system boundary, and the native forms of paths.
//
// A path longer than the classic MAX_PATH limit is handed to the system in
// its absolute `\\?\` form, which the wide functions take up to 32,767
// characters long; shorter paths go as they are (with `\`), so relative
// names keep their meaning and the system resolves "." and "..".
#include <algorithm>

#include "platform/win32/internal.h"

namespace qarvo::win32 {

namespace {

// The longest path the plain form takes everywhere: directories are limited
// to MAX_PATH less room for an 8.3 file name.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::wstring fullNativePath(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

std::wstring nativePath(const std::string& path) {
  std::wstring wide = widen(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  if (wide.size() < kPlainPathLimit || wide.starts_with(kLongPrefix)) return wide;
  std::wstring full = fullNativePath(wide);
  if (full.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + full.substr(2);
  return std::wstring(kLongPrefix) + full;
}

std::string programPath(std::wstring_view native) {
  std::wstring path(native);
  if (path.starts_with(kLongUncPrefix))
    path = L"\\\\" + path.substr(kLongUncPrefix.size());
  else if (path.starts_with(kLongPrefix))
    path = path.substr(kLongPrefix.size());
  std::string utf8 = narrow(path);
  toForwardSlashes(utf8);
  return utf8;
}

std::wstring volumeRootOf(const std::string& path) {
  std::string root;
  if (path.size() >= 2 && path[1] == ':') {
    root = path.substr(0, 2) + "\\";
  } else if (path.size() > 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')) {
    // \\server\share\ is the root of a UNC path.
    size_t server = path.find_first_of("/\\", 2);
    size_t share = server == std::string::npos ? server : path.find_first_of("/\\", server + 1);
    root = path.substr(0, share) + "\\";
  }
  return nativePath(root);
}

}  // namespace qarvo::win32
