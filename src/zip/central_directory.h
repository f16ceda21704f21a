// The loaded central directory of an archive: the end record (with the
// archive comment) and every central record, held as their disk images in a
// few large blocks, with one CentralEntry pointer per member in directory
// order.
//
// The loader works on any seekable Stream and never ends the run itself: it
// returns the damage it found, as the internal error that reports it, and
// the archive that called it decides what a damaged archive means for the run.
// That keeps the whole path from the end-record search to the last record
// callable on an archive held in memory, and so open to fuzzing.
//
// Every CentralEntry points at a complete record: the fixed part, name,
// extra field and comment all lie inside its block, so a record view made
// from the pointer never reads past its memory. Names are held as this
// program holds every name, in the file system's form: a name from an
// MS-DOS, OS/2, NTFS or VFAT host without the UTF-8 flag is converted from
// code page 437, and such a record is rebuilt around the longer name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "console/codes.h"
#include "platform/stream.h"
#include "zip/records.h"

namespace qarvo {

using CentralEntry = uint8_t*;

class CentralDirectory {
 public:
  // Raw central directory bytes are read in chunks of at most this size; a
  // chunk ends on a record boundary so that every record lies in one block.
  static constexpr uint32_t kChunkSize = 65368;
  // The end record is searched for in windows of this size, each window
  // overlapping the next by the size of an end record.
  static constexpr uint32_t kSearchWindow = 1024;

  // Finds the end record of the archive on stream (fileSize bytes long) and
  // loads every central record it counts. memberLimit: the count at which
  // an archive has too many members. Returns the damage, if any; after a
  // damage the directory is empty.
  std::optional<Internal> load(Stream& stream, uint32_t fileSize, uint32_t memberLimit);
  // The two halves of load for an archive whose directory may lie on
  // several disks: the end record alone, found on the last disk, then the
  // records from the whole directory as read across the disks (bytes, as
  // many as were there; the end record says how many records it holds).
  std::optional<Internal> loadEndRecord(Stream& stream, uint32_t fileSize);
  std::optional<Internal> loadRecords(const std::vector<uint8_t>& bytes, uint32_t memberLimit);
  // The directory of an archive about to be created: an end record with
  // only its signature, and no members.
  void makeEmpty();
  void clear();

  ConstEndRecord endRecord() const { return ConstEndRecord(endRecord_.data()); }
  // Total number of members, as the end record counts them.
  uint32_t entryCount() const { return entryCount_; }
  // The member array; commands may reorder it (sortMembers).
  std::span<CentralEntry> entries() { return entries_; }
  std::span<const CentralEntry> entries() const { return entries_; }
  // The members in central directory order, whatever became of entries().
  std::span<const CentralEntry> directoryOrder() const { return directoryOrder_; }
  bool loaded() const { return !endRecord_.empty(); }

 private:
  std::optional<Internal> findEndRecord(Stream& stream, uint32_t fileSize);
  std::optional<Internal> readCentralRecords(Stream& stream, uint32_t memberLimit);
  // The checks of the directory's first bytes and of the record count,
  // before any record is taken; entryCount_ is set.
  std::optional<Internal> checkDirectoryStart(bool atRecord, uint32_t memberLimit);
  uint32_t takeRecords(uint8_t* chunk, uint32_t size, uint32_t cut, bool moreFollows,
                       uint32_t* neededChunk);
  void addEntry(uint8_t* record);

  std::vector<uint8_t> endRecord_;
  uint32_t entryCount_ = 0;
  // A record found after the 65,535 the end record can count: the archive
  // holds more members than the program can list (other tools write such
  // archives with 64-bit end records). Loading the first 65,535 alone would
  // pass the rest over in silence.
  bool moreThanCounted_ = false;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::vector<CentralEntry> entries_;
  std::vector<CentralEntry> directoryOrder_;
};

// Reads exactly count bytes at position; false on a seek failure, a
// position past 4 GiB or a short read.
bool readAt(Stream& stream, uint64_t position, void* buffer, uint32_t count);

}  // namespace qarvo
