// The tar reader. Header fields are octal text; a header that does not sum
// to its checksum ends the run before anything is written. Member data is
// read in fixed blocks, whatever size a header claims.
#include "convert/tar_reader.h"

#include <algorithm>
#include <cstring>

#include "zip/text_probe.h"

namespace qarvo {
namespace {

constexpr uint32_t kCopyBlocks = 128;

std::string field(const uint8_t* block, size_t offset, size_t length) {
  const char* text = reinterpret_cast<const char*>(block + offset);
  return std::string(text, strnlen(text, length));
}

// The member name; a ustar header may keep the leading folders apart.
std::string memberName(const uint8_t* block) {
  std::string name = field(block, 0, 100);
  if (std::memcmp(block + 257, "ustar", 5) == 0) {
    std::string prefix = field(block, 345, 155);
    if (!prefix.empty()) name = prefix + "/" + name;
  }
  return name;
}

// The mode field read as an octal number after any white space; no digits
// count as 0, and only the low 16 bits are kept.
uint16_t modeField(const uint8_t* block) {
  size_t i = 100;
  while (i < 108 && (block[i] == ' ' || block[i] == '\t')) ++i;
  uint32_t value = 0;
  for (; i < 108 && block[i] >= '0' && block[i] <= '7'; ++i) value = value * 8 + (block[i] - '0');
  return static_cast<uint16_t>(value);
}

uint32_t blocksFor(uint32_t size) { return static_cast<uint32_t>((uint64_t{size} + kTarBlockSize - 1) / kTarBlockSize); }

bool isRegular(char type) { return type == 0 || type == '0'; }
bool isLink(char type) { return type == '1' || type == '2'; }

// The member a link names, among those stored before it; the records as
// listed, because the extraction pass renames them to their output paths.
const ConvertedFile* linkedMember(const std::vector<ConvertedFile>& listed, size_t index) {
  for (size_t i = 0; i < index; ++i)
    if (listed[i].name == listed[index].linkName && !isLink(listed[i].typeFlag) && listed[i].typeFlag != '5')
      return &listed[i];
  return nullptr;
}

}  // namespace

TarReader::HeaderResult TarReader::recordHeader(const uint8_t* block, uint32_t offset) {
  uint16_t mode = modeField(block);
  if (mode == 0xFFFF) return Fatal::TarMode;
  int64_t mtime = parseOctalField(block + 136, 12);
  if (mtime < 0) return Fatal::TarDate;
  int64_t size = parseOctalField(block + 124, 12);
  // Sizes past 4 GB cannot be written; the field is refused rather than cut.
  if (size < 0 || size > UINT32_MAX) return Fatal::TarSize;
  int64_t checksum = parseOctalField(block + 148, 8);
  if (checksum < 0) return Fatal::TarChecksumField;
  uint32_t sum = tarHeaderSum(block);
  if (sum == 256) return EndOfArchive{};
  if (sum != checksum) return Fatal::TarChecksumMismatch;
  char type = static_cast<char>(block[156]);
  std::string name = memberName(block);
  if (type == '5' && (name.empty() || name.back() != '/')) name += '/';
  if (!addResult(name, static_cast<uint32_t>(size), static_cast<uint32_t>(size), static_cast<uint32_t>(mtime), offset,
                 mode, type, field(block, 157, 100)))
    return Fatal::ResultListFull;
  return Recorded{};
}

std::optional<Fatal> TarReader::listMembers(FileStream& input) {
  uint8_t block[kTarBlockSize];
  uint64_t offset = 0;
  for (;;) {
    uint32_t got = 0;
    if (input.read(block, kTarBlockSize, &got) != 0 || got != kTarBlockSize) return std::nullopt;
    offset += kTarBlockSize;
    HeaderResult result = recordHeader(block, static_cast<uint32_t>(offset));
    if (std::holds_alternative<EndOfArchive>(result)) return std::nullopt;
    if (const Fatal* error = std::get_if<Fatal>(&result)) return *error;
    uint64_t dataEnd = offset + uint64_t{blocksFor(files_.records().back().size)} * kTarBlockSize;
    if (dataEnd > input.size()) return Fatal::TarRead;
    offset = dataEnd;
    input.seek(static_cast<int64_t>(offset), 0);
  }
}

bool TarReader::copyData(FileStream& input, uint32_t offset, uint32_t size, OutputFile& output) {
  static uint8_t buffer[kCopyBlocks * kTarBlockSize];
  input.seek(offset, 0);
  uint32_t left = size;
  while (left > 0) {
    uint32_t blocks = std::min(blocksFor(left), kCopyBlocks);
    uint32_t got = 0;
    if (input.read(buffer, blocks * kTarBlockSize, &got) != 0 || got != blocks * kTarBlockSize) return false;
    uint32_t take = std::min(left, got);
    if (!output.write(buffer, take)) return false;
    left -= take;
  }
  return true;
}

bool TarReader::extractMember(FileStream& input, const std::vector<ConvertedFile>& listed, size_t index,
                              const std::string& extractDirectory) {
  const ConvertedFile& record = listed[index];
  std::string path = record.name;
  // Where the data comes from: the member's own, or for a link the member
  // it names; none for a link to something not stored before it.
  uint32_t offset = record.auxValue, size = record.size;
  bool hasData = isRegular(record.typeFlag);
  // Other kinds (devices, fifos, extended headers) make nothing.
  if (!hasData && !isLink(record.typeFlag) && record.typeFlag != '5') return true;
  if (isLink(record.typeFlag)) {
    if (!record.linkName.empty()) {
      const ConvertedFile* target = linkedMember(listed, index);
      if (!target) return true;
      offset = target->auxValue;
      size = target->size;
    }
    hasData = true;
  }
  if (mode_ == DecodeMode::Extract) {
    int decision = prepareOutputFile(path, extractDirectory);
    if (decision == kOutputStop) {
      fail(Fatal::NoFilesFound);
      return false;
    }
    if (decision == kOutputSkip) return true;
  }
  if (mode_ == DecodeMode::Extract && record.typeFlag != '5') {
    OutputFile output;
    if (!output.open(path)) {
      fail(Fatal::TarDestinationCreate);
      return false;
    }
    if (hasData && !copyData(input, offset, size, output)) {
      fail(Fatal::TarRead);
      return false;
    }
    if (!output.commit(record.time, isRegular(record.typeFlag) ? record.modeBits : 0)) {
      fail(Fatal::TarDestinationCreate);
      return false;
    }
  }
  files_.markWrittenAt(index, path, hasData ? size : 0);
  return true;
}

int TarReader::decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) {
  mode_ = mode;
  FileStream input(sourceName, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!input.isOpen()) return fail(Fatal::TarSourceOpen);
  // A member cut short still lets the members listed before it out.
  std::optional<Fatal> listingError = listMembers(input);
  if (listingError && *listingError != Fatal::TarRead) return fail(*listingError);
  const std::vector<ConvertedFile> listed = files_.records();
  for (size_t index = 0; index < listed.size(); ++index)
    if (!extractMember(input, listed, index, extractDirectory)) break;
  if (listingError) fail(*listingError);
  return result();
}

}  // namespace qarvo
