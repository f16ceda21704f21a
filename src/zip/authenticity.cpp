// ZipArchive's seal operations: the bookkeeping of a sealed update and the
// verification of extract and test. The pure steps (fingerprints, the
// block) are in seal.cpp; this file keeps the running sums, reads the
// optional AVEXTRA.TXT, writes the sealed central records and reports.
#include <cstring>
#include <memory>
#include <new>

#include "console/errors.h"
#include "console/output.h"
#include "console/texts.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "zip/archive_writer.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// The bytes a seal may carry besides the identity: AVEXTRA.TXT of the
// current folder, when there is one.
std::vector<uint8_t> readExtraText() {
  FileStream file(seal::kExtraTextFile, Access::Read, Share::Read, Disposition::OpenExisting);
  std::vector<uint8_t> text;
  if (!file.isOpen()) return text;
  text.resize(seal::kContentLimit);
  uint32_t got = 0;
  // A read error counts as no text at all, so a partly read file never goes into the seal; a file
  // longer than kContentLimit is cut there.
  if (file.read(text.data(), static_cast<uint32_t>(text.size()), &got) != 0) got = 0;
  text.resize(got);
  return text;
}

// The nothrow form turns a failed allocation into a null pointer, so the run ends through
// fatalError instead of an exception.
std::unique_ptr<uint8_t[]> sealBuffer(size_t size) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (!buffer) fatalError(Fatal::NoMemoryForAuthenticity, nullptr);
  return buffer;
}

void printIdentity(const OpenedSeal& opened) {
  endLine();
  writeText(texts::kSealVerified);
  endLine();
  writeText(texts::kSealCodeLabel);
  printVisible(identityCode(opened.identity));
  endLine();
  writeText(texts::kSealNameLabel);
  printVisible(identityName(opened.identity));
  endLine();
  if (opened.extraText.empty()) return;
  printComment(opened.extraText);
  endLine();
}

}  // namespace

// Must come before the members are counted, since it zeroes the sums; sealPending then lets
// writeSealedCentral place one block.
void ZipArchive::resetAuthenticity() {
  authenticity_ = AuthenticityState{};
  authenticity_.sealPending = seal_.sealing;
}

// Adds the share the record claims, before any data is read; endMember and crcMismatch later shift
// the sum by whatever the data shows to differ.
void ZipArchive::registerMember(ConstCentralRecord entry) {
  authenticity_.archiveSum += sealShare(entry);
  if (carriesSeal(entry)) authenticity_.sealedMembersSeen = true;
  for (const ExtraBlock& block : extraBlocks(entry.extra())) {
    if (block.tag != seal::kBlockTag) continue;
    ++authenticity_.sealBlocks;
    authenticity_.lastSealBlock = block.data;
  }
}

void ZipArchive::beginMember(const uint8_t* entry, bool trustStored) {
  AuthenticityState& state = authenticity_;
  state.memberSum = 0;
  state.memberXor = 0;
  // With no central record there is nothing stored to compare with, so the member takes part just
  // when this run seals.
  if (!entry) {
    state.memberTakesPart = sealing();
    return;
  }
  ConstCentralRecord record(entry);
  // The high byte of the version is the host system, so a value below 256 means host 0, MS-DOS.
  state.memberTakesPart = record.versionMadeBy() < 256 && (record.internalAttributes() & seal::kSealedMember);
  if (!state.memberTakesPart || !trustStored) return;
  uint32_t stored = storedFingerprintWord(record);
  // The stored word holds the sum in its middle 16 bits and the xor in its top byte: 0xAB1234CD
  // gives memberSum 0x1234 and memberXor 0xAB.
  state.memberSum = (stored >> 8) & 0xFFFF;
  state.memberXor = static_cast<uint8_t>(stored >> 24);
}

void ZipArchive::endMember(ConstCentralRecord entry) {
  AuthenticityState& state = authenticity_;
  if (!state.memberTakesPart) return;
  state.memberTakesPart = false;
  uint32_t recomputed = fingerprintWord(state.memberSum, state.memberXor, entry.externalAttributes());
  uint32_t stored = storedFingerprintWord(entry);
  if (recomputed == stored) return;
  // For these members a differing fingerprint is tolerated, and the archive sum keeps the stored
  // share.
  bool olderTiny =
      entry.versionMadeBy() == seal::kOlderWriterVersion && entry.uncompressedSize() < seal::kOlderWriterTinySize;
  if (olderTiny) return;
  // registerMember counted the stored word, so only the difference is added. It wraps in 32 bits:
  // stored 0x10 and recomputed 0x0E add 0xFFFFFFFE, which is minus 2.
  state.archiveSum += recomputed - stored;
}

// Only a member that has a share in the sum moves it: a damaged member that
// was never sealed says nothing about the sealed ones.
void ZipArchive::crcMismatch(ConstCentralRecord entry, uint32_t computedCrc) {
  if (carriesSeal(entry)) authenticity_.archiveSum += computedCrc - entry.crc();
}

void ZipArchive::sealMember(CentralRecord view) {
  AuthenticityState& state = authenticity_;
  // A view made before the record's lengths were set would not reach its
  // extra field.
  CentralRecord record(view.data());
  // The fingerprint and the mark go into the record before sealShare reads it, so the sum counts
  // the record as it will be written.
  storeFingerprint(record, state.memberSum, state.memberXor);
  uint16_t internal = record.internalAttributes();
  record.setInternalAttributes(static_cast<uint16_t>((internal | seal::kSealedMember) & ~seal::kOlderSealedMember));
  state.archiveSum += sealShare(record);
  state.memberTakesPart = false;
}

void ZipArchive::carryMember(ConstCentralRecord entry) { authenticity_.archiveSum += sealShare(entry); }

uint32_t ZipArchive::writeSealedCentral(ConstCentralRecord record, ArchiveWriter& writer) {
  // Old seal blocks are dropped from every record, since verifySeal accepts exactly one in the
  // archive.
  std::vector<uint8_t> extra = withoutSealBlocks(record.extra());
  std::vector<uint8_t> image = rebuildCentralRecord(record, record.name(), extra, record.comment());
  // The extra field's length is 16 bits, so the block needs room below 65,535 bytes; a record
  // without it leaves sealPending set and the next one is tried. The block takes archiveSum as it
  // stands, so every sealMember and carryMember call must come first.
  if (authenticity_.sealPending && extra.size() + kSealBlockLimit <= 0xFFFF) {
    std::unique_ptr<uint8_t[]> block = sealBuffer(kSealBlockLimit);
    std::vector<uint8_t> extraText = readExtraText();
    size_t length = buildSealBlock(authenticity_.archiveSum, seal_.key, seal_.identity, extraText,
                                   currentDosDateTime(), block.get());
    extra.insert(extra.end(), block.get(), block.get() + length);
    image = rebuildCentralRecord(record, record.name(), extra, record.comment());
    authenticity_.sealPending = false;
  }
  CentralRecord(image.data()).setSignature();
  auto size = static_cast<uint32_t>(image.size());
  writer.write(image.data(), size, writer.settings().span);
  return size;
}

void ZipArchive::verifySeal() {
  const AuthenticityState& state = authenticity_;
  // An archive with neither blocks nor sealed members was never sealed and passes in silence;
  // sealed members without a block go on to the warning.
  if (state.sealBlocks == 0 && !state.sealedMembersSeen) return;
  if (state.sealBlocks != 1) {
    warning(Warning::SealMissingOrDoubled, nullptr, true);
    return;
  }
  std::span<const uint8_t> block = state.lastSealBlock;
  std::unique_ptr<uint8_t[]> copy = sealBuffer(block.size() + 1);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!block.empty()) std::memcpy(copy.get(), block.data(), block.size());
  // The sum must be final here, with the corrections of endMember and crcMismatch in it, because
  // the block is opened against it.
  std::optional<OpenedSeal> opened = openSealBlock({copy.get(), block.size()}, state.archiveSum, seal_.key);
  if (!opened) {
    warning(Warning::SealDoesNotHold, nullptr, true);
    return;
  }
  printIdentity(*opened);
}

}  // namespace qarvo
