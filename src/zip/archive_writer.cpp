// The archive update writer: output creation, the write path, copying of
// unchanged members, the central directory and end record, and the finish
// that either puts the new archive in place or throws it away.
#include "zip/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/date_text.h"
#include "console/errors.h"
#include "console/output.h"
#include "zip/crc32.h"
#include "zip/crypt.h"
#include "zip/member_compressor.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// The writer of the update in progress, for the error cleanup. A repair
// offered in the middle of an update (a member's header found damaged
// while it is copied) writes with a writer of its own; each writer keeps
// the one it interrupted, and the cleanup discards them all.
ArchiveWriter* activeWriter = nullptr;

bool isOemHostByte(int host) { return host == 0 || host == 6 || host == 11 || host == 14; }

void printArchiveDateLine(std::string_view text) {
  endLine();
  printOptionLine(text);
}

// An archive reached through a symbolic link is written where the link
// leads, and the link stays.
WriterSettings withResolvedTarget(WriterSettings settings) {
  settings.target = linkTarget(settings.target);
  return settings;
}

}  // namespace

// ---- PendingCentralList ------------------------------------------------------

std::unique_ptr<uint8_t[]> PendingCentralList::allocate(size_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]());
}

uint8_t* PendingCentralList::add(size_t variableLength) {
  auto node = allocate(kCentralHeaderSize + variableLength + 1);
  if (!node) return nullptr;
  nodes_.push_back(std::move(node));
  return nodes_.back().get();
}

void PendingCentralList::dropLast() {
  if (!nodes_.empty()) nodes_.pop_back();
}

bool PendingCentralList::replaceLast(std::span<const uint8_t> image) {
  if (nodes_.empty()) return false;
  auto node = allocate(image.size() + 1);
  if (!node) return false;
  std::memcpy(node.get(), image.data(), image.size());
  nodes_.back() = std::move(node);
  return true;
}

// ---- Names ---------------------------------------------------------------------

std::string storedMemberName(ConstCentralRecord record) {
  bool utf8 = (record.flags() & kFlagUtf8Name) != 0;
  if (utf8 || !isOemHostByte(hostSystem(record.versionMadeBy()))) return std::string(record.name());
  bool needsUtf8 = false;
  std::string stored = nameToArchive(record.name(), &needsUtf8);
  // A name read from code page 437 always fits it again.
  return needsUtf8 ? std::string(record.name()) : stored;
}

void discardUnfinishedUpdate() {
  while (activeWriter) activeWriter->release();
}

// ---- Construction and release ---------------------------------------------------

ArchiveWriter::ArchiveWriter(ZipArchive& archive, const WriterSettings& settings)
    : archive_(archive), settings_(withResolvedTarget(settings)) {
  source_.writer = this;
  sink_.writer = this;
  interruptedWriter_ = activeWriter;
  activeWriter = this;
  if (settings_.direct)
    outputPath_ = settings_.target;
  else
    makeTemporaryOutput();
  labelFirstDisk();
  createOutput();
  buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
  if (!buffer_) fatalError(Fatal::NoMemoryToCreateZip, settings_.target.c_str());
}

// The temporary file goes where the user asked, or else beside the target,
// so that the finished archive takes the target's place in one rename.
// Where the target's own folder takes no file, an archive that is not there
// yet cannot be made at all; one that is there can still be copied over.
void ArchiveWriter::makeTemporaryOutput() {
  const std::string& target = settings_.target;
  bool besideTarget = settings_.tempDir.empty();
  std::string where = besideTarget ? siblingPath(target, "") : settings_.tempDir;
  bool inCurrentDirectory = false;
  if (makeTempName(where, &outputPath_, &inCurrentDirectory) != 0) {
    outputPath_.clear();
    fatalError(Fatal::CantCreateZip, ((where.empty() ? std::string(".") : where) + "/QVZ????.TMP").c_str());
  }
  if (inCurrentDirectory && besideTarget && fileAccessible(target, 0) != 0) {
    deleteFile(outputPath_);
    outputPath_.clear();
    fatalError(Fatal::CantCreateZip, target.c_str());
  }
  if (inCurrentDirectory) warning(Warning::TemporaryInCurrentDirectory, nullptr, true);
}

void ArchiveWriter::createOutput() {
  archiveOutput_ = std::make_unique<FileStream>(outputPath_, Access::ReadWrite, Share::Read,
                                                Disposition::CreateAlways);
  if (!archiveOutput_->isOpen()) {
    // Nothing was made under the target's name, and a file that stood
    // there is not ours to remove; only a temporary file goes.
    if (settings_.direct) outputPath_.clear();
    fatalError(Fatal::CantCreateZip, settings_.target.c_str());
  }
  output_ = archiveOutput_.get();
}

ArchiveWriter::~ArchiveWriter() { release(); }

void ArchiveWriter::release() {
  if (activeWriter == this) activeWriter = interruptedWriter_;
  if (released_) return;
  released_ = true;
  closeInput();
  closeScratch();
  // Between the disks of a spanned write the full ones are complete as they
  // are, and nothing is written yet on the disk in the drive: there is
  // nothing to finish or discard.
  if (incomplete_) {
    closeOutput();
    if (!outputPath_.empty()) deleteFile(outputPath_);
  } else if (!betweenDisks_) {
    if (!settings_.preview) {
      applyArchiveDate();
      // On the disk before it takes the archive's name, so that a power
      // loss cannot leave the name on a file whose data never arrived.
      syncFile(archiveOutput_->handle());
    }
    closeOutput();
    replaceArchive();
  }
  buffer_.reset();
  pending_.clear();
}

void ArchiveWriter::closeOutput() {
  if (archiveOutput_) archiveOutput_->close();
}

// The finished output takes the target's place in one rename, so the name
// holds the old archive or the new one and never anything between. A
// temporary folder on another file system cannot be renamed from: the
// archive is then copied beside the target first and renamed from there.
// When that fails too, the temporary file is the one copy of the new
// archive and is named.
void ArchiveWriter::replaceArchive() {
  if (settings_.preview) {
    deleteFile(outputPath_);
    return;
  }
  if (settings_.direct) {
    if (outputIsProgram) makeExecutable(outputPath_);
    return;
  }
  const std::string& target = settings_.target;
  adoptFileMode(outputPath_, target);
  if (outputIsProgram) makeExecutable(outputPath_);
  if (renameFile(outputPath_, target) == 0) return;
  std::string copy;
  bool inCurrentDirectory = false;
  bool made = makeTempName(siblingPath(target, ""), &copy, &inCurrentDirectory) == 0;
  bool placed = made && !inCurrentDirectory && copyFile(outputPath_, copy, false) == 0 &&
                adoptFileMode(copy, target) == 0 && (!outputIsProgram || makeExecutable(copy) == 0) &&
                renameFile(copy, target) == 0;
  if (placed) {
    deleteFile(outputPath_);
    return;
  }
  if (made) deleteFile(copy);
  fatalError(Fatal::RenamingTemporaryZip, outputPath_.c_str());
}

void ArchiveWriter::applyArchiveDate() {
  ZipDateMode mode = settings_.zipDateMode;
  if (mode == ZipDateMode::Retain && !archive_.isNew()) {
    const auto& times = archive_.openedTimes();
    setFileTimes(archiveOutput_->handle(), outputPath_, nullptr, nullptr, nullptr, times.data(), 7);
    printArchiveDateLine(" .ZIP file date retained.");
  } else if ((mode == ZipDateMode::Oldest || mode == ZipDateMode::Newest) && archiveDate_ != 0) {
    setFileTimes(archiveOutput_->handle(), outputPath_, &archiveDate_, &archiveDate_, &archiveDate_, nullptr, 0);
    std::string text = mode == ZipDateMode::Oldest ? " .ZIP file set to oldest file's date: "
                                                   : " .ZIP file set to newest file's date: ";
    printArchiveDateLine(text + dateText(archiveDate_));
  }
}

// ---- Writing -----------------------------------------------------------------------

void ArchiveWriter::ensureRoom(uint64_t count) const {
  if (uint64_t{output_->position()} + count <= kArchiveLimit) return;
  fatalError(Fatal::DiskFull, (settings_.target + " - a ZIP archive cannot pass 4 GB").c_str());
}

// A short write moves on to the next disk only when spanning writes the
// archive itself; anywhere else (a temporary file, the scratch file of a
// member) the disk is simply full.
uint32_t ArchiveWriter::spanWrite(const void* bytes, uint32_t count, bool spanning, bool fill, bool endRecord) {
  ensureRoom(count);
  uint32_t written = 0;
  uint32_t start = output_->position();
  lastWriteDisk_ = diskNumber;
  lastWriteOffset_ = start;
  if (settings_.preview) {
    // The stream only moves its position; nothing reaches the disk.
    output_->write(bytes, count, &written);
    previewBytes += count;
    memberBytes_ += count;
    return count;
  }
  bool toArchive = output_ == archiveOutput_.get();
  int failed = output_->write(bytes, count, &written);
  if (toArchive) bytesOnDisk += written;
  if (written != count && spanning && toArchive && settings_.direct)
    continueOnNextDisk(static_cast<const uint8_t*>(bytes), count, start, written, fill, endRecord);
  else if (failed || written != count)
    fatalError(Fatal::DiskFull, output_->path().c_str());
  memberBytes_ += count;
  return count;
}

// Both forms write the same bytes in one piece (one system call per
// header); they differ only in whether the write may cross to the next disk.
void ArchiveWriter::writeLocalHeader(CentralRecord view, std::span<const uint8_t> extra, bool buffered) {
  // A view made before the record's lengths were set would cut its name.
  ConstCentralRecord record(view.data());
  std::vector<uint8_t> header = buildLocalHeader(record, extra);
  spanWrite(header.data(), static_cast<uint32_t>(header.size()), buffered, false, false);
  if (!buffered) return;
  view.setDiskNumberStart(lastWriteDisk_);
  view.setLocalHeaderOffset(lastWriteOffset_);
}

uint32_t ArchiveWriter::seekOutput(int64_t position, int origin) {
  if (origin == 0 && position == output_->position()) return output_->position();
  return output_->seek(position, origin);
}

void ArchiveWriter::truncateOutput() {
  if (!settings_.preview) output_->truncate();
}

void ArchiveWriter::outputFull() const { fatalError(Fatal::DiskFull, output_->path().c_str()); }

void ArchiveWriter::writeReadyMember(CentralRecord view, std::span<const uint8_t> localExtra, MemberBytes& data,
                                     const EncryptionHeader* header, CryptKeys* keys) {
  std::vector<uint8_t> head = buildLocalHeader(ConstCentralRecord(view.data()), localExtra);
  if (header) head.insert(head.end(), header->begin(), header->end());
  std::vector<uint8_t>& memory = data.memory();
  if (data.scratch() == kInvalidHandle) {
    // Counting only (preview), the size stands for bytes that were never kept.
    if (keys) keys->encryptBuffer(memory.data(), memory.size());
    auto size = static_cast<uint32_t>(data.size());
    if (!data.countOnly() && head.size() + size <= kBufferSize) {
      std::memcpy(buffer_.get(), head.data(), head.size());
      // An empty member has no memory to copy from (its data() may be null).
      if (size != 0) std::memcpy(buffer_.get() + head.size(), memory.data(), size);
      writeFilling(buffer_.get(), static_cast<uint32_t>(head.size()) + size);
      return;
    }
    write(head.data(), static_cast<uint32_t>(head.size()), false);
    writeFilling(memory.data(), size);
    return;
  }
  write(head.data(), static_cast<uint32_t>(head.size()), false);
  copyScratch(data, keys);
}

// A member held in a scratch file comes back in buffer-sized pieces. The
// file is ours and was just written: a read that fails there means the
// disk lost what it took, which ends the run like a full disk.
void ArchiveWriter::copyScratch(MemberBytes& data, CryptKeys* keys) {
  FileHandle scratch = data.scratch();
  uint64_t remaining = data.size();
  if (seekFile(scratch, 0, nullptr, 0) != 0) outputFull();
  while (remaining > 0) {
    uint32_t got = 0;
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(remaining, kBufferSize));
    if (readFile(scratch, buffer_.get(), want, &got) != 0 || got == 0) outputFull();
    if (keys) keys->encryptBuffer(buffer_.get(), got);
    writeFilling(buffer_.get(), got);
    remaining -= got;
  }
}

CentralRecord ArchiveWriter::addPendingRecord(size_t variableLength) {
  uint8_t* image = pending_.add(variableLength);
  if (!image) fatalError(Fatal::NoMemoryForCentralHeader, nullptr);
  return CentralRecord(image);
}

// ---- Copying from the old archive --------------------------------------------------

void ArchiveWriter::copyMember(CentralEntry entry) {
  ConstCentralRecord old(entry);
  archive_.locateLocalHeader(entry);
  std::span<const uint8_t> localExtra = archive_.localExtra();

  std::string name = storedMemberName(old);
  std::vector<uint8_t> image = rebuildCentralRecord(old, name, old.extra(), old.comment());
  CentralRecord record = addPendingRecord(image.size() - kCentralHeaderSize);
  std::memcpy(record.data(), image.data(), image.size());
  record.setDiskNumberStart(diskNumber);
  record.setLocalHeaderOffset(tell());
  record.setExtraLength(static_cast<uint16_t>(localExtra.size()));
  writeLocalHeader(record, localExtra, false);

  uint32_t remaining = old.compressedSize();
  while (remaining > 0) {
    uint32_t got = archive_.readArchive(buffer_.get(), std::min(remaining, kBufferSize));
    if (got == 0) break;
    writeFilling(buffer_.get(), got);
    remaining -= got;
  }
  if (remaining == 0 && (old.flags() & kFlagDataDescriptor)) copyDataDescriptor(old.crc());
  record.setExtraLength(old.extraLength());
  archive_.carryMember(old);
  ++writtenCount;
}

// A member written with flag bit 3 keeps the bit (an encrypted one checks
// its password against its time field because of it), so it keeps its
// data descriptor too: readers that see the bit look for the descriptor,
// and one missing makes them take the next header for part of the member.
// The descriptor is recognised by the member's CRC, behind its optional
// signature.
void ArchiveWriter::copyDataDescriptor(uint32_t crc) {
  uint8_t descriptor[16];
  uint32_t got = archive_.readArchive(descriptor, sizeof descriptor);
  uint32_t length = 0;
  if (got >= 16 && load32(descriptor) == kSpanSignature && load32(descriptor + 4) == crc)
    length = 16;
  else if (got >= 12 && load32(descriptor) == crc)
    length = 12;
  if (length != 0) writeFilling(descriptor, length);
}

void ArchiveWriter::copyLeadingBytes(uint32_t end) {
  if (end == 0 || !archive_.archiveOpen()) return;
  // The stream is taken afresh for each move: readArchive reads ahead of it.
  uint32_t saved = archive_.archiveStream().position();
  archive_.archiveStream().seek(0, 0);
  uint32_t remaining = end;
  while (remaining > 0) {
    uint32_t got = archive_.readArchive(buffer_.get(), std::min<uint32_t>(remaining, 65536));
    if (got == 0) break;
    write(buffer_.get(), got, false);
    remaining -= got;
  }
  archive_.archiveStream().seek(saved, 0);
}

// ---- The end of the archive ---------------------------------------------------------

void ArchiveWriter::finishArchive(std::vector<uint8_t>& endRecord) {
  uint32_t centralStart = tell();
  uint16_t centralDisk = diskNumber;
  uint32_t centralSize = 0;
  bool spanning = settings_.span;
  bool sealing = archive_.sealing();
  // Outside spanning and sealing the records go out gathered in the
  // buffer, many to a write.
  bool gathering = !spanning && !sealing;
  uint32_t gathered = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    CentralRecord record(pending_[i]);
    record.setSignature();
    auto size = static_cast<uint32_t>(record.size());
    if (gathering) {
      if (gathered + size > kBufferSize) {
        write(buffer_.get(), gathered, false);
        gathered = 0;
      }
      std::memcpy(buffer_.get() + gathered, record.data(), size);
      gathered += size;
    } else if (sealing) {
      size = archive_.writeSealedCentral(record, *this);
    } else {
      write(record.data(), size, spanning);
    }
    if (i == 0 && spanning) {
      // The first record may have gone whole to the next disk.
      centralStart = lastWriteOffset_;
      centralDisk = lastWriteDisk_;
    }
    centralSize += size;
    ++entriesOnDisk;
  }
  pending_.clear();
  if (gathered > 0) write(buffer_.get(), gathered, false);

  EndRecord end(endRecord.data());
  end.setDiskNumber(diskNumber);
  end.setCentralDisk(centralDisk);
  end.setEntriesOnDisk(static_cast<uint16_t>(entriesOnDisk));
  end.setTotalEntries(static_cast<uint16_t>(writtenCount));
  end.setCentralSize(centralSize);
  end.setCentralOffset(centralStart);
  writeEnd(endRecord.data(), static_cast<uint32_t>(end.size()), spanning);

  // A member that failed after its header was written left bytes behind
  // that the end of the archive need not have covered.
  truncateOutput();
  if (spanning && !stubIsExecutable && diskNumber == 0 && !settings_.preview) {
    uint8_t marker[4];
    store32(marker, kSingleDiskMarker);
    seekOutput(spanSignaturePosition, 0);
    write(marker, sizeof marker, false);
  }
  incomplete_ = false;
}

// Directory and volume-label entries carry no date of their own that says
// anything about the archive's contents, so they never decide it; a first
// record without a time gives way to the next one for OLDEST.
void ArchiveWriter::computeArchiveDate(ZipDateMode zipDateMode) {
  if (pending_.empty()) return;
  bool newest = zipDateMode == ZipDateMode::Newest;
  DosDateTime chosen = ConstCentralRecord(pending_[0]).dateTime();
  for (size_t i = 1; i < pending_.size(); ++i) {
    ConstCentralRecord record(pending_[i]);
    uint32_t attributes = record.externalAttributes();
    if (attributes == kAttrVolume || attributes == kAttrDirectory) continue;
    DosDateTime value = record.dateTime();
    if (newest ? value > chosen : (value < chosen || chosen == 0)) chosen = value;
  }
  archiveDate_ = chosen;
}

// ---- Input -------------------------------------------------------------------------

bool ArchiveWriter::openInput(const std::string& path) {
  input_ = std::make_unique<FileStream>(path, Access::Read, Share::Read, Disposition::OpenExisting);
  inputBytes_ = 0;
  inputFailed_ = false;
  if (input_->isOpen()) return true;
  input_.reset();
  return false;
}

void ArchiveWriter::closeInput() { input_.reset(); }

int64_t ArchiveWriter::readInput(uint8_t* buffer, uint32_t count) {
  uint32_t got = 0;
  if (!input_ || input_->read(buffer, count, &got) != 0) {
    inputFailed_ = true;
    return -1;
  }
  crc_ = crc32Update(buffer, got, crc_);
  inputText_.add(buffer, got);
  archive_.addDataBytes(buffer, got);
  inputBytes_ += got;
  return got;
}

// ---- Passes over the input ------------------------------------------------------------

void ArchiveWriter::startPass() {
  if (input_) input_->rewind();
  inputBytes_ = 0;
  inputFailed_ = false;
  inputText_ = TextProbe();
  crc_ = 0xFFFFFFFFu;
  memberBytes_ = 0;
  // A member may be read more than once (compressed, then stored): its
  // fingerprint, like its CRC, is that of the last complete pass.
  archive_.beginMember(nullptr, false);
}

CompressionResult ArchiveWriter::passResult(int ratio) const {
  return {~crc_, memberBytes_, static_cast<uint32_t>(inputBytes_), ratio};
}

CompressionResult ArchiveWriter::checksumInput() {
  startPass();
  while (readInput(buffer_.get(), kBufferSize) > 0) continue;
  return passResult(0);
}

CompressionResult ArchiveWriter::deflateInput(const DeflateSettings& settings) {
  startPass();
  int ratio = deflater_.encode(source_, sink_, settings);
  return passResult(ratio);
}

CompressionResult ArchiveWriter::dclImplodeInput(const DclSettings& settings, int* error) {
  startPass();
  *error = dclImplode(source_, sink_, settings);
  return passResult(0);
}

CompressionResult ArchiveWriter::storeInput(bool spanning, CryptKeys* keys) {
  // A stored member's size is known before its first byte: one that would
  // carry the archive past its limit is refused before any of it is written.
  ensureRoom(inputSize());
  startPass();
  for (;;) {
    int64_t got = readInput(buffer_.get(), kBufferSize);
    if (got <= 0) break;
    auto count = static_cast<uint32_t>(got);
    if (keys) keys->encryptBuffer(buffer_.get(), count);
    if (spanning)
      spanWrite(buffer_.get(), count, true, true, false);
    else
      writeFilling(buffer_.get(), count);
  }
  return passResult(0);
}

size_t ArchiveWriter::Source::read(uint8_t* buffer, size_t count) {
  int64_t got = writer->readInput(buffer, static_cast<uint32_t>(std::min<size_t>(count, 0x40000000)));
  return got < 0 ? 0 : static_cast<size_t>(got);
}

bool ArchiveWriter::Sink::write(const uint8_t* data, size_t count) {
  writer->writeFilling(data, static_cast<uint32_t>(count));
  return true;
}

// ---- Spanning ------------------------------------------------------------------------

bool ArchiveWriter::openScratch() {
  std::string path;
  bool inCurrentDirectory = false;
  if (makeTempName(settings_.tempDir, &path, &inCurrentDirectory) != 0) return false;
  scratch_ = std::make_unique<FileStream>(path, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  if (scratch_->isOpen()) return true;
  deleteFile(path);
  scratch_.reset();
  return false;
}

void ArchiveWriter::useScratch(bool on) { output_ = on && scratch_ ? scratch_.get() : archiveOutput_.get(); }

void ArchiveWriter::closeScratch() {
  if (!scratch_) return;
  output_ = archiveOutput_.get();
  std::string path = scratch_->path();
  scratch_.reset();
  deleteFile(path);
}

// Stands where the spanning signature or the single-disk marker will go.
void ArchiveWriter::writeSpanPlaceholder() {
  if (stubIsExecutable) {
    spanSignaturePosition = 32;
    return;
  }
  spanSignaturePosition = tell();
  uint8_t placeholder[4];
  store32(placeholder, kSpanPlaceholder);
  writeFilling(placeholder, sizeof placeholder);
}

}  // namespace qarvo
