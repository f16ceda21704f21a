// ArchiveRepair: one rebuild of a damaged archive, from the question for
// the new name to "Recovered %d files.". The steps run in order and each is
// skipped once the repair is aborted:
//   the output name (and whether an existing file may be replaced),
//   the scan of every byte for header signatures,
//   the records made from them, merged by offset and de-duplicated,
//   the new archive: for each member that checks out, a fresh local header
//   and its data copied unchanged, then a fresh central directory and end
//   record.
// A member that fails its check is named in a warning and left out.
// Members written with a data descriptor keep flag bit 3 (an encrypted one
// checks its password against its time field because of it) and are
// written with their true sizes and CRC-32 in both headers and a
// descriptor, with its signature, after their data.
//
// A signature can also lie inside a member's data (an archive stored in the
// archive, or chance bytes). Such a header at an offset that an intact
// member's data covers is no member of this archive and is passed over.
//
// Reads of the damaged archive go through the archive, so a read error is
// its internal error; while the repair runs, the offer that such an error
// would make is refused and the repair aborted, and the error ends the run
// (the unfinished output goes with it).
#include "repair/repair.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "codec/inflate.h"
#include "console/console_io.h"
#include "console/errors.h"
#include "console/fixed_text.h"
#include "console/output.h"
#include "platform/ordered_work.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "repair/repair_records.h"
#include "zip/archive_writer.h"
#include "zip/central_directory.h"

namespace qarvo {
namespace {

QARVO_FIXED_TEXT(kFixHeading, 29, " Rebuilding a damaged archive");
QARVO_FIXED_TEXT(kFixScanning, 29, " Looking for the members of: ");
QARVO_FIXED_TEXT(kFixMerging, 27, " Merging the records found,");
QARVO_FIXED_TEXT(kFixWriting, 29, " writing the rebuilt archive ");
QARVO_FIXED_TEXT(kFixNothingFound, 63, " Nothing was found to recover; no new archive has been written.");
QARVO_FIXED_TEXT(kFixSavedAs, 36, " The repaired archive was saved as: ");

constexpr char kOutputPrompt[] = "Enter a new .ZIP file name (qvfixed): ";
constexpr char kDefaultOutput[] = "qvfixed.zip";
constexpr char kOfferQuestion[] = "Errors were found in .ZIP file, attempt to fix";
// The scan reads the archive in blocks of this size (and 4 bytes more).
constexpr size_t kScanBufferSize = 65536 + 4;
// Members checked ahead of the writing at most.
constexpr size_t kChecksAhead = 64;


class ArchiveRepair;
// The repair at work, if any; an internal error during it aborts it.
ArchiveRepair* runningRepair = nullptr;

// The damaged archive as a Stream, read through the archive object.
class ArchiveBytes : public Stream {
 public:
  explicit ArchiveBytes(ZipArchive& archive) : archive_(archive) {}
  int read(void* buffer, uint32_t count, uint32_t* got) override {
    *got = archive_.readArchive(buffer, count);
    return 0;
  }
  uint32_t seek(int64_t offset, int origin) override { return archive_.archiveStream().seek(offset, origin); }
  uint32_t size() const override { return archive_.fileSize(); }

 private:
  ZipArchive& archive_;
};

std::string resolvedPath(const std::string& path) {
  std::string full;
  fullPathName(&full, linkTarget(path));
  return full;
}

bool endsWithSlash(std::string_view name) { return !name.empty() && name.back() == '/'; }

class ArchiveRepair {
 public:
  ArchiveRepair(ZipArchive& archive, const RepairSettings& settings)
      : archive_(archive), settings_(settings), bytes_(archive) {
    runningRepair = this;
  }
  ~ArchiveRepair() { runningRepair = nullptr; }
  ArchiveRepair(const ArchiveRepair&) = delete;
  ArchiveRepair& operator=(const ArchiveRepair&) = delete;

  // The whole repair; true when a new archive was written.
  bool run();

  bool aborted = false;
  bool nothingRecovered = false;
  uint32_t recoveredCount = 0;
  std::string outputName;

 private:
  bool chooseOutputName();
  void refuseUnusableOutput(const std::string& name) const;
  void announce() const;
  void collectRecords();
  void writeArchive();
  void writeMember(ArchiveWriter& writer, const MemberCheck& check);
  void copyData(ArchiveWriter& writer, const MemberCheck& check);
  void reportLeftOut(const RepairRecord& record, MemberState state) const;

  ZipArchive& archive_;
  const RepairSettings& settings_;
  ArchiveBytes bytes_;
  std::vector<RepairRecord> records_;
};

bool ArchiveRepair::run() {
  if (!chooseOutputName()) aborted = true;
  if (!aborted) {
    announce();
    collectRecords();
    writeArchive();
    endLine();
    printFormat("Recovered %u files.", recoveredCount);
    endLine();
  }
  return !aborted;
}

// The name as typed (78 characters at most on the line the prompt shows,
// but a Linux path may be longer, so the line takes a whole path); an
// empty answer gives qvfixed.zip, and a name without an extension gets
// ".zip".
bool ArchiveRepair::chooseOutputName() {
  std::vector<char> line(pathLimit() + 1);
  consoleIo().readLine(kOutputPrompt, line.data(), line.size());
  std::string name = copyName(line.data());
  if (name.empty()) name = kDefaultOutput;
  size_t slash = name.rfind('/');
  if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".zip";
  refuseUnusableOutput(name);
  if (fileAccessible(name, 0) == 0) {
    endLine();
    std::string question("File ");
    question.append(name).append(" already exists.  Overwrite");
    if (consoleIo().askYesNo(question.c_str()) != 1) return false;
  }
  outputName = name;
  return true;
}

// E7 for an output that cannot be made: a folder, a place where no file
// can be created, or the damaged archive itself, which is never replaced.
void ArchiveRepair::refuseUnusableOutput(const std::string& name) const {
  std::string sibling = siblingPath(name, "");
  const std::string folder = sibling.empty() ? std::string(".") : sibling;
  bool usable = !isDirectory(name) && isDirectory(folder) && fileAccessible(folder, 2) == 0 &&
                resolvedPath(name) != resolvedPath(archive_.name());
  if (!usable) fatalError(Fatal::CantCreate, name.c_str());
}

void ArchiveRepair::announce() const {
  endLine();
  writeText(kFixHeading);
  endLine();
  endLine();
  writeText(kFixScanning);
  printVisible(archive_.name());
  endLine();
}

void ArchiveRepair::collectRecords() {
  std::unique_ptr<uint8_t[]> scanBuffer(new (std::nothrow) uint8_t[kScanBufferSize]);
  if (!scanBuffer) fatalError(Fatal::NoMemoryToFix, nullptr);
  SignatureOffsets offsets = scanSignatures(bytes_, {scanBuffer.get(), kScanBufferSize});
  size_t nameLimit = pathLimit();
  std::vector<RepairRecord> local = collectLocalRecords(bytes_, offsets.local, nameLimit);
  std::vector<RepairRecord> central = collectCentralRecords(bytes_, offsets.central, nameLimit);
  writeText(kFixMerging);
  records_ = mergeRecords(std::move(local), std::move(central));
  removeDuplicates(records_);
  writeText(kFixWriting);
  printVisible(outputName);
  endLine();
}

// How far a record's data reaches by what its header claims, for guessing
// which headers lie inside another member's data before that member has
// been checked.
uint64_t claimedEnd(const RepairRecord& record) {
  ConstCentralRecord fields = record.record();
  return uint64_t{record.offset()} + kLocalHeaderSize + fields.nameLength() + fields.extraLength() +
         fields.compressedSize();
}

// The members are checked on worker threads, each with its own handle on
// the damaged file, ahead of the writing, which takes their results in
// order. A header that lies inside the data an earlier header claims is
// most likely part of that member (an archive stored in the archive), so
// it is not checked ahead: it is checked here only if the member around it
// turns out not to be intact.
void ArchiveRepair::writeArchive() {
  WriterSettings writerSettings;
  writerSettings.target = outputName;
  writerSettings.tempDir = settings_.tempDir;
  std::unique_ptr<ArchiveWriter> writer;
  if (!records_.empty()) writer = std::make_unique<ArchiveWriter>(archive_, writerSettings);
  std::vector<bool> likelyInside(records_.size());
  uint64_t claimedUntil = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    likelyInside[i] = records_[i].offset() < claimedUntil;
    if (!likelyInside[i]) claimedUntil = std::max(claimedUntil, claimedEnd(records_[i]));
  }
  unsigned threads = records_.size() > 1 ? settings_.threads : 1;
  std::vector<std::unique_ptr<FileStream>> handles(threads);
  std::vector<Inflater> inflaters(threads);
  OrderedWork<std::optional<MemberCheck>> checks(
      records_.size(), threads, kChecksAhead, [&](size_t index, unsigned worker) -> std::optional<MemberCheck> {
        if (likelyInside[index]) return std::nullopt;
        if (!handles[worker])
          handles[worker] = std::make_unique<FileStream>(archive_.name(), Access::Read, Share::ReadWrite,
                                                         Disposition::OpenExisting);
        if (!handles[worker]->isOpen()) return std::nullopt;
        return checkMember(*handles[worker], archive_.fileSize(), records_[index], inflaters[worker]);
      });
  Inflater inflater;
  uint64_t coveredUntil = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    std::optional<MemberCheck> ahead = threads > 1 ? checks.take(i) : std::nullopt;
    const RepairRecord& record = records_[i];
    if (record.offset() < coveredUntil) continue;
    MemberCheck check = ahead ? *ahead : checkMember(bytes_, archive_.fileSize(), record, inflater);
    if (!check.keep()) {
      reportLeftOut(record, check.state);
      continue;
    }
    writeMember(*writer, check);
    coveredUntil = check.dataEnd();
  }
  if (recoveredCount == 0) {
    // The writer goes without its end record: the output is discarded.
    writeText(kFixNothingFound);
    endLine();
    nothingRecovered = true;
    aborted = true;
    return;
  }
  std::vector<uint8_t> endRecord = buildEndRecord({});
  writer->finishArchive(endRecord);
}

void ArchiveRepair::writeMember(ArchiveWriter& writer, const MemberCheck& check) {
  ConstCentralRecord from(check.image->data());
  std::vector<uint8_t> image = rebuildCentralRecord(from, from.name(), from.extra(), {});
  CentralRecord record = writer.addPendingRecord(image.size() - kCentralHeaderSize);
  std::memcpy(record.data(), image.data(), image.size());
  record.setVersionMadeBy(kVersionMadeBy);
  record.setDiskNumberStart(0);
  record.setCrc(check.crc);
  record.setCompressedSize(check.compressedSize);
  record.setUncompressedSize(check.uncompressedSize);
  record.setExternalAttributes(endsWithSlash(from.name()) ? kAttrDirectory | kAttrArchive : kAttrArchive);
  record.setLocalHeaderOffset(writer.tell());
  writer.writeLocalHeader(record, from.extra(), false);
  copyData(writer, check);
  if (from.flags() & kFlagDataDescriptor) {
    uint8_t descriptor[16];
    store32(descriptor, kSpanSignature);
    store32(descriptor + 4, check.crc);
    store32(descriptor + 8, check.compressedSize);
    store32(descriptor + 12, check.uncompressedSize);
    writer.writeFilling(descriptor, sizeof descriptor);
  }
  ++writer.writtenCount;
  ++recoveredCount;
}

void ArchiveRepair::copyData(ArchiveWriter& writer, const MemberCheck& check) {
  archive_.archiveStream().seek(check.dataStart, 0);
  uint32_t remaining = check.compressedSize;
  while (remaining > 0) {
    uint32_t chunk = std::min(remaining, ArchiveWriter::kBufferSize);
    archive_.readExactly(writer.buffer(), chunk);
    writer.writeFilling(writer.buffer(), chunk);
    remaining -= chunk;
  }
}

void ArchiveRepair::reportLeftOut(const RepairRecord& record, MemberState state) const {
  std::string name(record.record().name());
  warning(state == MemberState::BadData ? Warning::FailsCrcCheck : Warning::UnexpectedSize, name.c_str(), true);
}

// The first disk of a set that spans several disks begins with the
// spanning signature; one disk of a set is no archive to rebuild alone.
bool isSpannedSet(ZipArchive& archive) {
  uint8_t start[4];
  return archive.archiveOpen() && readAt(archive.archiveStream(), 0, start, sizeof start) &&
         load32(start) == kSpanSignature;
}

}  // namespace

bool fixArchive(ZipArchive& archive, const RepairSettings& settings, std::string* outputName,
                bool* nothingRecovered) {
  if (runningRepair) {
    runningRepair->aborted = true;
    return false;
  }
  if (!archive.archiveOpen() && (!archive.openArchive() || !archive.archiveOpen())) return false;
  // A set is never changed, and one disk of it is no archive to rebuild.
  archive.refuseSpannedSet();
  ArchiveRepair repair(archive, settings);
  bool written = repair.run();
  if (nothingRecovered) *nothingRecovered = repair.nothingRecovered;
  if (!written) return false;
  if (outputName) *outputName = repair.outputName;
  return true;
}

bool offerFix(ZipArchive& archive, Internal damage, const RepairSettings& settings, std::string* outputName) {
  if (runningRepair) {
    runningRepair->aborted = true;
    return false;
  }
  if (damage == Internal::TooManyFiles || isSpannedSet(archive)) return false;
  endLine();
  if (consoleIo().askYesNo(kOfferQuestion) != 1) return false;
  return fixArchive(archive, settings, outputName);
}

void repairDamagedArchive(ZipArchive& archive, Internal damage, const RepairSettings& settings) {
  std::string outputName;
  if (!offerFix(archive, damage, settings, &outputName)) return;
  endLine();
  writeText(kFixSavedAs);
  printVisible(outputName);
  endLine();
  fatalError(Fatal::QuietStop, nullptr);
}

}  // namespace qarvo
