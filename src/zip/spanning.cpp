// Spanning: the disk change of the writer, the reader's requests for disks,
// and the recognition of a set's files.
//
// Writing. A disk is full when a write to it comes up short (on Linux the
// file system's ENOSPC). Member data is written "filling": what did not fit
// is offered again in smaller pieces until the disk takes no more, and the
// rest goes to the next disk. Headers and records are written whole: the
// part of one that fitted is taken back so that it begins on the next disk
// instead, and the place where it did begin is what the central directory
// records. While the user changes disks the program holds nothing open on
// the drive: the archive file of the full disk is closed first, and the
// file on the next disk is created only once that disk has been accepted.
//
// Reading. The archive is closed before each request for a disk and opened
// again from the disk then in the drive, whose label must name the disk
// asked for (a disk whose label cannot be read is taken on trust).
#include "zip/spanning.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "console/console_io.h"
#include "console/errors.h"
#include "console/fixed_text.h"
#include "console/output.h"
#include "platform/platform.h"
#include "zip/archive_writer.h"
#include "zip/central_directory.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// Shown when the disk just written is still (or again) in the drive.
QARVO_FIXED_TEXT(kDiskJustWritten, 49, "The disk in the drive is the one just written to.");
QARVO_FIXED_TEXT(kInsertAnotherDisk, 45, "Take it out and insert the next disk instead.");

constexpr size_t kLabelFamilyLength = 7;
// Where an executable stub keeps the spanning signature.
constexpr uint32_t kStubSignatureOffset = 32;
constexpr uint32_t kLargeStubSignatureOffset = 87552;
constexpr uint32_t kProbeSize = 36;
// Filling writes pieces of at most this size, halved down to the smallest.
constexpr uint32_t kLargestFillPiece = 65536;
constexpr uint32_t kSmallestFillPiece = 1024;
// The directory of a set is read in pieces of this size, so that memory
// grows only with the bytes actually found.
constexpr uint32_t kDirectoryPiece = 65536;

}  // namespace

// ---- Recognising a set -------------------------------------------------------------

SpannedPart detectSpannedArchive(const std::string& path) {
  if (driveType(path) != 2) return SpannedPart::kNone;
  FileStream file(path, Access::Read, Share::ReadWrite, Disposition::OpenExisting);
  if (!file.isOpen()) return SpannedPart::kNone;
  uint8_t probe[kProbeSize] = {};
  uint32_t got = 0;
  file.read(probe, kProbeSize, &got);
  if (got >= 4 && load32(probe) == kSpanSignature) return SpannedPart::kFirst;
  if (got >= 2 && probe[0] == 'M' && probe[1] == 'Z') {
    if (got >= kStubSignatureOffset + 4 && load32(probe + kStubSignatureOffset) == kSpanSignature)
      return SpannedPart::kFirst;
    if (readAt(file, kLargeStubSignatureOffset, probe, kProbeSize) && load32(probe) == kSpanSignature)
      return SpannedPart::kFirst;
  }
  CentralDirectory directory;
  uint32_t size = file.seek(0, 2);
  if (directory.loadEndRecord(file, size)) return SpannedPart::kNone;
  return directory.endRecord().diskNumber() > 0 ? SpannedPart::kLast : SpannedPart::kNone;
}

std::string spanLabel(unsigned diskNumber) {
  char text[16];
  std::snprintf(text, sizeof text, "QVBACK#.%03u", diskNumber % 1000);
  return text;
}

unsigned diskNumberInLabel(std::string_view label) {
  unsigned number = 0;
  for (size_t i = 8; i < label.size() && label[i] >= '0' && label[i] <= '9'; ++i)
    number = number * 10 + static_cast<unsigned>(label[i] - '0');
  return number;
}

bool sameLabelFamily(std::string_view oldLabel, std::string_view newLabel) {
  return oldLabel.size() >= kLabelFamilyLength && newLabel.size() >= kLabelFamilyLength &&
         compareNoCase(oldLabel, newLabel, kLabelFamilyLength) == 0;
}

// ---- Reading a set -----------------------------------------------------------------------

void ZipArchive::refuseSpannedSet() {
  if (detectSpannedArchive(fullPath_) != SpannedPart::kNone) fatalError(Fatal::CantModifySpanned, nullptr);
}

// A command that would change the set ends here, before anything is asked.
// When the first disk is in the drive, the last one (with the end record
// and, usually, the directory) is asked for.
void ZipArchive::takeSpannedSet() {
  SpannedPart part = detectSpannedArchive(fullPath_);
  if (part == SpannedPart::kNone) return;
  if (settings_.forWriting) fatalError(Fatal::CantModifySpanned, nullptr);
  archiveStream_.reset();
  spanned_ = true;
  if (part == SpannedPart::kFirst && consoleIo().askStoredKey() == ConsoleIo::kEscape)
    fatalError(Fatal::AbortedExtract, nullptr);
  reopenArchive();
}

void ZipArchive::reopenArchive() {
  archiveStream_ = std::make_unique<FileStream>(name_, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!archiveStream_->isOpen()) {
    archiveStream_.reset();
    fatalError(Fatal::CantOpenZip, name_.c_str());
  }
  readAhead_.drop();
  fileSize_ = archiveStream_->seek(0, 2);
  archiveStream_->seek(0, 0);
}

// The directory is read whole, across as many disks as it spans, and the
// records taken from it in one piece, so a record split between two disks
// is joined.
void ZipArchive::loadSpannedDirectory(uint32_t memberLimit) {
  if (std::optional<Internal> damage = directory_.loadEndRecord(*archiveStream_, fileSize_)) damaged(*damage, name_);
  ConstEndRecord end = endRecord();
  lastDisk_ = end.diskNumber();
  currentDisk_ = lastDisk_;
  uint16_t centralDisk = end.centralDisk();
  uint32_t centralOffset = end.centralOffset();
  uint32_t centralSize = end.centralSize();
  if (centralDisk != currentDisk_) askForDisk(centralDisk);
  archiveStream_->seek(centralOffset, 0);
  std::vector<uint8_t> bytes;
  while (bytes.size() < centralSize) {
    size_t had = bytes.size();
    uint32_t piece = std::min<uint32_t>(kDirectoryPiece, centralSize - static_cast<uint32_t>(had));
    bytes.resize(had + piece);
    uint32_t got = readArchive(bytes.data() + had, piece);
    bytes.resize(had + got);
    if (got == 0) break;
  }
  std::optional<Internal> damage = directory_.loadRecords(bytes, memberLimit);
  if (damage) damaged(*damage, damage == Internal::TooManyFiles ? fullPath_ : name_);
}

void ZipArchive::askForDisk(uint16_t disk) {
  for (;;) {
    archiveStream_.reset();
    if (consoleIo().askStoredKeyFormat(disk + 1u) == ConsoleIo::kEscape) fatalError(Fatal::AbortedExtract, nullptr);
    reopenArchive();
    std::optional<unsigned> number = diskNumberFromLabel();
    if (!number || *number == disk + 1u) break;
  }
  currentDisk_ = disk;
}

std::optional<unsigned> ZipArchive::diskNumberFromLabel() const {
  std::string label;
  if (getVolumeLabel(fullPath_, &label) != 0) return std::nullopt;
  return diskNumberInLabel(label);
}

// ---- Writing a set ----------------------------------------------------------------------

// The disk of a new spanned archive is labelled as the first of a set
// unless it has a label already. Only a removable disk is: a label on any
// other volume would be written into the root of a fixed file system.
void ArchiveWriter::labelFirstDisk() {
  if (!settings_.direct || !settings_.span || settings_.preview || driveType(settings_.target) != 2) return;
  std::string label;
  if (getVolumeLabel(settings_.target, &label) == 0 && !label.empty()) return;
  labelDisk(1);
}

void ArchiveWriter::labelDisk(unsigned diskNumber) {
  std::string label = spanLabel(diskNumber);
  if (setVolumeLabel(settings_.target, label) != 0) fatalError(Fatal::CantCreate, label.c_str());
}

// The short write of spanWrite: the bytes still owed go onto the following
// disks. start: where the write began on the full disk; written: how many
// of its bytes that disk took.
void ArchiveWriter::continueOnNextDisk(const uint8_t* bytes, uint32_t count, uint32_t start, uint32_t written,
                                       bool fill, bool endRecord) {
  if (!fill && written != 0 && start != 0) {
    archiveOutput_->seek(start, 0);
    archiveOutput_->truncate();
    bytesOnDisk -= written;
    written = 0;
  }
  std::vector<uint8_t> unit(bytes, bytes + count);
  uint32_t sent = written;
  bool begun = sent != 0;
  for (;;) {
    if (fill) sent += fillDisk(unit.data() + sent, count - sent);
    begun = begun || sent != 0;
    moveToNextDisk();
    if (!begun) {
      lastWriteDisk_ = diskNumber;
      lastWriteOffset_ = 0;
    }
    if (endRecord) markEndRecordDisk(unit, sent);
    uint32_t done = 0;
    archiveOutput_->write(unit.data() + sent, count - sent, &done);
    bytesOnDisk += done;
    sent += done;
    begun = begun || done != 0;
    if (sent == count) return;
  }
}

// The end record on a disk of its own: it names that disk, and no central
// record lies beside it. Fields already on the previous disk stay as they
// were written.
void ArchiveWriter::markEndRecordDisk(std::vector<uint8_t>& record, uint32_t sent) const {
  if (sent <= EndRecord::kDiskNumber) store16(record.data() + EndRecord::kDiskNumber, diskNumber);
  if (sent <= EndRecord::kEntriesOnDisk) store16(record.data() + EndRecord::kEntriesOnDisk, 0);
}

uint32_t ArchiveWriter::fillDisk(const uint8_t* bytes, uint32_t count) {
  uint32_t piece = kLargestFillPiece;
  uint32_t stored = 0;
  while (stored < count) {
    uint32_t done = 0;
    archiveOutput_->write(bytes + stored, std::min(piece, count - stored), &done);
    stored += done;
    bytesOnDisk += done;
    if (done != 0) continue;
    if (piece < kSmallestFillPiece) break;
    piece /= 2;
  }
  return stored;
}

// Leaves the full disk complete as it is, waits for the next one and
// creates the archive's file there.
void ArchiveWriter::moveToNextDisk() {
  incomplete_ = false;
  betweenDisks_ = true;
  bool leavingFirst = diskNumber == 0;
  ++diskNumber;
  if (leavingFirst) {
    uint8_t signature[4];
    store32(signature, kSpanSignature);
    uint32_t done = 0;
    archiveOutput_->seek(spanSignaturePosition, 0);
    archiveOutput_->write(signature, sizeof signature, &done);
    labelDisk(1);
  }
  syncFile(archiveOutput_->handle());
  archiveOutput_->close();
  std::string oldLabel;
  getVolumeLabel(settings_.target, &oldLabel);
  if (leavingFirst) firstDiskCreated_ = archiveCreatedOnDrive().value_or(0);
  entriesOnDisk = 0;
  bytesOnDisk = 0;
  waitForNextDisk(oldLabel);
  labelDisk(diskNumber + 1u);
  archiveOutput_ = std::make_unique<FileStream>(outputPath_, Access::ReadWrite, Share::Read,
                                                Disposition::CreateAlways);
  if (!archiveOutput_->isOpen()) fatalError(Fatal::CantCreateZip, settings_.target.c_str());
  output_ = archiveOutput_.get();
  incomplete_ = true;
  betweenDisks_ = false;
}

// Asks until a disk is accepted: one without a spanning label at once; one
// of a spanning set only when it is not the disk just written and the user
// agrees to write over it (or agreed for all such disks).
void ArchiveWriter::waitForNextDisk(const std::string& oldLabel) {
  for (;;) {
    if (consoleIo().askStoredKeyFormat(diskNumber + 1u) == ConsoleIo::kEscape) {
      closeScratch();
      incomplete_ = true;
      betweenDisks_ = false;
      fatalError(Fatal::AbortedCompression, nullptr);
    }
    std::string newLabel;
    getVolumeLabel(settings_.target, &newLabel);
    if (!sameLabelFamily(oldLabel, newLabel)) return;
    std::optional<DosDateTime> created = archiveCreatedOnDrive();
    if (created && *created >= firstDiskCreated_) {
      writeText(kDiskJustWritten);
      endLine();
      writeText(kInsertAnotherDisk);
      endLine();
      continue;
    }
    if (alwaysOverwriteLabelled) return;
    int answer = consoleIo().askYesNoAll(newLabel.c_str());
    if (answer == 1) continue;
    if (answer == 2) alwaysOverwriteLabelled = true;
    return;
  }
}

std::optional<DosDateTime> ArchiveWriter::archiveCreatedOnDrive() const {
  FileInfo info;
  SearchHandle search = findFirst(settings_.target, &info);
  if (!search) return std::nullopt;
  findClose(search);
  return info.created;
}

}  // namespace qarvo
