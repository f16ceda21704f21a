// File times and clocks on Linux.
//
// A FileTime counts 100-nanosecond steps since 1601 (UTC); a DosDateTime is
// local time in the process time zone (TZ), packed as year-1980 (bits 25-31),
// month (21-24), day (16-20), hour (11-15), minute (5-10) and seconds/2
// (0-4). Conversions go through localtime_r and mktime, so a zone's summer
// time is applied for the date being converted. mktime looks at the zone
// file again on every call (a system call each time, to see whether it
// changed), which extracting many files would pay per file; DOS times to
// convert mostly share a few hours, so the start of the last hour is kept
// and a time within it is that start plus its minutes and seconds, for any
// hour that holds no change of the zone's offset.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/internal.h"

namespace qarvo {

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

bool dosFieldsValid(uint16_t date, uint16_t time) {
  unsigned day = date & 31, month = (date >> 5) & 15;
  unsigned seconds = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
  return day >= 1 && month >= 1 && month <= 12 && hour < 24 && minute < 60 && seconds < 60;
}

DosDateTime dosFromUnix(time_t seconds) {
  struct tm local;
  if (!localtime_r(&seconds, &local)) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                  (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
                  static_cast<uint32_t>(local.tm_mday);
  uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                  (static_cast<uint32_t>(local.tm_min) << 5) |
                  static_cast<uint32_t>(local.tm_sec / 2);
  return (date << 16) | time;
}

// mktime of a local date and time; -1 for a date that does not exist (31
// February, which mktime would roll over into March).
time_t localSeconds(uint16_t date, unsigned hour, unsigned minute, unsigned seconds) {
  struct tm local {};
  local.tm_year = (date >> 9) + 80;
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = static_cast<int>(hour);
  local.tm_min = static_cast<int>(minute);
  local.tm_sec = static_cast<int>(seconds);
  local.tm_isdst = -1;
  int day = local.tm_mday, month = local.tm_mon;
  time_t result = mktime(&local);
  if (local.tm_mday != day || local.tm_mon != month) return -1;
  return result;
}

struct HourStart {
  std::string zone;            // TZ when it was found
  uint32_t key = UINT32_MAX;   // date and hour; none yet
  time_t start = -1;           // -1: no such date, or the offset changes within the hour
};

time_t localSeconds(uint16_t date, uint16_t time) {
  thread_local HourStart last;
  unsigned hour = time >> 11, minute = (time >> 5) & 63, seconds = (time & 31) * 2;
  uint32_t key = static_cast<uint32_t>(date) << 5 | hour;
  const char* zone = getenv("TZ");
  std::string_view zoneNow = zone ? zone : "";
  if (key != last.key || zoneNow != last.zone) {
    time_t start = localSeconds(date, hour, 0, 0);
    time_t end = localSeconds(date, hour, 59, 58);
    last = {std::string(zoneNow), key, start != -1 && end - start == 3598 ? start : -1};
  }
  if (last.start != -1) return last.start + minute * 60 + seconds;
  return localSeconds(date, hour, minute, seconds);
}

}  // namespace

namespace posix {

FileTime fileTimeFromTimespec(const timespec& ts) {
  int64_t seconds = static_cast<int64_t>(ts.tv_sec) + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

timespec timespecFromFileTime(FileTime fileTime) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(fileTime / kTicksPerSecond) -
                                  kSecondsFrom1601To1970);
  ts.tv_nsec = static_cast<long>(fileTime % kTicksPerSecond) * 100;
  return ts;
}

}  // namespace posix

DosDateTime dosFromFileTime(FileTime fileTime) {
  return dosFromUnix(posix::timespecFromFileTime(fileTime).tv_sec);
}

int dosToFileTime(uint16_t date, uint16_t time, FileTime* fileTime) {
  if (!dosFieldsValid(date, time)) return 1;
  time_t seconds = localSeconds(date, time);
  if (seconds == static_cast<time_t>(-1)) return 1;
  *fileTime = posix::fileTimeFromTimespec(timespec{seconds, 0});
  return 0;
}

int getFileTimes(FileHandle handle, DosDateTime* created, DosDateTime* accessed,
                 DosDateTime* modified) {
  posix::PathStatus status;
  if (handle == kInvalidHandle || !posix::statusOfHandle(static_cast<int>(handle), &status)) {
    *created = *accessed = *modified = 0;
    return 1;
  }
  *created = dosFromUnix(status.born.tv_sec);
  *accessed = dosFromUnix(status.accessed.tv_sec);
  *modified = dosFromUnix(status.modified.tv_sec);
  return 0;
}

int setFileTimes(FileHandle handle, const std::string& path, const DosDateTime* created,
                 const DosDateTime* accessed, const DosDateTime* modified,
                 const FileTime* fileTimes, int storedTimes) {
  (void)created;   // Linux keeps no settable creation time.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  int result = 0;
  if (fileTimes) {
    if (storedTimes & 1) times[0] = posix::timespecFromFileTime(fileTimes[1]);
    if (storedTimes & 2) times[1] = posix::timespecFromFileTime(fileTimes[2]);
  } else {
    const DosDateTime* given[2] = {accessed, modified};
    for (int i = 0; i < 2; ++i) {
      FileTime converted;
      if (!given[i]) continue;
      if (dosToFileTime(static_cast<uint16_t>(*given[i] >> 16), static_cast<uint16_t>(*given[i]),
                        &converted) != 0) {
        result = 1;
        continue;
      }
      times[i] = posix::timespecFromFileTime(converted);
    }
  }
  if (handle != kInvalidHandle) return futimens(static_cast<int>(handle), times) == 0 ? result : 1;
  std::string mapped = posix::mapPath(path);
  struct stat st;
  // utimensat succeeds on a missing file when it has nothing to set.
  if (stat(mapped.c_str(), &st) != 0) return 1;
  return utimensat(AT_FDCWD, mapped.c_str(), times, 0) == 0 ? result : 1;
}

FileTime currentFileTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return posix::fileTimeFromTimespec(now);
}

DosDateTime currentDosDateTime() { return dosFromUnix(time(nullptr)); }

uint32_t tickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

}  // namespace qarvo
