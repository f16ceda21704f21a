// The update command family: add (1), freshen (3), update (4), incremental
// (5), delete (7), archive header (14), self-extractor from an archive (15)
// and member comments (16) all run through runUpdate, which walks the
// archive's members (copying, replacing, deleting or commenting each),
// adds the selected files that are not members yet, and has the writer
// finish the new archive before anything else is touched (-move deletes
// sources only once the new archive is in place).
//
// The per-member operations are exposed for the comment code and tests;
// each works on the writer of the update in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/codes.h"
#include "select/file_record.h"
#include "select/file_spec_list.h"
#include "zip/archive_writer.h"
#include "zip/central_directory.h"
#include "zip/member_compressor.h"
#include "zip/member_selection.h"

namespace qarvo {

class MemberQueue;
class ZipArchive;

// What the run asks of an update.
struct UpdateSettings {
  Command command = Command::Add;
  ScanSettings scan;
  MemberSelection selection;             // the members delete works on
  int method = 8;
  int dclMode = 2;                       // method 10: 1 binary, 2 text literals
  unsigned dclDictionarySize = 4096;     // method 10: 1024, 2048 or 4096
  int level = 5;                         // 0 stores every member
  bool extendedAttributes = true;        // the NTFS time block in the local header
  bool compat204 = false;                // and in the central header too
  bool encrypt = false;                  // -password was given
  std::string password;                  // empty: asked for at the start of the run
  int commentMode = 0;                   // 1 new members, 2 updated members, 4 kept members
  bool headerComment = false;            // set the archive comment
  std::optional<std::string> headerFile;
  std::optional<std::string> headerText;
  // Writes the self-extractor stub, or keeps the old archive's, before
  // the first member; nothing when empty.
  std::function<void(ArchiveWriter&)> writeStub;
  bool writesSelfExtractor = false;      // a -namesfx name is the output
  bool move = false;
  bool incremental = false;              // clear the archive attribute of each file stored
  bool volumeLabels = false;
  std::optional<std::string> volumeRoot;
  WriterSettings writer;                 // target and direct are set by the run
  unsigned threads = 1;                  // that compress members (QARVO_THREADS)
};

// Runs the command on the open archive with the files the selection
// names; returns the number of members processed (one more for the step
// that keeps or writes a self-extractor stub), or 0 when there was nothing
// to work on.
uint32_t runUpdate(ZipArchive& archive, FileSpecList& selection, UpdateSettings& settings);

// How the update's members are compressed: the settings' method and level,
// the writer's preview and seal, and scratch files beside its output.
MemberCompression memberCompression(ArchiveWriter& writer, const UpdateSettings& settings);
// Writes one new member; false when its file could not be read (the file is
// then simply not in the archive). Its data comes from queue, or, spanning
// (no queue), is made on the spot.
bool addNewFile(ArchiveWriter& writer, FileRecord& file, const UpdateSettings& settings, MemberQueue* queue);
// Replaces a member with a file; when the file cannot be read the old member
// is copied unchanged.
bool updateMember(ArchiveWriter& writer, CentralEntry entry, FileRecord& file, const UpdateSettings& settings,
                  MemberQueue* queue);
// The per-file step of the two: takes the member's data from the queue
// (read, compressed or stored when compression does not pay, with its
// CRC-32), gives the warning of a file that could not be read, encrypts,
// fills the member's central record and writes the member.
bool compressMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file,
                    std::span<const uint8_t> localExtra, const UpdateSettings& settings, MemberQueue& queue);
// The same for a spanned archive, on the spot: the data goes to the
// writer's scratch file first, as the local header (written with
// localExtra) must come before it on whatever disk the member begins.
bool compressSpannedMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file,
                           std::span<const uint8_t> localExtra, const UpdateSettings& settings);
// Fills the record of a directory or volume-label entry; false for any
// other file.
bool writeSpecialEntry(CentralRecord record, const FileRecord& file);

// ---- Deletion and comments -----------------------------------------------------

// Reports a member left out by the delete command and counts it.
void deletedMember(ArchiveWriter& writer, CentralEntry entry);
// Offers the comment of a member just copied unchanged; a changed comment
// counts as processed.
void keepWithComment(ArchiveWriter& writer, CentralEntry entry);
// Asks for a new comment of the last record written; true when it changed.
bool askMemberComment(ArchiveWriter& writer);
// Replaces the archive comment of endRecord from the header file of the
// settings, their header text, or a line typed at the prompt.
void setArchiveComment(ArchiveWriter& writer, std::vector<uint8_t>& endRecord, const UpdateSettings& settings);

}  // namespace qarvo
