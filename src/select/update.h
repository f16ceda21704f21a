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
#include <span>
#include <vector>

#include "select/file_record.h"
#include "zip/archive_writer.h"
#include "zip/central_directory.h"

namespace qarvo {

class ZipArchive;

// Runs the command of the job on the open archive; returns the number of
// members processed (one more for the step that keeps or writes a
// self-extractor stub), or 0 when there was nothing to work on.
uint32_t runUpdate(ZipArchive& archive);

// Writes one new member; false when its file could not be read (the file is
// then simply not in the archive).
bool addNewFile(ArchiveWriter& writer, FileRecord& file);
// Replaces a member with a file; when the file cannot be read the old member
// is copied unchanged.
bool updateMember(ArchiveWriter& writer, CentralEntry entry, FileRecord& file);
// The per-file engine of the two: reads the file, tries the job's method,
// stores when that does not make the member smaller, encrypts, and fills
// the member's central record. localExtra is written with the local header
// only when the member goes through a scratch file (spanning).
bool compressMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file,
                    std::span<const uint8_t> localExtra);
// Fills the record of a directory or volume-label entry; false for any
// other file.
bool writeSpecialEntry(ArchiveWriter& writer, CentralRecord record, const FileRecord& file);

// ---- Deletion and comments -----------------------------------------------------

// The member is selected by the file specifications and within the date
// filter of the job.
bool isSelectedForDeletion(ZipArchive& archive, CentralEntry entry);
// Reports a member left out by the delete command and counts it.
void deletedMember(ArchiveWriter& writer, CentralEntry entry);
// Offers the comment of a member just copied unchanged; a changed comment
// counts as processed.
void keepWithComment(ArchiveWriter& writer, CentralEntry entry);
// Asks for a new comment of the last record written; true when it changed.
bool askMemberComment(ArchiveWriter& writer);
// Replaces the archive comment of endRecord from the job's header file, its
// header text, or a line typed at the prompt.
void setArchiveComment(ArchiveWriter& writer, std::vector<uint8_t>& endRecord);

}  // namespace qarvo
