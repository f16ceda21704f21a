// ZIP records as this program holds them: every local header, central
// directory record and end record lives in memory as its exact little-endian
// disk image (fixed part, then name, extra field and comment), so a record
// is written by writing its bytes and a loaded central directory is used in
// place. The views below read and write the fields of such an image.
//
// Bounds: a view made by parse() has checked the signature and that the
// whole fixed part lies inside the buffer it was given, and remembers how
// many bytes that buffer had. Name, extra field and comment are cut at that
// limit, so a damaged length field can never make a view read past its
// buffer; complete() tells whether the record's variable parts were all
// there. A view made straight from a pointer trusts the image to be whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/bytes.h"
#include "platform/platform.h"

namespace qarvo {

// ---- Signatures and markers --------------------------------------------

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
// Spanned archives: a 4-byte value on its own at the start of the first
// disk's file (or at the place a self-extractor stub keeps for it).
constexpr uint32_t kSpanSignature = 0x08074B50;     // continues over several disks
constexpr uint32_t kSingleDiskMarker = 0x30304B50;  // written spanning, fitted on one disk
constexpr uint32_t kSpanPlaceholder = 0x06094B50;   // stands there until one of the two is known

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

constexpr size_t kMaxArchiveComment = 16384;
// A central directory with this many records or more is refused.
constexpr uint32_t kMemberLimit = 65536;
constexpr uint32_t kMemberLimitCompat204 = 16384;

// ---- Field values ---------------------------------------------------------

// Version made by: low byte 25 (format version 2.5), high byte 0 (MS-DOS host).
constexpr uint16_t kVersionMadeBy = 25;
constexpr int kHostMsDos = 0;
inline int hostSystem(uint16_t versionMadeBy) { return versionMadeBy >> 8; }

// Version needed to extract: the low byte (version times ten). Some writers
// put their host system in the high byte, as in version made by; it is no
// part of the version and is ignored.
inline int versionToExtract(uint16_t versionNeeded) { return versionNeeded & 0xFF; }

constexpr uint16_t kVersionNeededStored = 10;     // also directory entries
constexpr uint16_t kVersionNeededLabel = 11;      // volume-label entries
constexpr uint16_t kVersionNeededCompressed = 20; // deflated, DCL imploded, and any encrypted member

enum : uint16_t {
  kMethodStored = 0,
  kMethodShrunk = 1,
  kMethodImploded = 6,
  kMethodDeflated = 8,
  kMethodEnhancedDeflated = 9,
  kMethodDclImploded = 10,
};

// General purpose bit flag.
enum : uint16_t {
  kFlagEncrypted = 0x0001,
  kFlagOption1 = 0x0002,  // compression option bits: deflate level
  kFlagOption2 = 0x0004,
  kFlagDataDescriptor = 0x0008,  // never written; when read, the local CRC is not checked
  kFlagUtf8Name = 0x0800,
};

// Internal attributes, bit 0: the text probe judged the source to be text.
constexpr uint16_t kInternalText = 0x0001;

// The version needed for a member written with method, raised to 20 when
// it is encrypted.
uint16_t versionNeeded(uint16_t method, bool encrypted);
// Option bits for deflate at level 1 to 9: level 1 sets both, 2 sets bit 2,
// 9 sets bit 1, the others neither.
uint16_t deflateLevelFlags(int level);

// ---- MS-DOS date and time ------------------------------------------------

struct DosFields {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// time = hour*2048 + minute*32 + second/2; date = (year-1980)*512 +
// month*32 + day; date in the high half. 0 (no time) for a year the date
// field cannot hold (before 1980 or after 2107).
DosDateTime packDosDateTime(const DosFields& fields);
DosFields unpackDosDateTime(DosDateTime value);
constexpr uint16_t dosDatePart(DosDateTime value) { return static_cast<uint16_t>(value >> 16); }
constexpr uint16_t dosTimePart(DosDateTime value) { return static_cast<uint16_t>(value); }
constexpr DosDateTime combineDosDateTime(uint16_t date, uint16_t time) { return uint32_t{date} << 16 | time; }

// ---- Record views -----------------------------------------------------------

template <class Byte>
class RecordImage {
 public:
  static constexpr bool kWritable = !std::is_const_v<Byte>;

  Byte* data() const { return image_; }
  // Bytes of the image that lie inside the view's buffer.
  size_t available() const { return available_; }

 protected:
  RecordImage(Byte* image, size_t available) : image_(image), available_(available) {}

  uint16_t get16(size_t offset) const { return load16(image_ + offset); }
  uint32_t get32(size_t offset) const { return load32(image_ + offset); }
  void put16(size_t offset, uint16_t v) const requires kWritable { store16(image_ + offset, v); }
  void put32(size_t offset, uint32_t v) const requires kWritable { store32(image_ + offset, v); }
  // length bytes from offset, cut at the end of the buffer.
  std::span<const uint8_t> slice(size_t offset, size_t length) const {
    if (offset >= available_) return {};
    return {image_ + offset, std::min(length, available_ - offset)};
  }
  std::string_view text(size_t offset, size_t length) const {
    auto bytes = slice(offset, length);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  Byte* image_;
  size_t available_;
};

// Local file header: 30 fixed bytes, name, extra field; the member's data
// follows with no data descriptor after it.
template <class Byte>
class BasicLocalHeader : public RecordImage<Byte> {
  using Base = RecordImage<Byte>;

 public:
  enum : size_t {
    kSignature = 0, kVersionNeeded = 4, kFlags = 6, kMethod = 8, kDateTime = 10, kCrc = 14,
    kCompressedSize = 18, kUncompressedSize = 22, kNameLength = 26, kExtraLength = 28,
  };

  explicit BasicLocalHeader(Byte* image) : Base(image, kLocalHeaderSize) { this->available_ = size(); }
  static std::optional<BasicLocalHeader> parse(std::span<Byte> bytes) {
    if (bytes.size() < kLocalHeaderSize || load32(bytes.data()) != kLocalHeaderSignature) return std::nullopt;
    return BasicLocalHeader(bytes.data(), bytes.size());
  }
  operator BasicLocalHeader<const uint8_t>() const requires Base::kWritable {
    return BasicLocalHeader<const uint8_t>(this->image_, this->available_);
  }

  uint32_t signature() const { return this->get32(kSignature); }
  uint16_t versionNeeded() const { return this->get16(kVersionNeeded); }
  uint16_t flags() const { return this->get16(kFlags); }
  uint16_t method() const { return this->get16(kMethod); }
  DosDateTime dateTime() const { return this->get32(kDateTime); }
  uint32_t crc() const { return this->get32(kCrc); }
  uint32_t compressedSize() const { return this->get32(kCompressedSize); }
  uint32_t uncompressedSize() const { return this->get32(kUncompressedSize); }
  uint16_t nameLength() const { return this->get16(kNameLength); }
  uint16_t extraLength() const { return this->get16(kExtraLength); }
  std::string_view name() const { return this->text(kLocalHeaderSize, nameLength()); }
  std::span<const uint8_t> extra() const { return this->slice(kLocalHeaderSize + nameLength(), extraLength()); }
  size_t size() const { return kLocalHeaderSize + nameLength() + extraLength(); }
  bool complete() const { return size() <= this->available_; }

 private:
  BasicLocalHeader(Byte* image, size_t available) : Base(image, available) {}
  template <class> friend class BasicLocalHeader;
};

// Central directory record: 46 fixed bytes, name, extra field, comment.
template <class Byte>
class BasicCentralRecord : public RecordImage<Byte> {
  using Base = RecordImage<Byte>;

 public:
  enum : size_t {
    kSignature = 0, kVersionMadeBy = 4, kVersionNeeded = 6, kFlags = 8, kMethod = 10, kDateTime = 12,
    kCrc = 16, kCompressedSize = 20, kUncompressedSize = 24, kNameLength = 28, kExtraLength = 30,
    kCommentLength = 32, kDiskNumberStart = 34, kInternalAttributes = 36, kExternalAttributes = 38,
    kLocalHeaderOffset = 42,
  };

  explicit BasicCentralRecord(Byte* image) : Base(image, kCentralHeaderSize) { this->available_ = size(); }
  static std::optional<BasicCentralRecord> parse(std::span<Byte> bytes) {
    if (bytes.size() < kCentralHeaderSize || load32(bytes.data()) != kCentralHeaderSignature)
      return std::nullopt;
    return BasicCentralRecord(bytes.data(), bytes.size());
  }
  operator BasicCentralRecord<const uint8_t>() const requires Base::kWritable {
    return BasicCentralRecord<const uint8_t>(this->image_, this->available_);
  }

  uint32_t signature() const { return this->get32(kSignature); }
  uint16_t versionMadeBy() const { return this->get16(kVersionMadeBy); }
  uint16_t versionNeeded() const { return this->get16(kVersionNeeded); }
  uint16_t flags() const { return this->get16(kFlags); }
  uint16_t method() const { return this->get16(kMethod); }
  // Time in the low half, date in the high half, exactly as stored.
  DosDateTime dateTime() const { return this->get32(kDateTime); }
  uint32_t crc() const { return this->get32(kCrc); }
  uint32_t compressedSize() const { return this->get32(kCompressedSize); }
  uint32_t uncompressedSize() const { return this->get32(kUncompressedSize); }
  uint16_t nameLength() const { return this->get16(kNameLength); }
  uint16_t extraLength() const { return this->get16(kExtraLength); }
  uint16_t commentLength() const { return this->get16(kCommentLength); }
  uint16_t diskNumberStart() const { return this->get16(kDiskNumberStart); }
  uint16_t internalAttributes() const { return this->get16(kInternalAttributes); }
  uint32_t externalAttributes() const { return this->get32(kExternalAttributes); }
  uint32_t localHeaderOffset() const { return this->get32(kLocalHeaderOffset); }
  std::string_view name() const { return this->text(kCentralHeaderSize, nameLength()); }
  std::span<const uint8_t> extra() const { return this->slice(kCentralHeaderSize + nameLength(), extraLength()); }
  std::string_view comment() const {
    return this->text(kCentralHeaderSize + nameLength() + extraLength(), commentLength());
  }
  size_t size() const { return kCentralHeaderSize + nameLength() + extraLength() + commentLength(); }
  bool complete() const { return size() <= this->available_; }

  void setSignature() const requires Base::kWritable { this->put32(kSignature, kCentralHeaderSignature); }
  void setVersionMadeBy(uint16_t v) const requires Base::kWritable { this->put16(kVersionMadeBy, v); }
  void setVersionNeeded(uint16_t v) const requires Base::kWritable { this->put16(kVersionNeeded, v); }
  void setFlags(uint16_t v) const requires Base::kWritable { this->put16(kFlags, v); }
  void setMethod(uint16_t v) const requires Base::kWritable { this->put16(kMethod, v); }
  void setDateTime(DosDateTime v) const requires Base::kWritable { this->put32(kDateTime, v); }
  void setCrc(uint32_t v) const requires Base::kWritable { this->put32(kCrc, v); }
  void setCompressedSize(uint32_t v) const requires Base::kWritable { this->put32(kCompressedSize, v); }
  void setUncompressedSize(uint32_t v) const requires Base::kWritable { this->put32(kUncompressedSize, v); }
  // The name, extra and comment lengths say where the variable parts lie;
  // the writer switches the extra length between the local and the central
  // one, and the view keeps cutting the parts at its buffer's end.
  void setNameLength(uint16_t v) const requires Base::kWritable { this->put16(kNameLength, v); }
  void setExtraLength(uint16_t v) const requires Base::kWritable { this->put16(kExtraLength, v); }
  void setCommentLength(uint16_t v) const requires Base::kWritable { this->put16(kCommentLength, v); }
  void setDiskNumberStart(uint16_t v) const requires Base::kWritable { this->put16(kDiskNumberStart, v); }
  void setInternalAttributes(uint16_t v) const requires Base::kWritable { this->put16(kInternalAttributes, v); }
  void setExternalAttributes(uint32_t v) const requires Base::kWritable { this->put32(kExternalAttributes, v); }
  void setLocalHeaderOffset(uint32_t v) const requires Base::kWritable { this->put32(kLocalHeaderOffset, v); }

 private:
  BasicCentralRecord(Byte* image, size_t available) : Base(image, available) {}
  template <class> friend class BasicCentralRecord;
};

// End of central directory record: 22 fixed bytes, archive comment.
template <class Byte>
class BasicEndRecord : public RecordImage<Byte> {
  using Base = RecordImage<Byte>;

 public:
  enum : size_t {
    kSignature = 0, kDiskNumber = 4, kCentralDisk = 6, kEntriesOnDisk = 8, kTotalEntries = 10,
    kCentralSize = 12, kCentralOffset = 16, kCommentLength = 20,
  };

  explicit BasicEndRecord(Byte* image) : Base(image, kEndRecordSize) { this->available_ = size(); }
  static std::optional<BasicEndRecord> parse(std::span<Byte> bytes) {
    if (bytes.size() < kEndRecordSize || load32(bytes.data()) != kEndRecordSignature) return std::nullopt;
    return BasicEndRecord(bytes.data(), bytes.size());
  }
  operator BasicEndRecord<const uint8_t>() const requires Base::kWritable {
    return BasicEndRecord<const uint8_t>(this->image_, this->available_);
  }

  uint32_t signature() const { return this->get32(kSignature); }
  uint16_t diskNumber() const { return this->get16(kDiskNumber); }
  uint16_t centralDisk() const { return this->get16(kCentralDisk); }
  uint16_t entriesOnDisk() const { return this->get16(kEntriesOnDisk); }
  uint16_t totalEntries() const { return this->get16(kTotalEntries); }
  uint32_t centralSize() const { return this->get32(kCentralSize); }
  uint32_t centralOffset() const { return this->get32(kCentralOffset); }
  uint16_t commentLength() const { return this->get16(kCommentLength); }
  std::string_view comment() const { return this->text(kEndRecordSize, commentLength()); }
  size_t size() const { return kEndRecordSize + commentLength(); }
  bool complete() const { return size() <= this->available_; }

  void setDiskNumber(uint16_t v) const requires Base::kWritable { this->put16(kDiskNumber, v); }
  void setCentralDisk(uint16_t v) const requires Base::kWritable { this->put16(kCentralDisk, v); }
  void setEntriesOnDisk(uint16_t v) const requires Base::kWritable { this->put16(kEntriesOnDisk, v); }
  void setTotalEntries(uint16_t v) const requires Base::kWritable { this->put16(kTotalEntries, v); }
  void setCentralSize(uint32_t v) const requires Base::kWritable { this->put32(kCentralSize, v); }
  void setCentralOffset(uint32_t v) const requires Base::kWritable { this->put32(kCentralOffset, v); }

 private:
  BasicEndRecord(Byte* image, size_t available) : Base(image, available) {}
  template <class> friend class BasicEndRecord;
};

using LocalHeader = BasicLocalHeader<uint8_t>;
using ConstLocalHeader = BasicLocalHeader<const uint8_t>;
using CentralRecord = BasicCentralRecord<uint8_t>;
using ConstCentralRecord = BasicCentralRecord<const uint8_t>;
using EndRecord = BasicEndRecord<uint8_t>;
using ConstEndRecord = BasicEndRecord<const uint8_t>;

// ---- Building records --------------------------------------------------------

// A fresh central record of this program: signature, version made by 25,
// every other fixed field 0, the three lengths from the parts, then name,
// extra field and comment. Empty when a part is longer than its 16-bit
// length field can say.
std::vector<uint8_t> buildCentralRecord(std::string_view name, std::span<const uint8_t> extra,
                                        std::string_view comment);
// The same with the fixed fields copied from an existing record.
std::vector<uint8_t> rebuildCentralRecord(ConstCentralRecord from, std::string_view name,
                                          std::span<const uint8_t> extra, std::string_view comment);

// The 30 fixed bytes of a member's local header: the signature, then central
// bytes 6 to 31 as they stand (version needed through extra length). The
// caller has set the central extra length to the local extra length first.
std::array<uint8_t, kLocalHeaderSize> localHeaderFixedPart(ConstCentralRecord central);
// The whole local header: the fixed part, the central record's name, extra.
std::vector<uint8_t> buildLocalHeader(ConstCentralRecord central, std::span<const uint8_t> extra);

// An end record with only the signature, zero counts and the comment (the
// end record of a new archive when the comment is empty). Empty when the
// comment is longer than 65535 bytes.
std::vector<uint8_t> buildEndRecord(std::string_view comment);
// The same with the other fixed fields copied from an existing end record.
std::vector<uint8_t> rebuildEndRecord(ConstEndRecord from, std::string_view comment);

// ---- Extra field -------------------------------------------------------------

constexpr uint16_t kNtfsExtraTag = 0x000A;
constexpr uint16_t kAuthenticityExtraTag = 0x0007;
constexpr uint16_t kUnixExtraTag = 0x756E;   // "ASi Unix"
constexpr size_t kNtfsExtraSize = 36;
constexpr size_t kUnixExtraSize = 18;
constexpr int kHostUnix = 3;

struct ExtraBlock {
  uint16_t tag;
  std::span<const uint8_t> data;
};
// The blocks of an extra field (tag, data size, data), in order. A block
// that would run past the end of the field ends the list.
std::vector<ExtraBlock> extraBlocks(std::span<const uint8_t> extra);

// File times in the order the file system reports them: creation, last
// access, last modification (UTC FILETIMEs).
using FileTimes = std::array<FileTime, 3>;
enum : size_t { kCreationTime = 0, kAccessTime = 1, kModificationTime = 2 };

using NtfsExtraBlock = std::array<uint8_t, kNtfsExtraSize>;
// The NTFS time block: tag 0x000A, size 32, four reserved zero bytes,
// attribute 1 of size 24 holding the modification, access and creation
// times, each eight little-endian bytes.
NtfsExtraBlock buildNtfsExtra(std::span<const FileTime, 3> fileTimes);
// The times of an NTFS block that begins a local extra field, or none. Only
// the first block is looked at; inside it the last attribute 1 of size 24
// wins. Nothing outside the field is ever read.
std::optional<FileTimes> readNtfsExtra(std::span<const uint8_t> localExtra);

// A file's Unix mode travels in the "ASi Unix" block, which leaves the
// member's host, attributes and name as they are: tag 0x756E, size 14, the
// CRC-32 of the 10 bytes that follow, the 16-bit mode (type and permission
// bits), a 32-bit link size of 0, and the 16-bit owner and group (an id
// too large for 16 bits is stored as 65534, "nobody").
using UnixExtraBlock = std::array<uint8_t, kUnixExtraSize>;
UnixExtraBlock buildUnixExtra(uint32_t unixMode, uint32_t owner, uint32_t group);
// The mode of the first "ASi Unix" block of an extra field whose CRC
// holds, or none.
std::optional<uint16_t> readUnixExtra(std::span<const uint8_t> extra);
// The Unix mode a member was stored with: from a Unix host, the high half of
// the external attributes, as other archivers store it; otherwise (and when
// that half is 0) an "ASi Unix" block of the central extra field. None when
// neither gives one, or when the mode is not that of a plain file or
// folder (a symbolic link, a device).
std::optional<uint16_t> storedUnixMode(ConstCentralRecord member);

}  // namespace qarvo
