// Opening the archives a name stands for, loading their central directory,
// and reading members' local headers and data. Every failure here ends the
// run: a missing or unopenable archive with its numbered error, a damaged
// one through damaged(), so the commands above only ever see a whole
// directory and whole headers.
#include <string>
#include <vector>

#include "console/errors.h"
#include "console/output.h"
#include "zip/archive_writer.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// Printed before the archive comment, after the command header.
constexpr std::string_view kArchiveCommentLabel = " Note: ";
static_assert(kArchiveCommentLabel.size() == 7, "the comment label keeps its length");

size_t fileNamePosition(std::string_view path) {
  size_t cut = path.find_last_of("/:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

ZipArchive::~ZipArchive() { release(); }

bool ZipArchive::openArchive() {
  // After a spanned set the disk in the drive is no longer the one the
  // search began on.
  if ((!name_.empty() && settings_.forWriting) || spanned_) return false;
  fileSize_ = 0;
  FileInfo found;
  if (findNextArchive(&found)) {
    openFound(found);
    return true;
  }
  if (!name_.empty()) return false;
  if (settings_.mustExist) fatalError(Fatal::CantFindZip, givenName_.c_str());
  prepareNewArchive();
  return true;
}

bool ZipArchive::findNextArchive(FileInfo* found) {
  if (searchEnded_) return false;
  if (!search_) {
    search_ = findFirst(givenName_, found);
    searchEnded_ = search_ == nullptr;
    return !searchEnded_;
  }
  if (findNext(search_, found) == 0) return true;
  findClose(search_);
  search_ = nullptr;
  searchEnded_ = true;
  return false;
}

void ZipArchive::openFound(const FileInfo& found) {
  name_ = siblingPath(givenName_, found.name, &fileNamePart_);
  fullPathName(&fullPath_, name_);
  bool forWriting = settings_.forWriting;
  archiveStream_ = std::make_unique<FileStream>(name_, forWriting ? Access::ReadWrite : Access::Read, Share::Read,
                                                Disposition::OpenExisting);
  if (!archiveStream_->isOpen()) {
    archiveStream_.reset();
    bool writeDenied = forWriting && fileAccessible(name_, 0) == 0 && fileAccessible(name_, 2) != 0;
    fatalError(writeDenied ? Fatal::CantOpenForWrite : Fatal::CantOpenZip, name_.c_str());
  }
  readAhead_.drop();
  isNew_ = false;
  newArchiveSpans_.reset();
  fileSize_ = archiveStream_->seek(0, 2);
  for (size_t i = 0; i < openedTimes_.size(); ++i) openedTimes_[i] = archiveStream_->info().fileTimes[i];
  archiveStream_->seek(0, 0);
  driveType_ = qarvo::driveType(fullPath_);
}

// A new archive on a removable drive spans disks by itself, except a
// self-extractor whose stub cannot read a spanned set.
void ZipArchive::prepareNewArchive() {
  name_ = givenName_;
  fileNamePart_ = fileNamePosition(name_);
  isNew_ = true;
  fullPathName(&fullPath_, name_);
  driveType_ = qarvo::driveType(fullPath_);
  newArchiveSpans_.reset();
  if (settings_.stubCannotSpan)
    newArchiveSpans_ = false;
  else if (driveType_ == 2)
    newArchiveSpans_ = true;
}

void ZipArchive::readEndRecord() {
  memberIndex_.clear();
  if (isNew_) {
    directory_.makeEmpty();
    return;
  }
  uint32_t limit = settings_.compat204 ? kMemberLimitCompat204 : kMemberLimit;
  if (fileSize_ >= kEndRecordSize) takeSpannedSet();
  if (spanned_) {
    loadSpannedDirectory(limit);
    return;
  }
  std::optional<Internal> damage = directory_.load(archiveStream(), fileSize_, limit);
  if (damage) damaged(*damage, damage == Internal::TooManyFiles ? fullPath_ : name_);
}

void ZipArchive::closeArchive() {
  memberIndex_.clear();
  directory_.clear();
  localExtra_.clear();
  localExtraLength_ = 0;
  readAhead_.drop();
  archiveStream_.reset();
}

void ZipArchive::release() {
  discardUnfinishedUpdate();
  if (search_) findClose(search_);
  search_ = nullptr;
  closeArchive();
}

CentralEntry ZipArchive::findMember(std::string_view name) {
  if (!memberIndex_.built()) memberIndex_.build(directory_.directoryOrder());
  return memberIndex_.find(name);
}

uint32_t ZipArchive::locateLocalHeader(CentralEntry entry) {
  localExtra_.clear();
  localExtraLength_ = 0;
  ConstCentralRecord central(entry);
  if (spanned_ && central.diskNumberStart() != currentDisk_) askForDisk(central.diskNumberStart());
  uint8_t fixed[kLocalHeaderSize];
  readAhead_.seek(*archiveStream_, central.localHeaderOffset());
  readExactly(fixed, kLocalHeaderSize);
  auto local = ConstLocalHeader::parse(std::span<const uint8_t>(fixed));
  bool agrees = local && ((local->flags() & kFlagDataDescriptor) || local->crc() == central.crc());
  if (!agrees) damaged(Internal::LocalHeaderCorrupt, std::string(central.name()));

  // The name is read past rather than sought over: on a spanned set the
  // header may go on on the next disk.
  std::vector<uint8_t> name(local->nameLength());
  readExactly(name.data(), local->nameLength());
  uint64_t dataStart = uint64_t{central.localHeaderOffset()} + kLocalHeaderSize + local->nameLength() +
                       local->extraLength();
  if (local->extraLength() != 0) {
    localExtra_.assign(local->extraLength() + 1u, 0);
    readExactly(localExtra_.data(), local->extraLength());
    localExtraLength_ = local->extraLength();
  }
  return static_cast<uint32_t>(dataStart);
}

uint32_t ZipArchive::readArchive(void* buffer, uint32_t count) {
  uint32_t got = 0;
  if (readAhead_.read(*archiveStream_, buffer, count, &got) != 0) damaged(Internal::ReadError, name_);
  if (!spanned_ || got == count || currentDisk_ >= lastDisk_) return got;
  askForDisk(currentDisk_ + 1);
  uint32_t more = 0;
  if (readAhead_.read(*archiveStream_, static_cast<uint8_t*>(buffer) + got, count - got, &more) != 0)
    damaged(Internal::ReadError, name_);
  return got + more;
}

void ZipArchive::readExactly(void* buffer, uint32_t count) {
  if (readArchive(buffer, count) != count) damaged(Internal::PrematureEnd, name_);
}

void ZipArchive::damaged(Internal damage, const std::string& argument) {
  // One disk of a set is no archive to rebuild.
  if (damageHandler_ && !spanned_) damageHandler_(*this, damage);
  internalError(damage, argument.c_str());
}

std::string_view ZipArchive::headerName() const { return settings_.namesSelfExtractor ? sfxName_ : name_; }

void ZipArchive::printArchiveName() const { printVisible(headerName()); }

void ZipArchive::printArchiveComment() const {
  if (directory_.loaded() && endRecord().commentLength() != 0) {
    writeText(kArchiveCommentLabel);
    printComment(endRecord().comment());
  }
  endLine();
}

}  // namespace qarvo
