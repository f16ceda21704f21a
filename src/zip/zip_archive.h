// ZipArchive: the archive of the run. It holds the archive name given on the
// command line (completed with its extension), the extraction destination,
// the name of a self-extractor to write, and the file selection; it opens
// each archive the name stands for, loads its central directory, and gives
// the commands their members and the bytes behind them.
//
// A command's use of it, in order:
//   while (archive.openArchive()) {     // each match of a wild-card name
//     archive.readEndRecord();          // loads the central directory
//     ... archive.entries(), findMember(), locateLocalHeader(entry),
//         readExactly() / readArchive() on the member's data ...
//     archive.closeArchive();
//   }
// A damaged archive ends the run through damaged() with the internal error
// of its code, after the damage handler the driver installs (the repair
// offer) has had its turn; nothing of a partly loaded directory is ever
// seen. The
// driver installs release() as the error cleanup (setErrorCleanup), so a
// fatal error anywhere closes the archive, ends the directory search and
// discards the unfinished output of an update; the exit-time cleanup runs
// it again, which covers the exits that bypass the error reporters.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/stream.h"
#include "zip/central_directory.h"
#include "zip/member_index.h"
#include "zip/read_ahead.h"
#include "zip/seal.h"

namespace qarvo {

// What the command asks of the archive it works on; set by the driver
// before the first openArchive.
struct ArchiveSettings {
  bool forWriting = false;           // changes the archive: the first match only, opened for writing
  bool mustExist = false;            // a missing archive ends the run with E12
  bool namesSelfExtractor = false;   // the headers show the self-extractor's name, not the archive's
  bool stubCannotSpan = false;       // a self-extractor whose stub cannot read a spanned set
  bool compat204 = false;            // the smaller member limit of older readers
};

// The endings that make a name an archive name as typed: no ".zip" is
// added to a name with one of them (compared without regard to case).
inline constexpr std::array<std::string_view, 12> kArchiveEndings = {
    ".zip", ".exe", ".uue", ".xxe", ".hqx", ".mim", ".mme", ".tar", ".gzip", ".gz", ".tgz", ".z"};

// How the given archive name is completed.
struct NameRules {
  bool keepAsGiven = false;   // no extension is ever added
  bool selfExtractor = false; // ".exe" instead of ".zip"
};

class ArchiveWriter;

// The seal's running state (see zip/seal.h): the archive sum of the members
// met so far, the seal blocks found, and the fingerprint of the member
// being read or written.
struct AuthenticityState {
  uint32_t archiveSum = 0;
  int sealBlocks = 0;
  bool sealedMembersSeen = false;
  std::span<const uint8_t> lastSealBlock;   // its data, inside the loaded directory
  uint32_t memberSum = 0;                   // modulo 65536 when used
  uint8_t memberXor = 0;
  bool memberTakesPart = false;
  bool sealPending = false;                 // the seal block of an update is still to be written
};

class ZipArchive;
// Called by damaged() before the internal error is reported; it may end
// the run itself (after a repair), or return to let the error stand.
using DamageHandler = void (*)(ZipArchive& archive, Internal damage);

class ZipArchive {
 public:
  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  void configure(const ArchiveSettings& settings) { settings_ = settings; }
  // The seal an update writes, and the key verification uses.
  void configureSeal(const SealSettings& settings) { seal_ = settings; }
  void setDamageHandler(DamageHandler handler) { damageHandler_ = handler; }

  // Stores the name (at most pathLimit() bytes, `\` turned into `/`) and adds
  // ".zip" (or ".exe" by the rules) unless the rules keep it as given, it
  // already ends in a known extension or in a dot, or a file of exactly
  // that name exists.
  void setArchiveName(std::string_view name, NameRules rules);
  // Takes the name as the extraction destination if it qualifies and none
  // is set yet; returns true when it did.
  bool trySetDestination(std::string_view name);
  void setSfxName(std::string_view name);

  const std::string& givenName() const { return givenName_; }
  const std::string& destination() const { return destination_; }
  const std::string& sfxName() const { return sfxName_; }
  bool extensionAdded() const { return extensionAdded_; }

  // ---- Opening and loading ----------------------------------------------

  // Takes the next archive matching givenName: true when one is ready
  // (found and opened, or new and to be created), false when there is none
  // (more). A command that modifies archives gets the first match only.
  // Ends the run with E12, E13 or E16 when the archive cannot be had.
  bool openArchive();
  // Loads the end record and the central directory of the open archive, or
  // sets up the empty directory of a new one.
  void readEndRecord();
  // A command that changes archives ends with E21 when the archive is a
  // disk of a spanned set (the fix command asks this before its questions).
  void refuseSpannedSet();
  // Releases the directory and closes the archive file.
  void closeArchive();
  // Everything the archive holds for the run: the archive, the directory
  // search, the local extra field. The error cleanup and the end of the run.
  void release();

  // ---- The archive in use -------------------------------------------------

  // Path of the archive: givenName's directory part and the name found.
  const std::string& name() const { return name_; }
  const std::string& fullPath() const { return fullPath_; }
  // Where the file-name part of name() begins.
  size_t fileNamePart() const { return fileNamePart_; }
  bool isNew() const { return isNew_; }
  // For a new archive: whether it spans disks whatever was asked (on for a
  // removable drive, off for a self-extractor that cannot span); none when
  // the command's own setting stands.
  std::optional<bool> newArchiveSpans() const { return newArchiveSpans_; }
  uint32_t fileSize() const { return fileSize_; }
  int driveType() const { return driveType_; }
  // The archive file's creation, access and modification times when it was
  // opened, for an update that keeps them.
  const std::array<FileTime, 3>& openedTimes() const { return openedTimes_; }
  // Reading a spanned set: closes the archive, asks for the disk (0-based)
  // until one whose label names it (or whose label cannot be read) is in
  // the drive, and opens the archive from it. Esc ends the run with E19.
  void askForDisk(uint16_t disk);
  // The 1-based disk number in the label of the archive's drive; none when
  // the label cannot be read.
  std::optional<unsigned> diskNumberFromLabel() const;
  // The open archive file; valid between openArchive and closeArchive of an
  // existing archive. It is handed out at the reading position, with
  // nothing read ahead of it: take it afresh for each use, and never hold
  // it across readArchive.
  FileStream& archiveStream() {
    readAhead_.settle(*archiveStream_);
    return *archiveStream_;
  }
  bool archiveOpen() const { return archiveStream_ && archiveStream_->isOpen(); }

  // ---- Members ---------------------------------------------------------------

  ConstEndRecord endRecord() const { return directory_.endRecord(); }
  // Total number of members, from the end record.
  uint32_t entryCount() const { return directory_.entryCount(); }
  // One record image per member, valid until closeArchive. The array is the
  // command's to reorder; findMember keeps to directory order regardless.
  std::span<CentralEntry> entries() { return directory_.entries(); }
  // The first member, in directory order, stored under name (names equal as
  // nameKey says); null when there is none.
  CentralEntry findMember(std::string_view name);

  // Reads the member's local header and returns the position of its data;
  // the archive is left positioned there. The local extra field is kept
  // until the next call (localExtra). Z153 or Z154 when the header is not
  // where the directory says or does not agree with it.
  uint32_t locateLocalHeader(CentralEntry entry);
  std::span<const uint8_t> localExtra() const { return {localExtra_.data(), localExtraLength_}; }
  // Reads from the archive at its current position, through the read-ahead
  // buffer, going on to the next disk of a spanned set: the bytes read,
  // fewer than count only at the end of the archive (Z150 on a read error). readExactly ends the run with Z153 unless all
  // count bytes came.
  uint32_t readArchive(void* buffer, uint32_t count);
  void readExactly(void* buffer, uint32_t count);

  // Ends the run over a damaged archive with the internal error of the
  // damage and its argument, unless the damage handler ends it first.
  [[noreturn]] void damaged(Internal damage, const std::string& argument);

  // ---- Authenticity ----------------------------------------------------------------
  // An update seals when the settings say so: each member written gets its
  // fingerprint (beginMember, addDataBytes over the data read, sealMember),
  // each member copied adds its share (carryMember), and the central
  // records go out through writeSealedCentral. Extract and test verify:
  // each member is registered (registerMember) with the fingerprint of the
  // data actually produced, or its stored one when its data was not read,
  // and verifySeal gives the verdict at the end.

  // Starts over: sums, counts and flags cleared; the seal is pending when
  // the settings seal.
  void resetAuthenticity();
  bool sealing() const { return seal_.sealing; }
  // Adds the member's share to the archive sum and counts its seal blocks.
  void registerMember(ConstCentralRecord entry);
  // The member about to be read (entry) or written (null). Read, it takes
  // part when it is sealed; with trustStored its stored fingerprint is
  // taken, as for a member whose data is not read. Written, it takes part
  // while sealing, and the fingerprint starts afresh.
  void beginMember(const uint8_t* entry, bool trustStored);
  void addDataBytes(const uint8_t* bytes, size_t count) {
    if (!authenticity_.memberTakesPart) return;
    uint32_t sum = authenticity_.memberSum;
    uint8_t x = authenticity_.memberXor;
    for (size_t i = 0; i < count; ++i) {
      sum += bytes[i];
      x ^= bytes[i];
    }
    authenticity_.memberSum = sum;
    authenticity_.memberXor = x;
  }
  // The same for bytes summed where they were read (a member compressed
  // ahead of its writing).
  void addDataFingerprint(uint32_t byteSum, uint8_t byteXor) {
    if (!authenticity_.memberTakesPart) return;
    authenticity_.memberSum += byteSum;
    authenticity_.memberXor ^= byteXor;
  }
  // The member's data is complete: a fingerprint other than the stored one
  // moves the archive sum by the difference.
  void endMember(ConstCentralRecord entry);
  void crcMismatch(ConstCentralRecord entry, uint32_t computedCrc);
  // A member written while sealing: its fingerprint and sealed mark, and its
  // share of the sum.
  void sealMember(CentralRecord record);
  void carryMember(ConstCentralRecord entry);
  // Writes a central record of a sealed update without any old seal block;
  // the first record with room for it gets the new one. Returns the bytes
  // written.
  uint32_t writeSealedCentral(ConstCentralRecord record, ArchiveWriter& writer);
  // The verdict of extract and test: nothing for an archive without a
  // seal, W22 for a missing or doubled seal block, W23 for a seal that does
  // not open, the creator's identity when it does.
  void verifySeal();

  // ---- Output ------------------------------------------------------------------

  // The name the command headers show: the self-extractor for command 15,
  // else the archive.
  std::string_view headerName() const;
  void printArchiveName() const;
  // The archive comment after its label, then the end of the line.
  void printArchiveComment() const;

 private:
  bool findNextArchive(FileInfo* found);
  void openFound(const FileInfo& found);
  void prepareNewArchive();
  // Spanned sets (zip/spanning.cpp).
  void takeSpannedSet();
  void reopenArchive();
  void loadSpannedDirectory(uint32_t memberLimit);

  ArchiveSettings settings_;
  SealSettings seal_;
  DamageHandler damageHandler_ = nullptr;
  std::string givenName_;
  std::string destination_;
  std::string sfxName_;
  bool extensionAdded_ = false;
  std::optional<bool> newArchiveSpans_;

  std::string name_;
  std::string fullPath_;
  size_t fileNamePart_ = 0;
  SearchHandle search_ = nullptr;
  bool searchEnded_ = false;
  bool isNew_ = false;
  int driveType_ = 3;
  uint32_t fileSize_ = 0;
  std::array<FileTime, 3> openedTimes_{};
  std::unique_ptr<FileStream> archiveStream_;
  ReadAhead readAhead_;
  CentralDirectory directory_;
  MemberIndex memberIndex_;
  std::vector<uint8_t> localExtra_;
  uint16_t localExtraLength_ = 0;
  AuthenticityState authenticity_;
  // The archive lies on several removable disks; the one in the drive,
  // and the one with the end record (0-based).
  bool spanned_ = false;
  uint16_t currentDisk_ = 0;
  uint16_t lastDisk_ = 0;
};

// The archive of the run, created at start-up.
ZipArchive& zipArchive();
void createZipArchive();
void deleteZipArchive();

}  // namespace qarvo
