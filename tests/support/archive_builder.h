// Small archives assembled in a test from member descriptions: local
// headers, the data as given (the method is only a label), the central
// directory and the end record, with every field under the test's control.
// An ImageStream (support/test_bytes.h) lets the central-directory loader
// read them without a file. The other way round, firstMember takes apart an
// archive that another tool wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/test_bytes.h"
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

struct ArchiveMember {
  ConstCentralRecord central;
  std::span<const uint8_t> data;   // the compressed size's bytes after the local header
};

// The first member of an archive, found from its end record; it points into
// the archive, which must outlive it.
inline std::optional<ArchiveMember> firstMember(const Bytes& archive) {
  std::span<const uint8_t> all(archive);
  for (size_t at = archive.size() >= kEndRecordSize ? archive.size() - kEndRecordSize + 1 : 0; at-- > 0;) {
    auto end = ConstEndRecord::parse(all.subspan(at));
    if (!end) continue;
    auto central = ConstCentralRecord::parse(all.subspan(std::min<size_t>(end->centralOffset(), all.size())));
    if (!central || !central->complete()) return std::nullopt;
    auto local = ConstLocalHeader::parse(all.subspan(std::min<size_t>(central->localHeaderOffset(), all.size())));
    if (!local || !local->complete()) return std::nullopt;
    size_t start = central->localHeaderOffset() + local->size();
    if (start + central->compressedSize() > all.size()) return std::nullopt;
    return ArchiveMember{*central, all.subspan(start, central->compressedSize())};
  }
  return std::nullopt;
}
std::optional<ArchiveMember> firstMember(Bytes&& archive) = delete;

}  // namespace qarvo::test
