// FileRecord: one file the scan selected, with the name it will be stored
// under. Records are owned by the FileSpecList that made them and chained in
// the order the add family writes them (`next`); the stored name is a copy of
// its own, because an OS/2 short name is no longer a piece of the path.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace qarvo {

struct FileRecord {
  FileRecord* next = nullptr;
  uint32_t size = 0;                // low 32 bits; 0 for a volume label
  DosDateTime dosDateTime = 0;      // last modification
  uint32_t attributes = 0;          // low three bits ANDed with the attribute mask
  int processed = 0;                // set once the update has dealt with the file
  int added = 1;                    // cleared when writing the member failed
  std::string archiveName;          // the name to store
  FileTime fileTimes[3] = {};       // creation, last access, last modification (UTC)
  uint32_t unixMode = 0;            // type and permission bits; 0 where the system has none
  uint32_t owner = 0;
  uint32_t group = 0;
  bool plainFile = false;           // its bytes can be read again (not a pipe or device)
  std::string path;                 // on disk, `/` separators; full path in modes current and root

  // Bookkeeping of the found list: the record before this one, and the
  // order in which records were made (ties of an add order put the newer
  // record first).
  FileRecord* previous = nullptr;
  uint64_t sequence = 0;
};

}  // namespace qarvo
