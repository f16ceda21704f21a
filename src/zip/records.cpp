// Building record images, the field values this program writes, MS-DOS
// date packing and the extra-field blocks. Reading fields is inline in
// records.h; everything here that reads bytes checks them against the end
// of its buffer first.
#include "zip/records.h"

#include <cstring>
#include <limits>

#include "zip/crc32.h"

namespace qarvo {
namespace {

constexpr size_t kMaxVariableLength = std::numeric_limits<uint16_t>::max();

// File types of a Unix mode, as archives store them whatever system reads
// them.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegular = 0100000;
constexpr uint32_t kUnixDirectory = 0040000;
constexpr uint32_t kNobody = 65534;

// Adds length bytes at the end of image. The resize may move the storage, so bytes must not point
// into image itself. An empty part returns early, because its pointer may be null and memcpy must
// not be given one.
void append(std::vector<uint8_t>& image, const void* bytes, size_t length) {
  if (length == 0) return;
  size_t at = image.size();
  image.resize(at + length);
  std::memcpy(image.data() + at, bytes, length);
}

// Shared by the fresh and the rebuilt record, which differ only in the fixed bytes they pass. The
// signature and the three lengths are written over whatever fixed held, so lengths copied from an
// older record never describe the new parts.
std::vector<uint8_t> assembleCentral(const uint8_t* fixed, std::string_view name,
                                     std::span<const uint8_t> extra, std::string_view comment) {
  if (name.size() > kMaxVariableLength || extra.size() > kMaxVariableLength || comment.size() > kMaxVariableLength)
    return {};
  std::vector<uint8_t> image(fixed, fixed + kCentralHeaderSize);
  image.reserve(kCentralHeaderSize + name.size() + extra.size() + comment.size());
  append(image, name.data(), name.size());
  append(image, extra.data(), extra.size());
  append(image, comment.data(), comment.size());
  // The view keeps a raw pointer into the vector, so it is made only after the last append, when
  // the storage no longer moves.
  CentralRecord record(image.data());
  record.setSignature();
  record.setNameLength(static_cast<uint16_t>(name.size()));
  record.setExtraLength(static_cast<uint16_t>(extra.size()));
  record.setCommentLength(static_cast<uint16_t>(comment.size()));
  return image;
}

// Works on the end record as assembleCentral does on a central one: the copied signature and
// comment length are overwritten, the counts, disks, size and offset are kept.
std::vector<uint8_t> assembleEnd(const uint8_t* fixed, std::string_view comment) {
  if (comment.size() > kMaxVariableLength) return {};
  std::vector<uint8_t> image(fixed, fixed + kEndRecordSize);
  append(image, comment.data(), comment.size());
  store32(image.data() + EndRecord::kSignature, kEndRecordSignature);
  store16(image.data() + EndRecord::kCommentLength, static_cast<uint16_t>(comment.size()));
  return image;
}

}  // namespace

uint16_t versionNeeded(uint16_t method, bool encrypted) {
  if (encrypted || method != kMethodStored) return kVersionNeededCompressed;
  return kVersionNeededStored;
}

uint16_t deflateLevelFlags(int level) {
  switch (level) {
    case 1: return kFlagOption1 | kFlagOption2;
    case 2: return kFlagOption2;
    case 9: return kFlagOption1;
    default: return 0;
  }
}

DosDateTime packDosDateTime(const DosFields& f) {
  // The year has seven bits, so 1980 + 127 = 2107 is the last one that fits. The other fields are
  // not checked, and a value out of range would spill into its neighbour's bits.
  if (f.year < 1980 || f.year > 2107) return 0;
  uint16_t date = static_cast<uint16_t>((f.year - 1980) << 9 | f.month << 5 | f.day);
  // Seconds are kept in steps of two: 13:45:31 packs as 13 * 2048 + 45 * 32 + 15 = 28079 and
  // unpacks as 13:45:30.
  uint16_t time = static_cast<uint16_t>(f.hour << 11 | f.minute << 5 | f.second / 2);
  return combineDosDateTime(date, time);
}

// Splits the bits without judging them. The value 0 gives year 1980 with month 0 and day 0, which
// is no calendar date, so callers that need a real one must check.
DosFields unpackDosDateTime(DosDateTime value) {
  uint16_t date = dosDatePart(value);
  uint16_t time = dosTimePart(value);
  return DosFields{1980 + (date >> 9), date >> 5 & 0x0F, date & 0x1F, time >> 11, time >> 5 & 0x3F, (time & 0x1F) * 2};
}

std::vector<uint8_t> buildCentralRecord(std::string_view name, std::span<const uint8_t> extra,
                                        std::string_view comment) {
  uint8_t fixed[kCentralHeaderSize] = {};
  store16(fixed + CentralRecord::kVersionMadeBy, kVersionMadeBy);
  return assembleCentral(fixed, name, extra, comment);
}

std::vector<uint8_t> rebuildCentralRecord(ConstCentralRecord from, std::string_view name,
                                          std::span<const uint8_t> extra, std::string_view comment) {
  return assembleCentral(from.data(), name, extra, comment);
}

std::array<uint8_t, kLocalHeaderSize> localHeaderFixedPart(ConstCentralRecord central) {
  std::array<uint8_t, kLocalHeaderSize> header;
  store32(header.data(), kLocalHeaderSignature);
  // From version needed through extra length both layouts hold the same fields in the same order,
  // two bytes further on in the central record (the CRC is at 14 here, at 16 there). One copy of
  // 26 bytes therefore fills all the header after its signature.
  std::memcpy(header.data() + LocalHeader::kVersionNeeded, central.data() + CentralRecord::kVersionNeeded,
              kLocalHeaderSize - LocalHeader::kVersionNeeded);
  return header;
}

// The extra length in the header comes from the central record, not from the size of extra, so the
// two must agree when this is called.
std::vector<uint8_t> buildLocalHeader(ConstCentralRecord central, std::span<const uint8_t> extra) {
  auto fixed = localHeaderFixedPart(central);
  std::string_view name = central.name();
  std::vector<uint8_t> header;
  header.reserve(fixed.size() + name.size() + extra.size());
  append(header, fixed.data(), fixed.size());
  append(header, name.data(), name.size());
  append(header, extra.data(), extra.size());
  return header;
}

std::vector<uint8_t> buildEndRecord(std::string_view comment) {
  const uint8_t fixed[kEndRecordSize] = {};
  return assembleEnd(fixed, comment);
}

std::vector<uint8_t> rebuildEndRecord(ConstEndRecord from, std::string_view comment) {
  return assembleEnd(from.data(), comment);
}

// The blocks returned point into extra and own nothing, so they are valid only as long as its
// bytes are.
std::vector<ExtraBlock> extraBlocks(std::span<const uint8_t> extra) {
  std::vector<ExtraBlock> blocks;
  size_t at = 0;
  while (extra.size() - at >= 4) {
    uint16_t tag = load16(extra.data() + at);
    size_t size = load16(extra.data() + at + 2);
    // The size is compared with what is left after the four header bytes. This keeps at within the
    // field, so the subtraction in the loop condition cannot wrap below zero.
    if (extra.size() - at - 4 < size) break;
    blocks.push_back({tag, extra.subspan(at + 4, size)});
    at += 4 + size;
  }
  return blocks;
}

NtfsExtraBlock buildNtfsExtra(std::span<const FileTime, 3> fileTimes) {
  NtfsExtraBlock block{};
  store16(block.data(), kNtfsExtraTag);
  // 32 is the size without tag and size: four reserved bytes, four of attribute header and 24 of
  // times.
  store16(block.data() + 2, 32);
  store16(block.data() + 8, 1);
  store16(block.data() + 10, 24);
  // The block stores modification, access, creation, the reverse of the array's order, so the
  // times are picked by index and not copied as a whole.
  store64(block.data() + 12, fileTimes[kModificationTime]);
  store64(block.data() + 20, fileTimes[kAccessTime]);
  store64(block.data() + 28, fileTimes[kCreationTime]);
  return block;
}

// The walk follows the block's own data size, as older archives expect,
// but every read is checked against the end of the field as well: a data
// size that claims more than the field holds stops the walk there.
std::optional<FileTimes> readNtfsExtra(std::span<const uint8_t> extra) {
  if (extra.size() < 4 || load16(extra.data()) != kNtfsExtraTag) return std::nullopt;
  size_t dataSize = load16(extra.data() + 2);
  // Below 5 there is nothing after the four reserved bytes. The upper test is only a coarse one;
  // the checks in the loop hold the reads inside the field.
  if (dataSize < 5 || dataSize > extra.size()) return std::nullopt;
  std::optional<FileTimes> times;
  // offset counts from the start of the block's data and begins past the reserved bytes. In a
  // block from buildNtfsExtra the attribute is found at offset 4, field position 8, and the next
  // offset, 32, ends the loop.
  for (size_t offset = 4; offset < dataSize;) {
    size_t at = 4 + offset;  // the attribute's place in the field
    if (extra.size() < at + 4) break;
    uint16_t tag = load16(extra.data() + at);
    size_t size = load16(extra.data() + at + 2);
    if (tag == 1 && size == 24) {
      if (extra.size() < at + 4 + 24) break;
      const uint8_t* t = extra.data() + at + 4;
      times = FileTimes{};
      (*times)[kModificationTime] = load64(t);
      (*times)[kAccessTime] = load64(t + 8);
      (*times)[kCreationTime] = load64(t + 16);
    }
    // Even an attribute of size 0 moves the walk on by its four header bytes, so the loop ends.
    offset += 4 + size;
  }
  return times;
}

UnixExtraBlock buildUnixExtra(uint32_t unixMode, uint32_t owner, uint32_t group) {
  UnixExtraBlock block{};
  store16(block.data(), kUnixExtraTag);
  store16(block.data() + 2, kUnixExtraSize - 4);
  store16(block.data() + 8, static_cast<uint16_t>(unixMode));
  store16(block.data() + 14, static_cast<uint16_t>(owner <= 0xFFFF ? owner : kNobody));
  store16(block.data() + 16, static_cast<uint16_t>(group <= 0xFFFF ? group : kNobody));
  // The CRC covers bytes 8 to 17, so it is computed after mode, owner and group are in place. The
  // link size at 10 to 13 is left at the zero the block began with.
  store32(block.data() + 4, ~crc32Update(block.data() + 8, kUnixExtraSize - 8, 0xFFFFFFFFu));
  return block;
}

// The first block with the tag decides: if it is too short or its CRC fails, the result is none
// and later blocks are not tried.
std::optional<uint16_t> readUnixExtra(std::span<const uint8_t> extra) {
  for (const ExtraBlock& block : extraBlocks(extra)) {
    if (block.tag != kUnixExtraTag) continue;
    // Ten bytes hold the CRC, the mode and the link size. The CRC is then taken over all the data
    // after it, however long the block is.
    if (block.data.size() < 10) return std::nullopt;
    uint32_t crc = ~crc32Update(block.data.data() + 4, block.data.size() - 4, 0xFFFFFFFFu);
    if (crc != load32(block.data.data())) return std::nullopt;
    return load16(block.data.data() + 4);
  }
  return std::nullopt;
}

std::optional<uint16_t> storedUnixMode(ConstCentralRecord member) {
  uint32_t mode = 0;
  if (hostSystem(member.versionMadeBy()) == kHostUnix) mode = member.externalAttributes() >> 16;
  if (mode == 0) mode = readUnixExtra(member.extra()).value_or(0);
  uint32_t type = mode & kUnixTypeMask;
  // A type of 0 is let through, so a mode with permission bits only, such as 0644, counts. A
  // symbolic link's 0120777 has type 0120000 and gives none, and since its mode is not 0, the
  // extra field was not consulted in its place.
  if (mode == 0 || (type != kUnixRegular && type != kUnixDirectory && type != 0)) return std::nullopt;
  return static_cast<uint16_t>(mode);
}

}  // namespace qarvo
