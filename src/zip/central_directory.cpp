// Loading the central directory: the backwards search for the end record,
// then the records themselves, read in chunks that end on record boundaries
// and walked byte by byte, so that stray bytes between records are passed
// over instead of ending the load.
//
// Nothing read from the file is trusted for memory: a chunk is never larger
// than the directory's stated size, the bytes must be in the file before
// they count, and a record is taken only when all of its bytes lie in the
// chunk read. A record longer than a chunk (its three variable parts can
// reach 196,605 bytes) is read again in one piece; a record cut off by the
// end of the directory is passed over like any stray byte.
#include "zip/central_directory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qarvo {
namespace {

bool isCentralSignature(const uint8_t* p) { return load32(p) == kCentralHeaderSignature; }

// Size of the record at p, whose fixed part is known to be there.
uint32_t recordSize(const uint8_t* p) { return static_cast<uint32_t>(CentralRecord(const_cast<uint8_t*>(p)).size()); }

bool hasHighBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Where the records of a chunk that the rest of the directory follows stop
// being taken: the last central signature in it (offsets size-4 down to 1)
// begins the next chunk, unless its record ends exactly at the chunk's end.
uint32_t cutAtLastRecord(const uint8_t* chunk, uint32_t size) {
  for (uint32_t offset = size - 4; offset >= 1; --offset) {
    if (!isCentralSignature(chunk + offset)) continue;
    uint32_t rest = size - offset;
    bool endsHere = rest >= kCentralHeaderSize + 1 && rest == recordSize(chunk + offset);
    return endsHere ? size : offset;
  }
  return size;
}

}  // namespace

bool readAt(Stream& stream, uint64_t position, void* buffer, uint32_t count) {
  if (position >= 0xFFFFFFFFu || stream.seek(static_cast<int64_t>(position), 0) != position) return false;
  if (count == 0) return true;
  uint32_t got = 0;
  stream.read(buffer, count, &got);
  return got == count;
}

void CentralDirectory::clear() {
  endRecord_.clear();
  entryCount_ = 0;
  moreThanCounted_ = false;
  entries_.clear();
  directoryOrder_.clear();
  blocks_.clear();
}

void CentralDirectory::makeEmpty() {
  clear();
  endRecord_ = buildEndRecord("");
}

std::optional<Internal> CentralDirectory::load(Stream& stream, uint32_t fileSize, uint32_t memberLimit) {
  std::optional<Internal> damage = loadEndRecord(stream, fileSize);
  if (!damage) damage = readCentralRecords(stream, memberLimit);
  if (damage) clear();
  return damage;
}

// The end record is the signature nearest the end of the file that still
// leaves room for the 22 fixed bytes; its contents are not checked.
std::optional<Internal> CentralDirectory::findEndRecord(Stream& stream, uint32_t fileSize) {
  uint8_t window[kSearchWindow];
  uint32_t windowEnd = fileSize;
  for (;;) {
    uint32_t windowStart = windowEnd > kSearchWindow ? windowEnd - kSearchWindow : 0;
    uint32_t length = windowEnd - windowStart;
    if (!readAt(stream, windowStart, window, length)) return Internal::PrematureEnd;
    for (uint32_t p = length - kEndRecordSize + 1; p-- > 0;) {
      if (load32(window + p) != kEndRecordSignature) continue;
      uint16_t commentLength = load16(window + p + EndRecord::kCommentLength);
      endRecord_.resize(kEndRecordSize + commentLength);
      std::memcpy(endRecord_.data(), window + p, kEndRecordSize);
      uint64_t commentStart = uint64_t{windowStart} + p + kEndRecordSize;
      if (!readAt(stream, commentStart, endRecord_.data() + kEndRecordSize, commentLength))
        return Internal::PrematureEnd;
      return std::nullopt;
    }
    if (windowStart == 0) return Internal::NoCentralSignature;
    windowEnd = windowStart + kEndRecordSize;
  }
}

std::optional<Internal> CentralDirectory::loadEndRecord(Stream& stream, uint32_t fileSize) {
  clear();
  std::optional<Internal> damage = Internal::TooSmall;
  if (fileSize >= kEndRecordSize) damage = findEndRecord(stream, fileSize);
  if (damage) clear();
  return damage;
}

std::optional<Internal> CentralDirectory::loadRecords(const std::vector<uint8_t>& bytes, uint32_t memberLimit) {
  bool atRecord = bytes.size() >= 4 && isCentralSignature(bytes.data());
  std::optional<Internal> damage = checkDirectoryStart(atRecord, memberLimit);
  if (!damage && entryCount_ != 0) {
    auto size = static_cast<uint32_t>(bytes.size());
    auto block = std::make_unique_for_overwrite<uint8_t[]>(size);
    std::memcpy(block.get(), bytes.data(), size);
    entries_.reserve(entryCount_);
    uint32_t neededChunk = 0;
    takeRecords(block.get(), size, size, false, &neededChunk);
    blocks_.push_back(std::move(block));
    if (entries_.size() < entryCount_) damage = Internal::NoCentralSignature;
    if (moreThanCounted_) damage = Internal::TooManyFiles;
    directoryOrder_ = entries_;
  }
  if (damage) clear();
  return damage;
}

std::optional<Internal> CentralDirectory::checkDirectoryStart(bool atRecord, uint32_t memberLimit) {
  entryCount_ = endRecord().totalEntries();
  if (!atRecord && entryCount_ != 0) return Internal::ReadError;
  if (entryCount_ >= memberLimit) return Internal::TooManyFiles;
  return std::nullopt;
}

std::optional<Internal> CentralDirectory::readCentralRecords(Stream& stream, uint32_t memberLimit) {
  ConstEndRecord end = endRecord();
  uint8_t signature[4];
  bool atRecord = readAt(stream, end.centralOffset(), signature, 4) && isCentralSignature(signature);
  if (std::optional<Internal> damage = checkDirectoryStart(atRecord, memberLimit)) return damage;
  if (entryCount_ == 0) return std::nullopt;

  entries_.reserve(entryCount_);
  uint64_t position = end.centralOffset();
  uint32_t remaining = end.centralSize();
  uint32_t neededChunk = 0;
  while (remaining != 0) {
    uint32_t chunk = std::min(remaining, std::max(kChunkSize, neededChunk));
    auto block = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    if (!readAt(stream, position, block.get(), chunk)) return Internal::PrematureEnd;
    bool moreFollows = chunk < remaining;
    uint32_t cut = moreFollows ? cutAtLastRecord(block.get(), chunk) : chunk;
    size_t entriesBefore = entries_.size();
    uint32_t used = takeRecords(block.get(), chunk, cut, moreFollows, &neededChunk);
    if (entries_.size() > entriesBefore) blocks_.push_back(std::move(block));
    position += used;
    remaining -= used;
  }
  if (entries_.size() < entryCount_) return Internal::NoCentralSignature;
  if (moreThanCounted_) return Internal::TooManyFiles;
  directoryOrder_ = entries_;
  return std::nullopt;
}

// Walks the chunk up to cut and takes every record found while records are
// still expected; returns the bytes used. A record that the last walk step
// took may reach past cut; the next chunk then starts after it. A record
// that is not all in the chunk starts the next chunk instead, read large
// enough to hold it (neededChunk) when it is the first in this one.
uint32_t CentralDirectory::takeRecords(uint8_t* chunk, uint32_t size, uint32_t cut, bool moreFollows,
                                       uint32_t* neededChunk) {
  uint32_t p = 0;
  while (p < cut) {
    bool atSignature = size - p >= 4 && isCentralSignature(chunk + p);
    bool expected = entries_.size() < entryCount_ && atSignature;
    if (!expected) {
      if (atSignature && entryCount_ == 0xFFFF) moreThanCounted_ = true;
      ++p;
      continue;
    }
    uint32_t length = size - p >= kCentralHeaderSize ? recordSize(chunk + p) : kCentralHeaderSize;
    if (length <= size - p) {
      addEntry(chunk + p);
      p += length;
      continue;
    }
    if (!moreFollows) {
      ++p;
      continue;
    }
    *neededChunk = p == 0 ? length : 0;
    return p;
  }
  *neededChunk = 0;
  return p;
}

void CentralDirectory::addEntry(uint8_t* record) {
  CentralRecord view(record);
  if (hasHighBytes(view.name())) {
    std::string name = nameFromArchive(view.name(), view.flags() & kFlagUtf8Name, hostSystem(view.versionMadeBy()));
    if (name != view.name() && name.size() <= 0xFFFF) {
      size_t size = kCentralHeaderSize + name.size() + view.extraLength() + view.commentLength();
      auto rebuilt = std::make_unique_for_overwrite<uint8_t[]>(size);
      std::memcpy(rebuilt.get(), record, kCentralHeaderSize);
      std::memcpy(rebuilt.get() + kCentralHeaderSize, name.data(), name.size());
      std::memcpy(rebuilt.get() + kCentralHeaderSize + name.size(), record + kCentralHeaderSize + view.nameLength(),
                  view.extraLength() + view.commentLength());
      CentralRecord(rebuilt.get()).setNameLength(static_cast<uint16_t>(name.size()));
      entries_.push_back(rebuilt.get());
      blocks_.push_back(std::move(rebuilt));
      return;
    }
  }
  entries_.push_back(record);
}

}  // namespace qarvo
