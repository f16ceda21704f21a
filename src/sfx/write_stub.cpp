// writeSfxStub, type by type. A data-file module is read straight from the
// data file (its own stream, beside the archive being written), decrypted
// with the module password, inflated into a buffer of its size, checked
// against its CRC-32 and unscrambled before it is written whole.
#include "sfx/sfx_stub.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "console/errors.h"
#include "platform/stream.h"
#include "sfx/dos_stub.h"
#include "sfx/member_reader.h"
#include "sfx/scramble.h"
#include "zip/archive_writer.h"
#include "zip/central_directory.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uint32_t kModuleLimit = 65536;

bool beginsWith(std::span<const uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// "MZ": a DOS or Windows program, which keeps offset 32 free for the
// spanning signature. The ELF magic: a program of this system.
bool isMzProgram(std::span<const uint8_t> bytes) { return beginsWith(bytes, "MZ"); }
bool isElfProgram(std::span<const uint8_t> bytes) { return beginsWith(bytes, "\x7F" "ELF"); }

void writeWhole(ArchiveWriter& writer, std::span<const uint8_t> stub) {
  writer.write(stub.data(), static_cast<uint32_t>(stub.size()), false);
}

void keepExistingStub(ArchiveWriter& writer) {
  ZipArchive& archive = writer.archive();
  uint32_t start = archiveDataStart(archive);
  if (start == 0 || !archive.archiveOpen()) return;
  writer.copyLeadingBytes(start);
  uint8_t magic[4] = {};
  FileStream& stream = archive.archiveStream();
  uint32_t saved = stream.position();
  if (start >= sizeof magic && readAt(stream, 0, magic, sizeof magic)) writer.outputIsProgram = isElfProgram(magic);
  stream.seek(saved, 0);
}

void writeDosStub(ArchiveWriter& writer, int32_t type) {
  std::vector<uint8_t> program = dosNoticeProgram();
  writeWhole(writer, program);
  // The DOS extractors never read a spanned set, so their stub never
  // carries its signature.
  writer.stubIsExecutable = type == kSfxWin16;
}

// The Windows program's DOS header leaves offset 32 to the spanning
// signature, as every "MZ" stub must.
void writeWindowsStub(ArchiveWriter& writer, std::span<const uint8_t> stub) {
  if (stub.empty()) return;
  writeWhole(writer, stub);
  writer.stubIsExecutable = isMzProgram(stub);
}

const SfxModule* moduleWithId(const SfxSettings& settings) {
  for (const SfxModule& module : settings.modules)
    if (module.id == settings.sfxType) return &module;
  return nullptr;
}

std::optional<ConstCentralRecord> moduleRecord(const CentralDirectory& directory, const SfxModule& module) {
  for (CentralEntry entry : directory.directoryOrder()) {
    ConstCentralRecord member(entry);
    if (member.localHeaderOffset() == module.localHeaderOffset && member.crc() == module.crc32) return member;
  }
  return std::nullopt;
}

void writeModuleStub(ArchiveWriter& writer, const SfxSettings& settings) {
  const SfxModule* module = moduleWithId(settings);
  if (!module || !(module->flags & kEncryptedFlag) || !settings.dataPath) return;
  FileStream file(*settings.dataPath, Access::Read, Share::Read, Disposition::OpenExisting);
  CentralDirectory directory;
  if (!file.isOpen() || directory.load(file, file.size(), kModuleLimit)) return;
  std::optional<ConstCentralRecord> member = moduleRecord(directory, *module);
  if (!member) return;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::max<uint32_t>(module->size, 1)]);
  if (!buffer) fatalError(Fatal::NoMemoryForSfx, nullptr);
  MemoryStream memory(buffer.get(), module->size);
  StreamSink sink(memory);
  Inflater inflater;
  MemberStatus status = readMember(file, *member, settings.modulePassword, sink, inflater);
  if (status == MemberStatus::WrongPassword) warning(Warning::IncorrectPassword, "qvsfxs.dat", true);
  if (status != MemberStatus::Ok) return;
  std::span<uint8_t> stub(buffer.get(), module->size);
  unscramble(scrambledPart(stub));
  writer.stubIsExecutable = isMzProgram(stub);
  writer.outputIsProgram = isElfProgram(stub);
  writeWhole(writer, stub);
}

}  // namespace

uint32_t archiveDataStart(ZipArchive& archive) {
  if (archive.isNew() || !archive.archiveOpen()) return 0;
  uint32_t start = archive.endRecord().centralOffset();
  bool anyMember = false;
  for (CentralEntry entry : archive.entries()) {
    ConstCentralRecord record(entry);
    if (record.diskNumberStart() != 0) continue;
    start = anyMember ? std::min(start, record.localHeaderOffset()) : record.localHeaderOffset();
    anyMember = true;
  }
  return start;
}

void writeSfxStub(ArchiveWriter& writer, const SfxSettings& settings) {
  switch (settings.sfxType) {
    case kSfxKeep: keepExistingStub(writer); return;
    case kSfxDosFull: case kSfxJrDos: case kSfxWin16: writeDosStub(writer, settings.sfxType); return;
    case kSfxWin32: writeWindowsStub(writer, settings.windowsStub); return;
    default:
      // NONE writes nothing.
      if (settings.sfxType > kSfxWin32) writeModuleStub(writer, settings);
      return;
  }
}

}  // namespace qarvo
