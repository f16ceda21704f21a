// Drive types, volume labels and full path names on Windows. Drive letters
// are the system's own; the volume of a path is the root of its drive letter
// or UNC share, or the current drive's for a path that names neither.
#include "platform/win32/internal.h"

namespace qarvo {

namespace {

// The root to hand to a volume function; null stands for the current drive.
const wchar_t* rootOrCurrent(const std::wstring& root) { return root.empty() ? nullptr : root.c_str(); }

}  // namespace

size_t fullPathName(std::string* out, const std::string& path) {
  std::wstring native = win32::nativePath(path);
  DWORD size = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  DWORD length = size ? GetFullPathNameW(native.c_str(), size, full.data(), nullptr) : 0;
  *out = length == 0 || length >= size ? path : win32::programPath(std::wstring_view(full.data(), length));
  size_t slash = out->rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

void shortPathName(std::string* out, const std::string& path) {
  std::wstring native = win32::nativePath(path);
  DWORD size = GetShortPathNameW(native.c_str(), nullptr, 0);
  std::wstring shortName(size, L'\0');
  DWORD length = size ? GetShortPathNameW(native.c_str(), shortName.data(), size) : 0;
  *out = length == 0 || length >= size ? path
                                       : win32::programPath(std::wstring_view(shortName.data(), length));
}

int driveType(const std::string& path) {
  std::wstring root = win32::volumeRootOf(path);
  switch (GetDriveTypeW(rootOrCurrent(root))) {
    case DRIVE_REMOVABLE: return 2;
    case DRIVE_REMOTE: return 4;
    case DRIVE_CDROM: return 5;
    case DRIVE_RAMDISK: return 6;
    default: return 3;
  }
}

int getVolumeLabel(const std::string& path, std::string* label) {
  std::wstring root = win32::volumeRootOf(path);
  wchar_t name[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(rootOrCurrent(root), name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
    return 1;
  *label = win32::narrow(name);
  return 0;
}

int setVolumeLabel(const std::string& path, std::string& label) {
  size_t dot = label.find('.');
  if (dot != std::string::npos) label[dot] = ' ';
  std::wstring root = win32::volumeRootOf(path);
  return SetVolumeLabelW(rootOrCurrent(root), win32::widen(label).c_str()) ? 0 : 1;
}

}  // namespace qarvo
