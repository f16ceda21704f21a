// Pieces shared by the Linux services: the drive table, the one stat call
// every attribute and time answer is built from, and the hooks between the
// file services and the console. Nothing outside platform/posix includes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qarvo::posix {

// ---- Drive table ($QARVO_DRIVES) ---------------------------------------

struct DriveEntry {
  char letter = 0;   // upper case
  std::string directory;
  bool removable = false;
};

std::vector<DriveEntry> driveTable();
// The drive letter of a path of the form "X:...", upper case, or 0.
char driveLetterOf(const std::string& path);
// The path a service works on: a mapped drive letter is replaced by its
// directory; an unmapped one gives a path below /dev/null, which can be
// neither found nor created.
std::string mapPath(const std::string& path);

// ---- Status of a path ----------------------------------------------------

struct PathStatus {
  mode_t mode = 0;
  uint64_t size = 0;
  timespec accessed{};
  timespec modified{};
  timespec born{};   // the modification time when the file system keeps no birth time
  bool compressed = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};

// stat(2) through symbolic links, with the birth time and the compression
// flag where the file system reports them.
bool statusOf(const std::string& path, PathStatus* status);
bool statusOfHandle(int fd, PathStatus* status);

// The attribute word of a path already mapped; name is its last component.
uint32_t attributesOf(const std::string& path, const std::string& name, const PathStatus& status);
// Fills everything but the name.
void fillFileInfo(const std::string& path, const std::string& name, const PathStatus& status,
                  FileInfo* info);

FileTime fileTimeFromTimespec(const timespec& ts);
timespec timespecFromFileTime(FileTime fileTime);

// The last component of a path, without trailing slashes.
std::string lastComponent(const std::string& path);

// ---- Console hooks -------------------------------------------------------

// A plain read of the terminal that readKey left in raw mode puts it back
// first, so that line input is echoed and edited as usual.
void leaveRawModeFor(int fd);
// Runs the installed interrupt reporter (or ends the run with 255) after
// clearing the flag. Returns only if a reporter returned.
void reportInterrupt();

// ---- Locale --------------------------------------------------------------

// Derives the date order (2 m-d-y, 3 d-m-y, 4 y-m-d), the separator between
// the first two fields and the clock from strftime formats.
void parseLocaleFormats(const char* dateFormat, const char* timeFormat, int* dateOrder,
                        char* separator, int* clock24);

}  // namespace qarvo::posix
