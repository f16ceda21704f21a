// runUpdate and the members it writes. A member is written where it will
// stay: a provisional local header, then the data (compressed, or stored
// when compression does not pay), then the header's CRC and sizes are
// rewritten in place. An encrypted member gets 12 placeholder bytes first;
// once its CRC is known the encryption header goes there and the data is
// encrypted in place, so the file is read only once for compressing.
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
#include "zip/text_probe.h"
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

// Puts the encryption header over the placeholder at start - 12 and
// encrypts the data that follows it in place; the header then counts in
// the member's compressed size.
void encryptInPlace(ArchiveWriter& writer, std::string_view password, uint32_t start, CompressionResult& data) {
  uint32_t end = writer.tell();
  CryptKeys keys;
  EncryptionHeader header = encryptionHeader(keys, password, data.crc);
  writer.seekOutput(start - kEncryptionHeaderSize, 0);
  writer.writeFilling(header.data(), kEncryptionHeaderSize);
  uint32_t position = start;
  while (position < end) {
    uint32_t want = std::min(end - position, ArchiveWriter::kBufferSize);
    uint32_t got = 0;
    if (writer.readOutput(writer.buffer(), want, &got) != 0) fatalError(Fatal::EncryptingFileData, nullptr);
    if (got == 0) break;
    keys.encryptBuffer(writer.buffer(), got);
    writer.seekOutput(position, 0);
    writer.writeFilling(writer.buffer(), got);
    position += got;
  }
  writer.seekOutput(end, 0);
  data.compressedSize += kEncryptionHeaderSize;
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

// Writes the member of record from file at the output position. On failure
// the output goes back to where the member began and the record is
// dropped.
bool writeMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file, const Extras& extras,
                 const UpdateSettings& settings) {
  bool spanning = writer.settings().span;
  uint32_t offset = record.localHeaderOffset();
  writer.archive().beginMember(nullptr, false);
  bool written;
  if (spanning) {
    written = compressMember(writer, record, file, extras.local, settings);
  } else {
    writer.writeLocalHeader(record, extras.local, false);
    written = compressMember(writer, record, file, {}, settings);
  }
  if (!written) {
    writer.seekOutput(offset, 0);
    writer.dropLastPendingRecord();
    file.added = 0;
    return false;
  }
  if (!spanning && !writer.settings().preview) {
    auto fixed = localHeaderFixedPart(record);
    writer.seekOutput(offset + 4, 0);
    writer.write(fixed.data() + 4, kLocalHeaderSize - 4, false);
    writer.seekOutput(0, 2);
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

void walkMembers(ArchiveWriter& writer, ZipArchive& archive, FileSpecList& selection,
                 std::unique_ptr<FileRecord>& label, const UpdateSettings& settings) {
  Command command = settings.command;
  int commentMode = settings.commentMode;
  for (CentralEntry entry : archive.entries()) {
    ConstCentralRecord member(entry);
    uint32_t attributes = member.externalAttributes();
    if (command == Command::Delete) {
      if (settings.selection.selects(member)) {
        deletedMember(writer, entry);
        continue;
      }
      writer.copyMember(entry);
      if (commentMode & kCommentUnchanged) keepWithComment(writer, entry);
      continue;
    }
    bool labelMember = (attributes & kAttrVolume) && label;
    FileRecord* file = labelMember ? label.get() : selection.findFound(member.name());
    if (!file) {
      writer.copyMember(entry);
      if (commentMode & kCommentUnchanged) keepWithComment(writer, entry);
      continue;
    }
    if (command == Command::Comment) {
      writer.copyMember(entry);
      keepWithComment(writer, entry);
      continue;
    }
    if (labelMember) {
      updateMember(writer, entry, *label, settings);
      label.reset();
    } else if (attributes & kAttrDirectory) {
      // Written again as a new member, after the members kept.
      continue;
    } else {
      updateMember(writer, entry, *file, settings);
      file->processed = 1;
    }
    if (commentMode & kCommentUpdated) askMemberComment(writer);
  }
}

void addNewFiles(ArchiveWriter& writer, FileSpecList& selection, std::unique_ptr<FileRecord>& label,
                 const UpdateSettings& settings) {
  bool ask = (settings.commentMode & kCommentAdded) != 0;
  for (FileRecord* file = selection.found(); file; file = file->next) {
    if (file->processed) continue;
    if (addNewFile(writer, *file, settings) && ask) askMemberComment(writer);
    file->processed = 1;
  }
  if (label && addNewFile(writer, *label, settings) && ask) askMemberComment(writer);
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

bool compressMember(ArchiveWriter& writer, CentralRecord record, FileRecord& file,
                    std::span<const uint8_t> localExtra, const UpdateSettings& settings) {
  bool spanning = writer.settings().span;
  bool preview = writer.settings().preview;
  bool encrypted = settings.encrypt;
  const std::string* password = encrypted ? &settings.password : nullptr;
  uint16_t flags = record.flags() & kFlagUtf8Name;
  record.setFlags(flags);
  record.setVersionMadeBy(kVersionMadeBy);
  if (writeSpecialEntry(record, file)) {
    if (spanning) writer.writeLocalHeader(record, localExtra, true);
    return true;
  }
  if (!writer.openInput(file.path)) {
    warning(Warning::CantOpenFile, file.path.c_str(), true);
    return false;
  }
  if (spanning) {
    if (!writer.openScratch()) return failMember(writer);
    writer.useScratch(true);
  }
  if (encrypted && !spanning && !preview) {
    uint8_t placeholder[kEncryptionHeaderSize] = {};
    writer.writeFilling(placeholder, kEncryptionHeaderSize);
  }
  uint32_t start = writer.tell();

  std::optional<CompressionResult> attempt = tryCompression(writer, record, &flags, settings);
  if (writer.inputFailed()) return failMember(writer);
  if (spanning) writer.useScratch(false);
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
    if (!spanning) writer.seekOutput(start, 0);
    if (preview) writer.previewBytes -= data.compressedSize;
    if (spanning) {
      if (encrypted) flags |= kFlagEncrypted;
      record.setFlags(flags);
      record.setDateTime(file.dosDateTime);
      if (encrypted) record.setVersionNeeded(kVersionNeededCompressed);
      writeStoredSpanningHeader(writer, record, localExtra, password, &keys);
    }
    data = writer.storeInput(spanning, spanning && encrypted ? &keys : nullptr);
    if (writer.inputFailed()) return failMember(writer);
    writer.truncateOutput();
    writeText(texts::kStoredNote);
  }

  if (encrypted) {
    flags |= kFlagEncrypted;
    record.setVersionNeeded(std::max(record.versionNeeded(), uint16_t{kVersionNeededCompressed}));
    if (!spanning) {
      writeText(texts::kEncryptingNote);
      if (!preview) encryptInPlace(writer, settings.password, start, data);
    }
  }

  record.setFlags(flags);
  record.setDateTime(file.dosDateTime);
  record.setCrc(data.crc);
  record.setUncompressedSize(data.uncompressedSize);
  bool spannedStore = spanning && stored;
  record.setCompressedSize(spannedStore ? data.uncompressedSize + (encrypted ? kEncryptionHeaderSize : 0)
                                        : data.compressedSize);
  record.setInternalAttributes(isTextFile(file.path) ? kInternalText : 0);
  record.setExternalAttributes(file.attributes);

  if (spanning && !stored) {
    uint32_t dataBytes = data.compressedSize;
    if (encrypted) record.setCompressedSize(dataBytes + kEncryptionHeaderSize);
    copyScratchToArchive(writer, record, localExtra, password, dataBytes);
  }
  writer.closeScratch();
  writer.closeInput();
  return true;
}

bool addNewFile(ArchiveWriter& writer, FileRecord& file, const UpdateSettings& settings) {
  writeText(texts::kAddingLabel);
  printPaddedName(file.archiveName);
  Extras extras = extrasFor(file, settings, writer.archive().sealing());
  CentralRecord record = startRecord(writer, extras, nullptr, {});
  if (!writeMember(writer, record, file, extras, settings)) {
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

bool updateMember(ArchiveWriter& writer, CentralEntry entry, FileRecord& file, const UpdateSettings& settings) {
  writeText(texts::kUpdatingLabel);
  printPaddedName(file.archiveName);
  ConstCentralRecord old(entry);
  std::string comment(old.comment());
  Extras extras = extrasFor(file, settings, writer.archive().sealing());
  CentralRecord record = startRecord(writer, extras, entry, comment);
  if (!writeMember(writer, record, file, extras, settings)) {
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

  walkMembers(writer, archive, selection, label, settings);
  if (writesFiles(command)) addNewFiles(writer, selection, label, settings);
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
