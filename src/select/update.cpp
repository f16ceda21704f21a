// runUpdate and the members it writes. Outside spanning, a member's data is
// made before any of it is written (select/member_queue.h: on worker
// threads, ahead of the writing), so the member goes out once, where it
// will stay, with its final local header, its encryption header (made here,
// on the main thread, in member order) and its data encrypted on the way.
// A spanned member still goes through a scratch file of the writer, as its
// local header must be on the disk where its data begins.
#include "select/update.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "codec/dcl.h"
#include "codec/deflate.h"
#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "platform/platform.h"
#include "select/member_queue.h"
#include "select/update_texts.h"
#include "zip/crc32.h"
#include "zip/crypt.h"
#include "zip/member_info.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

enum : int { kCommentAdded = 1, kCommentUpdated = 2, kCommentUnchanged = 4 };
constexpr uint16_t kUnicodePathTag = 0x7075;

bool neverEncrypts(Command command) {
  return command == Command::Header || command == Command::SfxFromArchive || command == Command::Delete;
}
bool writesFiles(Command command) {
  return command == Command::Add || command == Command::Freshen || command == Command::Update ||
         command == Command::Incremental;
}

void showInputProgress(void*, unsigned percent) {
  eraseBack(3);
  showPercent(percent);
}

// The progress of a member compressed on the main thread, or the start of
// one compressed ahead: the method label, then the percentages.
class ConsoleProgress : public CompressionProgress {
 public:
  void started(int method) override { showMethod(method); }
  void percent(unsigned percent) override { showInputProgress(nullptr, percent); }
};

// Files whose member carries data; directories and volume labels are
// entries only.
bool carriesData(const FileRecord& file) { return !(file.attributes & (kAttrVolume | kAttrDirectory)); }

// ---- compressMember, step by step ---------------------------------------------

// DCL imploding of the input; nothing when the engine refuses the settings.
std::optional<CompressionResult> tryDclImplode(ArchiveWriter& writer, CentralRecord record,
                                               const UpdateSettings& settings) {
  int error = kDclOk;
  CompressionResult imploded = writer.dclImplodeInput(
      {.mode = settings.dclMode, .dictionarySize = settings.dclDictionarySize, .inputSize = writer.inputSize(),
       .progress = showInputProgress},
      &error);
  if (error != kDclOk) return std::nullopt;
  showRatio(static_cast<unsigned>(savingsRatio(imploded.compressedSize, imploded.uncompressedSize)));
  record.setVersionNeeded(kVersionNeededCompressed);
  record.setMethod(kMethodDclImploded);
  return imploded;
}

// The compression attempt; the record gets the method's version, method and
// level bits. Returns nothing when no attempt was made.
std::optional<CompressionResult> tryCompression(ArchiveWriter& writer, CentralRecord record, uint16_t* flags,
                                                const UpdateSettings& settings) {
  int level = settings.level;
  if (level == 0) {
    showMethod(kMethodStored);
    return std::nullopt;
  }
  showMethod(settings.method);
  if (settings.method == kMethodDclImploded) return tryDclImplode(writer, record, settings);
  CompressionResult deflated =
      writer.deflateInput({.level = level, .inputSize = writer.inputSize(), .progress = showInputProgress});
  showRatio(static_cast<unsigned>(deflated.ratio));
  record.setVersionNeeded(kVersionNeededCompressed);
  record.setMethod(kMethodDeflated);
  *flags |= deflateLevelFlags(level);
  return deflated;
}

// The encryption header for a member whose CRC-32 is known; the keys are
// then ready for its data.
EncryptionHeader encryptionHeader(CryptKeys& keys, std::string_view password, uint32_t crc) {
  EncryptionHeader header;
  if (!makeEncryptionHeader(keys, password, crc, &header)) fatalError(Fatal::EncryptingFileData, nullptr);
  return header;
}

// Spanning, stored member: the local header needs the CRC before the data,
// so a member that no compression pass has read is read once for it.
void writeStoredSpanningHeader(ArchiveWriter& writer, CentralRecord record, std::span<const uint8_t> localExtra,
                               const std::string* password, CryptKeys* keys) {
  bool encrypted = password != nullptr;
  CompressionResult input = writer.checksumInput();
  record.setCrc(input.crc);
  record.setUncompressedSize(input.uncompressedSize);
  record.setCompressedSize(input.uncompressedSize + (encrypted ? kEncryptionHeaderSize : 0));
  writer.writeLocalHeader(record, localExtra, true);
  if (encrypted) {
    EncryptionHeader header = encryptionHeader(*keys, *password, input.crc);
    writer.spanWrite(header.data(), kEncryptionHeaderSize, true, true, false);
  }
}

// Spanning, compressed member: the local header, then the data from the
// scratch file, encrypted on the way when a password is given.
void copyScratchToArchive(ArchiveWriter& writer, CentralRecord record, std::span<const uint8_t> localExtra,
                          const std::string* password, uint32_t dataBytes) {
  bool encrypted = password != nullptr;
  writer.writeLocalHeader(record, localExtra, true);
  CryptKeys keys;
  if (encrypted) {
    EncryptionHeader header = encryptionHeader(keys, *password, record.crc());
    writer.spanWrite(header.data(), kEncryptionHeaderSize, true, true, false);
  }
  if (writer.settings().preview) return;
  FileStream* scratch = writer.scratch();
  scratch->rewind();
  std::vector<uint8_t> chunk(63488);
  uint32_t remaining = dataBytes;
  while (remaining > 0) {
    uint32_t got = 0;
    if (scratch->read(chunk.data(), std::min<uint32_t>(remaining, 63488), &got) != 0 || got == 0) break;
    if (encrypted) keys.encryptBuffer(chunk.data(), got);
    writer.spanWrite(chunk.data(), got, true, true, false);
    remaining -= got;
  }
}

bool failMember(ArchiveWriter& writer) {
  writer.closeInput();
  writer.closeScratch();
  return false;
}

// ---- Adding and updating -------------------------------------------------------------

struct Extras {
  std::string name;   // as stored
  bool utf8 = false;
  std::vector<uint8_t> local;
  std::vector<uint8_t> central;
};

// The Unicode path block (tag 0x7075: version 1, the CRC-32 of the stored
// name, the name in UTF-8), in both headers of every member whose name is
// not plain ASCII. Readers disagree about such names from an MS-DOS host:
// some take code page 437 bytes as they stand, and some treat the local
// header's name as another code page than the central one (and then find
// the two differ), so even a name flagged as UTF-8 can come out wrong. A
// reader that knows the block takes the name from it, the same in both
// headers; the others convert the stored name as usual.
void appendUnicodePath(std::vector<uint8_t>& extra, std::string_view stored, std::string_view utf8) {
  size_t at = extra.size();
  extra.resize(at + 9 + utf8.size());
  store16(extra.data() + at, kUnicodePathTag);
  store16(extra.data() + at + 2, static_cast<uint16_t>(5 + utf8.size()));
  extra[at + 4] = 1;
  store32(extra.data() + at + 5, ~crc32Update(stored.data(), stored.size(), 0xFFFFFFFFu));
  std::memcpy(extra.data() + at + 9, utf8.data(), utf8.size());
}

// The stored name and the extra fields of a member written from file: the
// NTFS time block first in the local field (the only place readers look
// for it), in the central field too for 2.04 compatibility; the file's Unix
// mode, where the system has one, in both.
// A member of a sealed update reserves its fingerprint block, which
// sealMember fills once the data is written.
Extras extrasFor(const FileRecord& file, const UpdateSettings& settings, bool sealing) {
  Extras extras;
  extras.name = nameToArchive(file.archiveName, &extras.utf8);
  if (settings.extendedAttributes) {
    NtfsExtraBlock block = buildNtfsExtra(std::span<const FileTime, 3>(file.fileTimes));
    extras.local.assign(block.begin(), block.end());
    if (settings.compat204) extras.central = extras.local;
  }
  if (file.unixMode != 0) {
    UnixExtraBlock block = buildUnixExtra(file.unixMode, file.owner, file.group);
    extras.local.insert(extras.local.end(), block.begin(), block.end());
    extras.central.insert(extras.central.end(), block.begin(), block.end());
  }
  bool ascii = std::all_of(extras.name.begin(), extras.name.end(), [](char c) { return (c & 0x80) == 0; });
  if (!ascii) {
    appendUnicodePath(extras.local, extras.name, file.archiveName);
    appendUnicodePath(extras.central, extras.name, file.archiveName);
  }
  if (sealing) {
    auto block = emptyFingerprintBlock();
    extras.central.insert(extras.central.end(), block.begin(), block.end());
  }
  return extras;
}

// A new pending record for file: the fixed part from `from` (or zero), the
// stored name, room for the central extra field and the comment.
CentralRecord startRecord(ArchiveWriter& writer, const Extras& extras,
                          const uint8_t* from, std::string_view comment) {
  const std::string& name = extras.name;
  CentralRecord record = writer.addPendingRecord(name.size() + extras.central.size() + comment.size());
  if (from) std::memcpy(record.data(), from, kCentralHeaderSize);
  record.setSignature();
  record.setVersionMadeBy(kVersionMadeBy);
  record.setFlags(extras.utf8 ? kFlagUtf8Name : 0);
  record.setNameLength(static_cast<uint16_t>(name.size()));
  record.setExtraLength(static_cast<uint16_t>(extras.local.size()));
  record.setCommentLength(0);
  record.setDiskNumberStart(writer.diskNumber);
  record.setLocalHeaderOffset(writer.tell());
  std::memcpy(record.data() + kCentralHeaderSize, name.data(), name.size());
  // Until the record is final its extra length is the local one, so the
  // comment is put in place at the end (finishRecord).
  return record;
}

void finishRecord(CentralRecord record, const Extras& extras, std::string_view comment) {
  uint8_t* extra = record.data() + kCentralHeaderSize + record.nameLength();
  std::copy(extras.central.begin(), extras.central.end(), extra);
  std::copy(comment.begin(), comment.end(), extra + extras.central.size());
  record.setExtraLength(static_cast<uint16_t>(extras.central.size()));
  record.setCommentLength(static_cast<uint16_t>(comment.size()));
}

// Writes the member of record from file at the output position: from the
// queue, or through the writer's scratch file while spanning (no queue). On
// failure the output goes back to where the member began and the record is
// dropped.
bool writeMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file, const Extras& extras,
                 const UpdateSettings& settings, MemberQueue* queue) {
  uint32_t offset = record.localHeaderOffset();
  writer.archive().beginMember(nullptr, false);
  bool written = queue ? compressMember(writer, record, file, extras.local, settings, *queue)
                       : compressSpannedMember(writer, record, file, extras.local, settings);
  if (!written) {
    writer.seekOutput(offset, 0);
    writer.dropLastPendingRecord();
    file.added = 0;
    return false;
  }
  return true;
}

// ---- The steps of runUpdate ---------------------------------------------------------

ScanContext scanContextFor(ZipArchive& archive, const ScanSettings& settings) {
  ScanContext context;
  context.settings = settings;
  context.archiveName = archive.name();
  context.archiveFullPath = archive.fullPath();
  context.archiveIsNew = archive.isNew();
  context.memberCount = archive.entryCount();
  if (archive.archiveOpen()) {
    context.archiveDevice = archive.archiveStream().info().device;
    context.archiveInode = archive.archiveStream().info().inode;
  }
  context.findMember = [&archive](const std::string& name) -> std::optional<DosDateTime> {
    CentralEntry entry = archive.findMember(name);
    if (!entry) return std::nullopt;
    return ConstCentralRecord(entry).dateTime();
  };
  return context;
}

void askPassword(UpdateSettings& settings) {
  if (!settings.encrypt || !settings.password.empty() || neverEncrypts(settings.command)) return;
  char typed[100] = {};
  consoleIo().readPassword(typed, sizeof typed, true);
  settings.password = typed;
  std::memset(typed, 0, sizeof typed);
}

// The stub step counts as one processed item whatever it wrote.
void runStubStep(ArchiveWriter& writer, const UpdateSettings& settings) {
  if (settings.writeStub) settings.writeStub(writer);
  ++writer.processedCount;
}

// What becomes of each member of the archive, decided before anything is
// written, so that the files to compress are known in the order they will
// be written and can be compressed ahead.
enum class MemberAction { Delete, Copy, CopyForComment, Skip, Update, UpdateLabel };

struct MemberStep {
  CentralEntry entry;
  MemberAction action;
  bool offerComment = false;   // a kept member is offered for its comment
  FileRecord* file = nullptr;
};

MemberStep planMember(CentralEntry entry, FileSpecList& selection, bool& labelLeft, const UpdateSettings& settings) {
  Command command = settings.command;
  bool offer = (settings.commentMode & kCommentUnchanged) != 0;
  ConstCentralRecord member(entry);
  uint32_t attributes = member.externalAttributes();
  if (command == Command::Delete) {
    if (settings.selection.selects(member)) return {entry, MemberAction::Delete};
    return {entry, MemberAction::Copy, offer};
  }
  if ((attributes & kAttrVolume) && labelLeft) {
    if (command == Command::Comment) return {entry, MemberAction::CopyForComment};
    labelLeft = false;
    return {entry, MemberAction::UpdateLabel};
  }
  FileRecord* file = selection.findFound(member.name());
  if (!file) return {entry, MemberAction::Copy, offer};
  if (command == Command::Comment) return {entry, MemberAction::CopyForComment};
  // A directory is written again as a new member, after the members kept.
  if (attributes & kAttrDirectory) return {entry, MemberAction::Skip};
  file->processed = 1;
  return {entry, MemberAction::Update, false, file};
}

std::vector<MemberStep> planMembers(ZipArchive& archive, FileSpecList& selection, bool hasLabel,
                                    const UpdateSettings& settings) {
  std::vector<MemberStep> steps;
  bool labelLeft = hasLabel;
  for (CentralEntry entry : archive.entries()) steps.push_back(planMember(entry, selection, labelLeft, settings));
  return steps;
}

// The files whose data the update writes, in the order it writes them:
// those that replace members, then the new ones.
std::vector<const FileRecord*> filesToCompress(const std::vector<MemberStep>& steps, FileSpecList& selection,
                                               const UpdateSettings& settings) {
  std::vector<const FileRecord*> files;
  for (const MemberStep& step : steps)
    if (step.action == MemberAction::Update && carriesData(*step.file)) files.push_back(step.file);
  if (!writesFiles(settings.command)) return files;
  for (const FileRecord* file = selection.found(); file; file = file->next)
    if (!file->processed && carriesData(*file)) files.push_back(file);
  return files;
}

void carryOutMembers(ArchiveWriter& writer, const std::vector<MemberStep>& steps, std::unique_ptr<FileRecord>& label,
                     const UpdateSettings& settings, MemberQueue* queue) {
  bool askUpdated = (settings.commentMode & kCommentUpdated) != 0;
  for (const MemberStep& step : steps) {
    switch (step.action) {
      case MemberAction::Delete:
        deletedMember(writer, step.entry);
        break;
      case MemberAction::Copy:
        writer.copyMember(step.entry);
        if (step.offerComment) keepWithComment(writer, step.entry);
        break;
      case MemberAction::CopyForComment:
        writer.copyMember(step.entry);
        keepWithComment(writer, step.entry);
        break;
      case MemberAction::Skip:
        break;
      case MemberAction::UpdateLabel:
        updateMember(writer, step.entry, *label, settings, queue);
        label.reset();
        if (askUpdated) askMemberComment(writer);
        break;
      case MemberAction::Update:
        updateMember(writer, step.entry, *step.file, settings, queue);
        if (askUpdated) askMemberComment(writer);
        break;
    }
  }
}

void addNewFiles(ArchiveWriter& writer, FileSpecList& selection, std::unique_ptr<FileRecord>& label,
                 const UpdateSettings& settings, MemberQueue* queue) {
  bool ask = (settings.commentMode & kCommentAdded) != 0;
  for (FileRecord* file = selection.found(); file; file = file->next) {
    if (file->processed) continue;
    if (addNewFile(writer, *file, settings, queue) && ask) askMemberComment(writer);
    file->processed = 1;
  }
  if (label && addNewFile(writer, *label, settings, queue) && ask) askMemberComment(writer);
}

void printMovedLine(const FileRecord& file) {
  writeText(texts::kMovedLabel);
  printPaddedName(file.path);
  endLine();
}

// Removes the directories a moved file leaves behind: the record's own
// directory, then each parent up to the first component of its path. A
// directory that is not empty simply stays, and neither does the current
// directory go, nor any directory above it (a system that keeps the current
// directory in use could not remove it anyway).
void removeEmptyDirectories(const FileRecord& file, const std::string& current) {
  std::string path;
  fullPathName(&path, file.path);
  auto mayGo = [&current](const std::string& directory) {
    return directory != current && !current.starts_with(directory + "/");
  };
  if (file.attributes & kAttrDirectory) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (mayGo(path)) removeDirectory(path);
  }
  for (;;) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    path.resize(slash);
    if (!mayGo(path)) return;
    removeDirectory(path);
  }
}

void moveSources(FileSpecList& selection, bool recurse) {
  std::string current;
  fullPathName(&current, ".");
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  for (FileRecord* file = selection.found(); file; file = file->next) {
    if (!file->processed || !file->added) continue;
    std::string full;
    fullPathName(&full, file->path);
    bool isDirectory = (file->attributes & kAttrDirectory) != 0;
    if (deleteFile(full) == 0 || isDirectory)
      printMovedLine(*file);
    else
      warning(Warning::CantDeleteFile, file->path.c_str(), true);
    if (recurse) removeEmptyDirectories(*file, current);
  }
}

// A file that failed to go into the archive keeps its archive attribute, so
// the next incremental run tries it again.
void clearArchiveAttributes(FileSpecList& selection) {
  for (FileRecord* file = selection.found(); file; file = file->next) {
    if (!file->processed || !file->added) continue;
    uint32_t attributes = 0;
    if (getAttributes(file->path, &attributes) != 0 || attributes == kAttrInvalid ||
        setAttributes(file->path, attributes & ~uint32_t{kAttrArchive}) != 0)
      warning(Warning::CantClearArchiveAttribute, file->path.c_str(), true);
  }
}

void printPreviewSummary(uint32_t bytes) {
  endLine();
  writeText(texts::kPreviewSummary);
  printNumber(bytes);
  writeText(texts::kPreviewBytes);
  endLine();
}

}  // namespace

// The compressors write a member larger than they keep in memory beside the
// archive output, on the file system that must take the archive anyway.
MemberCompression memberCompression(ArchiveWriter& writer, const UpdateSettings& settings) {
  MemberCompression compression;
  compression.method = settings.method;
  compression.level = settings.level;
  compression.dclMode = settings.dclMode;
  compression.dclDictionarySize = settings.dclDictionarySize;
  compression.fingerprint = writer.archive().sealing();
  compression.countOnly = writer.settings().preview;
  compression.scratchDirectory = siblingPath(writer.outputPath(), "");
  return compression;
}

// ---- The per-file engine ---------------------------------------------------------------

bool writeSpecialEntry(CentralRecord record, const FileRecord& file) {
  bool label = file.attributes & kAttrVolume;
  if (!label && !(file.attributes & kAttrDirectory)) return false;
  record.setVersionNeeded(label ? kVersionNeededLabel : kVersionNeededStored);
  record.setMethod(kMethodStored);
  record.setDateTime(label ? 0 : file.dosDateTime);
  record.setCrc(0);
  record.setCompressedSize(0);
  record.setUncompressedSize(0);
  record.setInternalAttributes(0);
  record.setExternalAttributes(file.attributes);
  return true;
}

namespace {

// The fields every written member starts from: only the UTF-8 name flag is
// kept of the flags, and the record says who made it.
void startMemberRecord(CentralRecord record) {
  record.setFlags(record.flags() & kFlagUtf8Name);
  record.setVersionMadeBy(kVersionMadeBy);
}

// The progress line's account of a member made ahead: the ratio of the
// attempt, the storing label when it did not pay, and the notes.
void showMemberOutcome(const CompressedMember& member, bool encrypted) {
  if (member.attempted) showRatio(static_cast<unsigned>(member.ratio));
  if (member.stored) {
    if (member.attempted) {
      eraseBack(20);
      showMethod(kMethodStored);
    }
    writeText(texts::kStoredNote);
  }
  if (encrypted) writeText(texts::kEncryptingNote);
}

// False, with the warning a member written on the spot gives, when the file
// could not be read; the run ends here when control-c stopped the reading
// or the disk was full.
bool memberReady(ArchiveWriter& writer, const CompressedMember& member, const FileRecord& file) {
  switch (member.outcome) {
    case MemberOutcome::Ready:
      return true;
    case MemberOutcome::CantOpen:
      warning(Warning::CantOpenFile, file.path.c_str(), true);
      return false;
    case MemberOutcome::Interrupted:
      answerInterrupt();
      return false;
    case MemberOutcome::ScratchFull:
      // A file that could never fit the archive is refused as such, as it
      // would have been before any of it was written.
      writer.ensureRoom(file.size);
      writer.outputFull();
    case MemberOutcome::ReadFailed:
    case MemberOutcome::Deferred:
      break;
  }
  return false;
}

}  // namespace

bool compressMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file,
                    std::span<const uint8_t> localExtra, const UpdateSettings& settings, MemberQueue& queue) {
  startMemberRecord(record);
  if (writeSpecialEntry(record, file)) {
    writer.writeLocalHeader(record, localExtra, false);
    return true;
  }
  ConsoleProgress progress;
  CompressedMember member = queue.take(file, &progress);
  if (!memberReady(writer, member, file)) return false;
  // A preview writes no encryption header, so the member's size leaves it out.
  bool encrypted = settings.encrypt;
  bool withHeader = encrypted && !writer.settings().preview;
  showMemberOutcome(member, encrypted);
  uint16_t versionNeeded = member.stored ? kVersionNeededStored : kVersionNeededCompressed;
  record.setFlags(record.flags() | member.levelFlags | (encrypted ? kFlagEncrypted : 0));
  record.setVersionNeeded(encrypted ? std::max(versionNeeded, uint16_t{kVersionNeededCompressed}) : versionNeeded);
  record.setMethod(static_cast<uint16_t>(member.method));
  record.setDateTime(file.dosDateTime);
  record.setCrc(member.crc);
  record.setUncompressedSize(member.uncompressedSize);
  record.setCompressedSize(static_cast<uint32_t>(member.data.size()) + (withHeader ? kEncryptionHeaderSize : 0));
  record.setInternalAttributes(member.text ? kInternalText : 0);
  record.setExternalAttributes(file.attributes);
  writer.archive().addDataFingerprint(member.byteSum, member.byteXor);
  if (!withHeader) {
    writer.writeReadyMember(record, localExtra, member.data, nullptr, nullptr);
    return true;
  }
  CryptKeys keys;
  EncryptionHeader header = encryptionHeader(keys, settings.password, member.crc);
  writer.writeReadyMember(record, localExtra, member.data, &header, &keys);
  return true;
}

bool compressSpannedMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file,
                           std::span<const uint8_t> localExtra, const UpdateSettings& settings) {
  bool encrypted = settings.encrypt;
  const std::string* password = encrypted ? &settings.password : nullptr;
  startMemberRecord(record);
  uint16_t flags = record.flags();
  if (writeSpecialEntry(record, file)) {
    writer.writeLocalHeader(record, localExtra, true);
    return true;
  }
  if (!writer.openInput(file.path)) {
    warning(Warning::CantOpenFile, file.path.c_str(), true);
    return false;
  }
  if (!writer.openScratch()) return failMember(writer);
  writer.useScratch(true);

  std::optional<CompressionResult> attempt = tryCompression(writer, record, &flags, settings);
  if (writer.inputFailed()) return failMember(writer);
  writer.useScratch(false);
  bool stored = !(attempt && attempt->uncompressedSize > attempt->compressedSize);
  CompressionResult data = attempt.value_or(CompressionResult{});
  CryptKeys keys;
  if (stored) {
    if (attempt) {
      eraseBack(20);
      showMethod(kMethodStored);
    }
    record.setVersionNeeded(kVersionNeededStored);
    record.setMethod(kMethodStored);
    if (writer.settings().preview) writer.previewBytes -= data.compressedSize;
    if (encrypted) flags |= kFlagEncrypted;
    record.setFlags(flags);
    record.setDateTime(file.dosDateTime);
    if (encrypted) record.setVersionNeeded(kVersionNeededCompressed);
    writeStoredSpanningHeader(writer, record, localExtra, password, &keys);
    data = writer.storeInput(true, encrypted ? &keys : nullptr);
    if (writer.inputFailed()) return failMember(writer);
    writeText(texts::kStoredNote);
  }

  if (encrypted) {
    flags |= kFlagEncrypted;
    record.setVersionNeeded(std::max(record.versionNeeded(), uint16_t{kVersionNeededCompressed}));
  }

  record.setFlags(flags);
  record.setDateTime(file.dosDateTime);
  record.setCrc(data.crc);
  record.setUncompressedSize(data.uncompressedSize);
  record.setCompressedSize(stored ? data.uncompressedSize + (encrypted ? kEncryptionHeaderSize : 0)
                                  : data.compressedSize);
  record.setInternalAttributes(file.plainFile && writer.inputIsText() ? kInternalText : 0);
  record.setExternalAttributes(file.attributes);

  if (!stored) {
    uint32_t dataBytes = data.compressedSize;
    if (encrypted) record.setCompressedSize(dataBytes + kEncryptionHeaderSize);
    copyScratchToArchive(writer, record, localExtra, password, dataBytes);
  }
  writer.closeScratch();
  writer.closeInput();
  return true;
}

bool addNewFile(ArchiveWriter& writer, FileRecord& file, const UpdateSettings& settings, MemberQueue* queue) {
  writeText(texts::kAddingLabel);
  printPaddedName(file.archiveName);
  Extras extras = extrasFor(file, settings, writer.archive().sealing());
  CentralRecord record = startRecord(writer, extras, nullptr, {});
  if (!writeMember(writer, record, file, extras, settings, queue)) {
    endLine();
    return false;
  }
  finishRecord(record, extras, {});
  if (writer.archive().sealing()) writer.archive().sealMember(record);
  file.added = 1;
  ++writer.writtenCount;
  ++writer.processedCount;
  endLine();
  return true;
}

bool updateMember(ArchiveWriter& writer, CentralEntry entry, FileRecord& file, const UpdateSettings& settings,
                  MemberQueue* queue) {
  writeText(texts::kUpdatingLabel);
  printPaddedName(file.archiveName);
  ConstCentralRecord old(entry);
  std::string comment(old.comment());
  Extras extras = extrasFor(file, settings, writer.archive().sealing());
  CentralRecord record = startRecord(writer, extras, entry, comment);
  if (!writeMember(writer, record, file, extras, settings, queue)) {
    endLine();
    writer.copyMember(entry);
    return false;
  }
  finishRecord(record, extras, comment);
  if (writer.archive().sealing()) writer.archive().sealMember(record);
  file.added = 1;
  ++writer.writtenCount;
  ++writer.processedCount;
  endLine();
  return true;
}

// ---- The command ------------------------------------------------------------------------

uint32_t runUpdate(ZipArchive& archive, FileSpecList& selection, UpdateSettings& settings) {
  Command command = settings.command;
  askPassword(settings);
  archive.resetAuthenticity();

  std::unique_ptr<FileRecord> label;
  if (command != Command::Header && command != Command::SfxFromArchive && command != Command::Delete) {
    if (settings.volumeLabels)
      label = selection.addVolumeLabel(settings.volumeRoot.value_or("."), recordLimit(settings.scan));
    selection.scanFiles(scanContextFor(archive, settings.scan));
    if (!selection.found() && !label) return 0;
  }

  bool toSfx = settings.writesSelfExtractor && !archive.sfxName().empty();
  WriterSettings output = settings.writer;
  output.target = toSfx ? archive.sfxName() : archive.name();
  // Every archive is written aside and put in place when finished, except
  // a new spanned one, which must go onto its disks as it is written.
  output.direct = output.span && (toSfx || archive.isNew());
  ArchiveWriter writer(archive, output);
  ConstEndRecord oldEnd = archive.endRecord();
  std::vector<uint8_t> endRecord(oldEnd.data(), oldEnd.data() + oldEnd.size());
  if (settings.headerComment) setArchiveComment(writer, endRecord, settings);
  runStubStep(writer, settings);
  if (output.span) writer.writeSpanPlaceholder();

  std::vector<MemberStep> steps = planMembers(archive, selection, label != nullptr, settings);
  std::unique_ptr<MemberQueue> queue;
  if (!output.span) queue = std::make_unique<MemberQueue>(filesToCompress(steps, selection, settings),
                                                           memberCompression(writer, settings), settings.threads);
  carryOutMembers(writer, steps, label, settings, queue.get());
  if (writesFiles(command)) addNewFiles(writer, selection, label, settings, queue.get());
  queue.reset();
  if (output.zipDateMode == ZipDateMode::Oldest || output.zipDateMode == ZipDateMode::Newest)
    writer.computeArchiveDate(output.zipDateMode);
  writer.finishArchive(endRecord);
  archive.closeArchive();
  uint32_t processed = writer.processedCount;
  uint32_t previewBytes = writer.previewBytes;
  // The new archive is in place before any source file is touched.
  writer.release();

  if (!output.preview) {
    if (settings.move) moveSources(selection, settings.scan.recurse);
    if (settings.incremental) clearArchiveAttributes(selection);
  }
  selection.releaseFound();
  if (output.preview) printPreviewSummary(previewBytes);
  return processed;
}

}  // namespace qarvo
