// Small archives assembled in a test from member descriptions: local
// headers, the data as given (the method is only a label), the central
// directory and the end record, with every field under the test's control.
// An in-memory stream lets the central-directory loader read them without
// a file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "zip/crc32.h"
#include "zip/records.h"

namespace qarvo::test {

struct TestMember {
  std::string name{};
  std::string data{};
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t versionMadeBy = 20;  // MS-DOS host, format 2.0
  uint16_t versionNeeded = 10;
  DosDateTime dateTime = 0x58210000;  // 1 Jan 2024, 00:00
  std::optional<uint32_t> uncompressedSize{};  // default: the data's size
  std::optional<uint32_t> crc{};             // default: the data's CRC-32
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0x20;
  std::string comment{};
  std::vector<uint8_t> centralExtra{};
  std::vector<uint8_t> localExtra{};
};

inline uint32_t dataCrc(const std::string& data) {
  return ~crc32Update(data.data(), data.size(), 0xFFFFFFFFu);
}

inline std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The central record of a member whose local header lies at offset.
inline std::vector<uint8_t> centralRecordOf(const TestMember& m, uint32_t offset) {
  std::vector<uint8_t> image = buildCentralRecord(m.name, m.centralExtra, m.comment);
  CentralRecord r(image.data());
  r.setVersionMadeBy(m.versionMadeBy);
  r.setVersionNeeded(m.versionNeeded);
  r.setFlags(m.flags);
  r.setMethod(m.method);
  r.setDateTime(m.dateTime);
  r.setCrc(m.crc.value_or(dataCrc(m.data)));
  r.setCompressedSize(static_cast<uint32_t>(m.data.size()));
  r.setUncompressedSize(m.uncompressedSize.value_or(static_cast<uint32_t>(m.data.size())));
  r.setInternalAttributes(m.internalAttributes);
  r.setExternalAttributes(m.externalAttributes);
  r.setLocalHeaderOffset(offset);
  return image;
}

inline std::string localHeaderOf(const TestMember& m) {
  std::vector<uint8_t> central = centralRecordOf(m, 0);
  std::vector<uint8_t> image = rebuildCentralRecord(ConstCentralRecord(central.data()), m.name, m.localExtra, "");
  return asText(buildLocalHeader(ConstCentralRecord(image.data()), m.localExtra));
}

// The end record that closes a directory of count records and size bytes
// starting at offset.
inline std::string endRecordOf(uint16_t count, uint32_t size, uint32_t offset, std::string_view comment = {}) {
  std::vector<uint8_t> end = buildEndRecord(comment);
  EndRecord e(end.data());
  e.setEntriesOnDisk(count);
  e.setTotalEntries(count);
  e.setCentralSize(size);
  e.setCentralOffset(offset);
  return asText(end);
}

inline std::string buildArchive(const std::vector<TestMember>& members, std::string_view comment = {}) {
  std::string out;
  std::string central;
  for (const TestMember& m : members) {
    central += asText(centralRecordOf(m, static_cast<uint32_t>(out.size())));
    out += localHeaderOf(m);
    out += m.data;
  }
  uint32_t offset = static_cast<uint32_t>(out.size());
  out += central;
  out += endRecordOf(static_cast<uint16_t>(members.size()), static_cast<uint32_t>(central.size()), offset, comment);
  return out;
}

// A read-only stream over bytes held in memory, seekable like a file.
class ImageStream : public Stream {
 public:
  explicit ImageStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int read(void* buffer, uint32_t count, uint32_t* got) override {
    size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    *got = static_cast<uint32_t>(std::min<size_t>(count, left));
    if (*got) std::memcpy(buffer, bytes_.data() + position_, *got);
    position_ += *got;
    return 0;
  }
  uint32_t size() const override { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t seek(int64_t offset, int origin) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : static_cast<int64_t>(bytes_.size());
    if (base + offset < 0 || base + offset > 0xFFFFFFFE) return 0xFFFFFFFFu;
    position_ = static_cast<uint32_t>(base + offset);
    return position_;
  }

 private:
  std::string bytes_;
  uint32_t position_ = 0;
};

}  // namespace qarvo::test
