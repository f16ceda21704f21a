// The scan of a damaged archive, the records made from what it found, and
// the check of each member's data (see repair_records.h for the rules).
#include "repair/repair_records.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "codec/dcl.h"
#include "codec/explode.h"
#include "codec/inflate.h"
#include "codec/unshrink.h"
#include "zip/central_directory.h"
#include "zip/crc32.h"

namespace qarvo {
namespace {

constexpr uint32_t kScanBlock = 65536;
constexpr uint32_t kDescriptorSignature = kSpanSignature;   // the same four bytes
// A decoder asks for input in large reads; a member whose end must be found
// from its stream is fed in small ones, so that its descriptor lies within
// this many bytes before the last byte delivered.
constexpr uint32_t kSmallRead = 4096;
constexpr uint32_t kDescriptorLookBack = 2 * kSmallRead + 64;

// ---- The scan ----------------------------------------------------------------

// Appends the offset of every signature that begins in window[0, count);
// window holds count + 3 readable bytes, and window[0] lies at base.
void findSignatures(const uint8_t* window, uint32_t count, uint64_t base, SignatureOffsets& found) {
  const uint8_t* at = window;
  const uint8_t* end = window + count;
  while ((at = static_cast<const uint8_t*>(std::memchr(at, 'P', static_cast<size_t>(end - at)))) != nullptr) {
    uint32_t value = load32(at);
    uint64_t offset = base + static_cast<uint64_t>(at - window);
    if (value == kLocalHeaderSignature)
      found.local.push_back(static_cast<uint32_t>(offset));
    else if (value == kCentralHeaderSignature)
      found.central.push_back(static_cast<uint32_t>(offset));
    if (++at >= end) break;
  }
}

// ---- Records -------------------------------------------------------------------

// The central image of a record: name and extra field from variable, the
// fixed fields set by the caller.
std::vector<uint8_t> recordImage(const std::vector<uint8_t>& variable, uint16_t nameLength) {
  std::string_view name(reinterpret_cast<const char*>(variable.data()), nameLength);
  std::span<const uint8_t> extra(variable.data() + nameLength, variable.size() - nameLength);
  return buildCentralRecord(name, extra, {});
}

bool readVariable(Stream& stream, uint64_t at, size_t length, std::vector<uint8_t>* bytes) {
  bytes->assign(length, 0);
  return length == 0 || readAt(stream, at, bytes->data(), static_cast<uint32_t>(length));
}

bool nameFits(uint16_t nameLength, size_t nameLimit) { return nameLength != 0 && nameLength <= nameLimit; }

std::optional<RepairRecord> localRecord(Stream& stream, uint32_t offset, size_t nameLimit) {
  uint8_t fixed[kLocalHeaderSize];
  if (!readAt(stream, offset, fixed, kLocalHeaderSize)) return std::nullopt;
  ConstLocalHeader local(fixed);
  if (!nameFits(local.nameLength(), nameLimit)) return std::nullopt;
  std::vector<uint8_t> variable;
  if (!readVariable(stream, uint64_t{offset} + kLocalHeaderSize, size_t{local.nameLength()} + local.extraLength(),
                    &variable))
    return std::nullopt;
  RepairRecord found;
  found.image = recordImage(variable, local.nameLength());
  CentralRecord record(found.image.data());
  record.setVersionNeeded(local.versionNeeded());
  record.setFlags(local.flags() & 0x7FFF);
  record.setMethod(local.method());
  record.setDateTime(local.dateTime());
  record.setCrc(local.crc());
  record.setCompressedSize(local.compressedSize());
  record.setUncompressedSize(local.uncompressedSize());
  record.setLocalHeaderOffset(offset);
  return found;
}

std::optional<RepairRecord> centralRecord(Stream& stream, uint32_t offset, size_t nameLimit) {
  uint8_t fixed[kCentralHeaderSize];
  if (!readAt(stream, offset, fixed, kCentralHeaderSize)) return std::nullopt;
  ConstCentralRecord central(fixed);
  if (!nameFits(central.nameLength(), nameLimit)) return std::nullopt;
  std::vector<uint8_t> variable;
  if (!readVariable(stream, uint64_t{offset} + kCentralHeaderSize,
                    size_t{central.nameLength()} + central.extraLength(), &variable))
    return std::nullopt;
  RepairRecord found;
  found.fromCentral = true;
  found.image = recordImage(variable, central.nameLength());
  CentralRecord record(found.image.data());
  record.setVersionNeeded(central.versionNeeded());
  record.setFlags(central.flags() & 0x7FFF);
  record.setMethod(central.method());
  record.setDateTime(central.dateTime());
  record.setCrc(central.crc());
  record.setCompressedSize(central.compressedSize());
  record.setUncompressedSize(central.uncompressedSize());
  record.setInternalAttributes(central.internalAttributes());
  record.setExternalAttributes(central.externalAttributes());
  record.setLocalHeaderOffset(central.localHeaderOffset());
  return found;
}

// ---- The member's data -----------------------------------------------------------

// The bytes [start, start + length) of the stream, in reads of at most
// readSize; counts what it delivered.
class RangeSource : public ByteSource {
 public:
  RangeSource(Stream& stream, uint32_t start, uint64_t length, uint32_t readSize)
      : stream_(stream), left_(length), readSize_(readSize) {
    positioned_ = stream_.seek(start, 0) == start;
  }
  size_t read(uint8_t* buffer, size_t count) override {
    if (!positioned_ || left_ == 0) return 0;
    auto ask = static_cast<uint32_t>(std::min<uint64_t>({count, left_, readSize_}));
    uint32_t got = 0;
    if (stream_.read(buffer, ask, &got) != 0) got = 0;
    left_ -= got;
    delivered_ += got;
    if (got == 0) left_ = 0;
    return got;
  }
  uint64_t delivered() const { return delivered_; }
  bool exhausted() const { return left_ == 0; }

 private:
  Stream& stream_;
  uint64_t left_;
  uint32_t readSize_;
  uint64_t delivered_ = 0;
  bool positioned_ = false;
};

// Runs the CRC-32 over what a decoder writes, and stops it once more than
// limit bytes came.
class CheckSink : public ByteSink {
 public:
  explicit CheckSink(uint64_t limit) : limit_(limit) {}
  bool write(const uint8_t* data, size_t count) override {
    count_ += count;
    if (count_ > limit_) return false;
    crc_ = crc32Update(data, count, crc_);
    return true;
  }
  uint32_t crc() const { return ~crc_; }
  uint64_t count() const { return count_; }

 private:
  uint64_t limit_;
  uint64_t count_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
};

bool hasDecoder(uint16_t method) {
  switch (method) {
    case kMethodStored: case kMethodShrunk: case kMethodImploded: case kMethodDeflated:
    case kMethodEnhancedDeflated: case kMethodDclImploded:
      return true;
    default:
      return false;
  }
}

bool isDeflate(uint16_t method) { return method == kMethodDeflated || method == kMethodEnhancedDeflated; }

// Decodes (or for a stored member, reads) the data into sink; true when the
// decoder ended without error.
bool decodeInto(uint16_t method, uint16_t flags, ByteSource& source, CheckSink& sink, uint64_t limit,
                Inflater& inflater) {
  switch (method) {
    case kMethodStored: {
      std::vector<uint8_t> buffer(kScanBlock);
      size_t got;
      while ((got = source.read(buffer.data(), buffer.size())) > 0)
        if (!sink.write(buffer.data(), got)) return false;
      return true;
    }
    case kMethodShrunk: return unshrink(source, sink, limit) == kUnshrinkOk;
    case kMethodImploded: return explode(source, sink, flags, limit) == kExplodeOk;
    case kMethodDclImploded: return dclExplode(source, sink, limit) == kDclOk;
    default: return inflater.decode(source, sink, method == kMethodDeflated) == kInflateOk;
  }
}

MemberCheck withState(MemberCheck check, MemberState state) {
  check.state = state;
  return check;
}

// A deflated member whose sizes only its data descriptor holds: its stream
// is decoded to its end, and the descriptor must follow where the stream
// ended, with or without its signature, agreeing with the decoded CRC-32
// and size.
MemberCheck findByDescriptor(Stream& stream, uint32_t fileSize, MemberCheck check, uint16_t method,
                             Inflater& inflater) {
  RangeSource source(stream, check.dataStart, fileSize - check.dataStart, kSmallRead);
  CheckSink sink(0xFFFFFFFFu);
  if (!decodeInto(method, 0, source, sink, 0xFFFFFFFFu, inflater)) return withState(check, MemberState::BadData);
  uint64_t lastByte = check.dataStart + source.delivered();
  uint64_t from = std::max<uint64_t>(check.dataStart, lastByte > kDescriptorLookBack ? lastByte - kDescriptorLookBack : 0);
  uint64_t to = std::min<uint64_t>(fileSize, lastByte + 16);
  std::vector<uint8_t> window(static_cast<size_t>(to - from));
  if (window.size() < 12 || !readAt(stream, from, window.data(), static_cast<uint32_t>(window.size())))
    return withState(check, MemberState::UnknownSize);
  auto crc = sink.crc();
  auto size = static_cast<uint32_t>(sink.count());
  for (size_t i = 0; i + 12 <= window.size(); ++i) {
    auto compressed = static_cast<uint32_t>(from + i - check.dataStart);
    const uint8_t* at = window.data() + i;
    bool bare = load32(at) == crc && load32(at + 4) == compressed && load32(at + 8) == size;
    bool signed16 = i + 16 <= window.size() && load32(at) == kDescriptorSignature && load32(at + 4) == crc &&
                    load32(at + 8) == compressed && load32(at + 12) == size;
    if (bare || signed16) {
      check.crc = crc;
      check.compressedSize = compressed;
      check.uncompressedSize = size;
      return withState(check, MemberState::Intact);
    }
  }
  return withState(check, MemberState::UnknownSize);
}

// A stored member whose sizes only its data descriptor holds: the data
// ends where a descriptor follows that gives the distance from the data
// start as both sizes and the CRC-32 of the bytes before it.
MemberCheck findStoredByDescriptor(Stream& stream, uint32_t fileSize, MemberCheck check) {
  std::vector<uint8_t> block(kScanBlock + 16);
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t crcEnd = check.dataStart;   // the CRC covers [dataStart, crcEnd)
  for (uint64_t blockStart = check.dataStart; blockStart < fileSize; blockStart += kScanBlock) {
    auto count = static_cast<uint32_t>(std::min<uint64_t>(block.size(), fileSize - blockStart));
    if (count < 12 || !readAt(stream, blockStart, block.data(), count)) break;
    uint32_t scanned = std::min(count - 11, kScanBlock);
    for (uint32_t i = 0; i < scanned; ++i) {
      const uint8_t* at = block.data() + i;
      auto distance = static_cast<uint32_t>(blockStart + i - check.dataStart);
      bool bare = load32(at + 4) == distance && load32(at + 8) == distance;
      bool signed16 = i + 16 <= count && load32(at) == kDescriptorSignature && load32(at + 8) == distance &&
                      load32(at + 12) == distance;
      if (!bare && !signed16) continue;
      crc = crc32Update(block.data() + (crcEnd - blockStart), static_cast<size_t>(blockStart + i - crcEnd), crc);
      crcEnd = blockStart + i;
      if (~crc != load32(signed16 ? at + 4 : at)) continue;
      check.crc = ~crc;
      check.compressedSize = check.uncompressedSize = distance;
      return withState(check, MemberState::Intact);
    }
    crc = crc32Update(block.data() + (crcEnd - blockStart), static_cast<size_t>(blockStart + scanned - crcEnd), crc);
    crcEnd = blockStart + scanned;
  }
  return withState(check, MemberState::UnknownSize);
}

MemberCheck checkAt(Stream& stream, uint32_t fileSize, const std::vector<uint8_t>& image, uint64_t dataStart,
                    Inflater& inflater) {
  ConstCentralRecord record(image.data());
  MemberCheck check;
  check.image = &image;
  check.crc = record.crc();
  check.compressedSize = record.compressedSize();
  check.uncompressedSize = record.uncompressedSize();
  if (dataStart > fileSize) return withState(check, MemberState::Truncated);
  check.dataStart = static_cast<uint32_t>(dataStart);
  uint16_t flags = record.flags();
  bool encrypted = (flags & kFlagEncrypted) != 0;
  uint16_t method = record.method();
  if ((flags & kFlagDataDescriptor) && check.compressedSize == 0) {
    if (encrypted) return withState(check, MemberState::UnknownSize);
    if (method == kMethodStored) return findStoredByDescriptor(stream, fileSize, check);
    if (isDeflate(method)) return findByDescriptor(stream, fileSize, check, method, inflater);
    return withState(check, MemberState::UnknownSize);
  }
  if (check.dataEnd() > fileSize) return withState(check, MemberState::Truncated);
  if (encrypted || !hasDecoder(method)) return withState(check, MemberState::Unchecked);
  if (method == kMethodStored && check.compressedSize != check.uncompressedSize)
    return withState(check, MemberState::BadData);
  RangeSource source(stream, check.dataStart, check.compressedSize, kScanBlock);
  CheckSink sink(check.uncompressedSize);
  bool decoded = decodeInto(method, flags, source, sink, check.uncompressedSize, inflater);
  bool agrees = decoded && sink.count() == check.uncompressedSize && sink.crc() == check.crc;
  return withState(check, agrees ? MemberState::Intact : MemberState::BadData);
}

// Where the data may start: after the local header found at the record's
// offset, read with its own lengths (the signature may be what was
// damaged), and after a header of the record's lengths.
std::vector<uint64_t> dataStarts(Stream& stream, ConstCentralRecord record) {
  uint64_t offset = record.localHeaderOffset();
  std::vector<uint64_t> starts;
  uint8_t fixed[kLocalHeaderSize];
  if (readAt(stream, offset, fixed, kLocalHeaderSize)) {
    ConstLocalHeader local(fixed);
    starts.push_back(offset + kLocalHeaderSize + local.nameLength() + local.extraLength());
  }
  uint64_t own = offset + kLocalHeaderSize + record.nameLength() + record.extraLength();
  if (starts.empty() || starts.front() != own) starts.push_back(own);
  return starts;
}

}  // namespace

SignatureOffsets scanSignatures(Stream& stream, std::span<uint8_t> buffer) {
  SignatureOffsets found;
  if (buffer.size() < 5 || stream.seek(0, 0) != 0) return found;
  auto blockSize = static_cast<uint32_t>(std::min<size_t>(buffer.size() - 4, 0x40000000));
  std::memset(buffer.data(), 0, 4);
  // The last bytes of one block stand before the next, so a signature that
  // straddles the two is found there, once.
  uint64_t blockStart = 0;
  for (;;) {
    uint32_t got = 0;
    if (stream.read(buffer.data() + 4, blockSize, &got) != 0 || got == 0) break;
    findSignatures(buffer.data(), got, blockStart - 4, found);
    std::memmove(buffer.data(), buffer.data() + got, 4);
    blockStart += got;
  }
  // The last four bytes of the file, which no next block carries.
  if (blockStart >= 4) findSignatures(buffer.data(), 1, blockStart - 4, found);
  return found;
}

std::vector<RepairRecord> collectLocalRecords(Stream& stream, std::span<const uint32_t> offsets,
                                              size_t nameLimit) {
  std::vector<RepairRecord> records;
  for (uint32_t offset : offsets)
    if (auto record = localRecord(stream, offset, nameLimit)) records.push_back(std::move(*record));
  return records;
}

std::vector<RepairRecord> collectCentralRecords(Stream& stream, std::span<const uint32_t> offsets,
                                                size_t nameLimit) {
  std::vector<RepairRecord> records;
  for (uint32_t offset : offsets)
    if (auto record = centralRecord(stream, offset, nameLimit)) records.push_back(std::move(*record));
  return records;
}

std::vector<RepairRecord> mergeRecords(std::vector<RepairRecord> local, std::vector<RepairRecord> central) {
  std::stable_sort(central.begin(), central.end(),
                   [](const RepairRecord& a, const RepairRecord& b) { return a.offset() < b.offset(); });
  std::vector<RepairRecord> merged;
  merged.reserve(local.size() + central.size());
  size_t next = 0;
  for (RepairRecord& from : central) {
    while (next < local.size() && local[next].offset() < from.offset()) merged.push_back(std::move(local[next++]));
    // A record already at this offset (a local one still waiting, or the
    // one just placed) takes the central header's attributes.
    RepairRecord* same = nullptr;
    if (next < local.size() && local[next].offset() == from.offset())
      same = &local[next];
    else if (!merged.empty() && merged.back().offset() == from.offset())
      same = &merged.back();
    if (!same) {
      merged.push_back(std::move(from));
      continue;
    }
    CentralRecord record(same->image.data());
    record.setInternalAttributes(from.record().internalAttributes());
    record.setExternalAttributes(from.record().externalAttributes());
    if (!same->fromCentral && same->centralImage.empty()) same->centralImage = std::move(from.image);
  }
  while (next < local.size()) merged.push_back(std::move(local[next++]));
  return merged;
}

void removeDuplicates(std::vector<RepairRecord>& records) {
  struct Group {
    bool hasLocal = false;
    bool centralKept = false;
  };
  auto keyOf = [](const RepairRecord& r) { return std::make_pair(r.record().crc(), std::string(r.record().name())); };
  std::map<std::pair<uint32_t, std::string>, Group> groups;
  for (const RepairRecord& r : records)
    if (!r.fromCentral) groups[keyOf(r)].hasLocal = true;
  std::erase_if(records, [&](const RepairRecord& r) {
    if (!r.fromCentral) return false;
    Group& group = groups[keyOf(r)];
    if (group.hasLocal || group.centralKept) return true;
    group.centralKept = true;
    return false;
  });
}

MemberCheck checkMember(Stream& stream, uint32_t fileSize, const RepairRecord& record, Inflater& inflater) {
  MemberCheck first;
  bool tried = false;
  for (const std::vector<uint8_t>* image : {&record.image, &record.centralImage}) {
    if (image->empty()) continue;
    for (uint64_t start : dataStarts(stream, ConstCentralRecord(image->data()))) {
      MemberCheck check = checkAt(stream, fileSize, *image, start, inflater);
      if (check.keep()) return check;
      if (!tried) first = check;
      tried = true;
    }
  }
  return first;
}

}  // namespace qarvo
