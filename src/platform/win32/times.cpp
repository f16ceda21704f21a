// File times and clocks on Windows: the system's own FILETIME and MS-DOS
// date conversions, in the user's time zone.
#include "platform/win32/internal.h"

namespace qarvo {

namespace {

// Opens path to set its times; folders need the backup-semantics flag.
HANDLE openForTimes(const std::string& path) {
  return CreateFileW(win32::nativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A given DOS time as a FILETIME in *out; false when it is absent or
// cannot be converted (the time is then left as it is).
bool fromDos(const DosDateTime* given, FILETIME* out, bool* failed) {
  if (!given) return false;
  FileTime converted;
  if (dosToFileTime(static_cast<uint16_t>(*given >> 16), static_cast<uint16_t>(*given), &converted) != 0) {
    *failed = true;
    return false;
  }
  *out = win32::toFiletime(converted);
  return true;
}

}  // namespace

DosDateTime dosFromFileTime(FileTime fileTime) {
  FILETIME utc = win32::toFiletime(fileTime), local;
  WORD date, time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
  return (static_cast<DosDateTime>(date) << 16) | time;
}

int dosToFileTime(uint16_t date, uint16_t time, FileTime* fileTime) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(date, time, &local) || !LocalFileTimeToFileTime(&local, &utc)) return 1;
  // The system rolls 31 February over into March; such a date does not exist.
  SYSTEMTIME fields;
  if (!FileTimeToSystemTime(&local, &fields) || fields.wDay != (date & 31) || fields.wMonth != ((date >> 5) & 15))
    return 1;
  *fileTime = win32::fromFiletime(utc);
  return 0;
}

int getFileTimes(FileHandle handle, DosDateTime* created, DosDateTime* accessed,
                 DosDateTime* modified) {
  FILETIME times[3];
  if (handle == kInvalidHandle || !GetFileTime(win32::nativeHandle(handle), &times[0], &times[1], &times[2])) {
    *created = *accessed = *modified = 0;
    return 1;
  }
  *created = dosFromFileTime(win32::fromFiletime(times[0]));
  *accessed = dosFromFileTime(win32::fromFiletime(times[1]));
  *modified = dosFromFileTime(win32::fromFiletime(times[2]));
  return 0;
}

int setFileTimes(FileHandle handle, const std::string& path, const DosDateTime* created,
                 const DosDateTime* accessed, const DosDateTime* modified,
                 const FileTime* fileTimes, int storedTimes) {
  FILETIME times[3];
  bool given[3] = {false, false, false};
  bool failed = false;
  if (fileTimes) {
    static constexpr int kSelector[3] = {4, 1, 2};   // creation, access, modification
    for (int i = 0; i < 3; ++i) {
      given[i] = (storedTimes & kSelector[i]) != 0;
      times[i] = win32::toFiletime(fileTimes[i]);
    }
  } else {
    given[0] = fromDos(created, &times[0], &failed);
    given[1] = fromDos(accessed, &times[1], &failed);
    given[2] = fromDos(modified, &times[2], &failed);
  }
  HANDLE file = handle != kInvalidHandle ? win32::nativeHandle(handle) : openForTimes(path);
  if (file == INVALID_HANDLE_VALUE) return 1;
  bool set = SetFileTime(file, given[0] ? &times[0] : nullptr, given[1] ? &times[1] : nullptr,
                         given[2] ? &times[2] : nullptr);
  if (handle == kInvalidHandle) CloseHandle(file);
  return set && !failed ? 0 : 1;
}

FileTime currentFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return win32::fromFiletime(now);
}

DosDateTime currentDosDateTime() { return dosFromFileTime(currentFileTime()); }

uint32_t tickCount() { return static_cast<uint32_t>(GetTickCount64()); }

}  // namespace qarvo
