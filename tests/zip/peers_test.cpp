// Records against independent tools. Archives written by Python's zipfile
// and by Info-ZIP zip (kept as fixtures) are parsed here and every central
// field is compared with what Python's reader reports; an archive assembled
// here from built records must pass Python's, Info-ZIP unzip's and 7-Zip's
// own tests, and 7-Zip must take the file's times from our NTFS block.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/peers.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/test_bytes.h"
#include "zip/crc32.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

std::string toHex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) hex += {digits[b >> 4], digits[b & 15]};
  return hex.empty() ? "-" : hex;
}
std::string toHex(std::string_view text) { return toHex({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }

class PeerTest : public TempDirTest {
 protected:
  // Standard output of a shell command run in the test's folder, which
  // must succeed.
  std::string run(const std::string& command) {
    RunResult r = runProgram("/bin/sh", {"-c", command}, {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    return r.out;
  }
};

// Python's view of an archive, one line per member with the central fields
// in the order describeCentral() writes them.
constexpr const char* kPythonDump = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("archive", z.comment.hex() or "-", len(z.infolist()))
for i in z.infolist():
    name = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
    print(name.hex(), i.create_system, i.create_version, i.extract_version, i.flag_bits,
          i.compress_type, "%d-%d-%d %d:%d:%d" % i.date_time, "%08x" % i.CRC, i.compress_size,
          i.file_size, i.volume, i.internal_attr, i.external_attr, i.header_offset,
          i.extra.hex() or "-", i.comment.hex() or "-")
)";

std::string describeCentral(ConstCentralRecord r) {
  DosFields t = unpackDosDateTime(r.dateTime());
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", r.crc());
  std::ostringstream line;
  line << toHex(r.name()) << ' ' << hostSystem(r.versionMadeBy()) << ' ' << (r.versionMadeBy() & 0xFF) << ' '
       << r.versionNeeded() << ' ' << r.flags() << ' ' << r.method() << ' ' << t.year << '-' << t.month << '-'
       << t.day << ' ' << t.hour << ':' << t.minute << ':' << t.second << ' ' << crc << ' ' << r.compressedSize()
       << ' ' << r.uncompressedSize() << ' ' << r.diskNumberStart() << ' ' << r.internalAttributes() << ' '
       << r.externalAttributes() << ' ' << r.localHeaderOffset() << ' ' << toHex(r.extra()) << ' '
       << toHex(r.comment());
  return line.str();
}

struct ParsedArchive {
  std::string description;  // in the dump's format
  std::vector<ConstCentralRecord> members;  // views into the parsed bytes
};

// Finds the end record from the back and walks the central directory, the
// way the archive reader does, checking each member's local header.
ParsedArchive parseArchive(const std::vector<uint8_t>& bytes) {
  ParsedArchive parsed;
  std::optional<ConstEndRecord> end;
  for (size_t p = bytes.size() >= kEndRecordSize ? bytes.size() - kEndRecordSize + 1 : 0; p-- > 0 && !end;)
    end = ConstEndRecord::parse(std::span(bytes).subspan(p));
  if (!end) {
    ADD_FAILURE() << "no end record";
    return parsed;
  }
  EXPECT_TRUE(end->complete());
  std::ostringstream out;
  out << "archive " << toHex(end->comment()) << ' ' << end->totalEntries() << '\n';
  size_t at = end->centralOffset();
  for (int i = 0; i < end->totalEntries(); ++i) {
    auto r = ConstCentralRecord::parse(std::span(bytes).subspan(std::min(at, bytes.size())));
    if (!r || !r->complete()) {
      ADD_FAILURE() << "central record " << i << " at " << at;
      break;
    }
    auto local = ConstLocalHeader::parse(std::span(bytes).subspan(std::min<size_t>(r->localHeaderOffset(), bytes.size())));
    EXPECT_TRUE(local && local->complete()) << i;
    if (local) {
      EXPECT_EQ(local->name(), r->name());
      EXPECT_EQ(local->method(), r->method());
      EXPECT_EQ(local->compressedSize(), r->compressedSize());
    }
    parsed.members.push_back(*r);
    out << describeCentral(*r) << '\n';
    at += r->size();
  }
  EXPECT_EQ(at - end->centralOffset(), end->centralSize());
  parsed.description = out.str();
  return parsed;
}

// An NTFS block, its times and a few odd fields that every reader must keep
// apart: a member comment, text and archive attributes, a UTF-8 name.
TEST_F(PeerTest, ArchiveWrittenByPythonZipfile) {
  REQUIRE_PEER("python3");
  dir.write("dump.py", kPythonDump);
  const Bytes bytes = toBytes(fixture("zip/fixtures/records-python.zip.b64"));
  dir.write("py.zip", asText(bytes));
  ParsedArchive parsed = parseArchive(bytes);
  EXPECT_EQ(parsed.description, run("python3 dump.py py.zip"));
  ASSERT_EQ(parsed.members.size(), 3u);
  EXPECT_TRUE(parsed.members[2].flags() & kFlagUtf8Name);
  EXPECT_EQ(readNtfsExtra(parsed.members[0].extra()),
            (FileTimes{132591616670000000, 132591616690000000, 132591616680000000}));
}

TEST_F(PeerTest, ArchiveWrittenByInfoZip) {
  REQUIRE_PEER("python3");
  dir.write("dump.py", kPythonDump);
  const Bytes bytes = toBytes(fixture("zip/fixtures/records-infozip.zip.b64"));
  dir.write("iz.zip", asText(bytes));
  ParsedArchive parsed = parseArchive(bytes);
  EXPECT_EQ(parsed.description, run("python3 dump.py iz.zip"));
  ASSERT_EQ(parsed.members.size(), 3u);
  // Info-ZIP's extra blocks (extended time, Unix ids) split cleanly.
  for (ConstCentralRecord r : parsed.members) {
    size_t covered = 0;
    for (const ExtraBlock& b : extraBlocks(r.extra())) covered += 4 + b.data.size();
    EXPECT_EQ(covered, r.extra().size()) << r.name();
  }
}

// Builds the archive the writer would for one stored file and one
// directory: the NTFS block in the local header, and in the central record
// too when ntfsInCentral (as in the 2.04-compatible mode).
std::vector<uint8_t> buildSmallArchive(std::string_view content, const FileTimes& times, DosDateTime stamp,
                                       bool ntfsInCentral = false) {
  std::vector<uint8_t> archive;
  std::vector<std::vector<uint8_t>> central;
  NtfsExtraBlock ntfs = buildNtfsExtra(times);

  auto addMember = [&](std::string_view name, std::string_view data, uint32_t attributes, uint16_t internal) {
    std::span<const uint8_t> centralExtra;
    if (ntfsInCentral) centralExtra = ntfs;
    std::vector<uint8_t> image = buildCentralRecord(name, centralExtra, "");
    CentralRecord r(image.data());
    r.setVersionNeeded(versionNeeded(kMethodStored, false));
    r.setMethod(kMethodStored);
    r.setDateTime(stamp);
    r.setCrc(data.empty() ? 0 : ~crc32Update(data.data(), data.size(), 0xFFFFFFFF));
    r.setCompressedSize(static_cast<uint32_t>(data.size()));
    r.setUncompressedSize(static_cast<uint32_t>(data.size()));
    r.setInternalAttributes(internal);
    r.setExternalAttributes(attributes);
    r.setLocalHeaderOffset(static_cast<uint32_t>(archive.size()));
    r.setExtraLength(static_cast<uint16_t>(ntfs.size()));
    std::vector<uint8_t> local = buildLocalHeader(r, ntfs);
    r.setExtraLength(static_cast<uint16_t>(centralExtra.size()));
    archive.insert(archive.end(), local.begin(), local.end());
    archive.insert(archive.end(), data.begin(), data.end());
    central.push_back(image);
  };
  addMember("hello.txt", content, kAttrArchive, kInternalText);
  addMember("sub/", "", kAttrDirectory, 0);

  size_t centralStart = archive.size();
  for (const auto& image : central) archive.insert(archive.end(), image.begin(), image.end());
  std::vector<uint8_t> endImage = buildEndRecord("built here");
  EndRecord end(endImage.data());
  end.setEntriesOnDisk(static_cast<uint16_t>(central.size()));
  end.setTotalEntries(static_cast<uint16_t>(central.size()));
  end.setCentralSize(static_cast<uint32_t>(archive.size() - centralStart));
  end.setCentralOffset(static_cast<uint32_t>(centralStart));
  archive.insert(archive.end(), endImage.begin(), endImage.end());
  return archive;
}

// 2021-03-04 05:06:07 UTC as a FILETIME.
constexpr int64_t kUnixSeconds = 1614834367;
constexpr FileTime kFileTime = (kUnixSeconds + 11644473600) * 10000000;

TEST_F(PeerTest, BuiltArchivePassesPythonsTest) {
  REQUIRE_PEER("python3");
  dir.write("dump.py", kPythonDump);
  std::vector<uint8_t> archive =
      buildSmallArchive("Hello, world!\n", {kFileTime, kFileTime, kFileTime}, packDosDateTime({2021, 3, 4, 5, 6, 7}));
  dir.write("ours.zip", asText(archive));
  run("python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(\"ours.zip\").testzip() is not None)'");
  std::string dump = run("python3 dump.py ours.zip");
  EXPECT_EQ(dump, parseArchive(archive).description);
  EXPECT_NE(dump.find(" 0 25 10 0 0 2021-3-4 5:6:6 "), std::string::npos) << dump;
}

TEST_F(PeerTest, BuiltArchivePassesUnzipsTest) {
  REQUIRE_PEER("unzip");
  std::vector<uint8_t> archive =
      buildSmallArchive("Hello, world!\n", {kFileTime, kFileTime, kFileTime}, packDosDateTime({1999, 1, 1, 0, 0, 0}));
  dir.write("ours.zip", asText(archive));
  run("unzip -tq ours.zip");
  run("unzip -q ours.zip -d out");
  EXPECT_EQ(dir.read("out/hello.txt"), "Hello, world!\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out" / "sub"));
}

// 7-Zip takes a member's times from the NTFS block of its central record,
// so the block's order of times (modification, access, creation) shows.
TEST_F(PeerTest, SevenZipReadsTheTimesOfOurNtfsBlock) {
  REQUIRE_PEER(kSevenZip);
  constexpr int64_t kDay = 86400LL * 10000000;
  std::vector<uint8_t> archive = buildSmallArchive(
      "Hello, world!\n", {kFileTime - 2 * kDay, kFileTime - kDay, kFileTime}, packDosDateTime({1999, 1, 1, 0, 0, 0}),
      true);
  dir.write("ours.zip", asText(archive));
  run(std::string(kSevenZip) + " t ours.zip");
  run(std::string(kSevenZip) + " x -oout ours.zip");
  struct stat info {};
  ASSERT_EQ(stat((dir / "out" / "hello.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, kUnixSeconds);
  EXPECT_EQ(info.st_atime, kUnixSeconds - 86400);
}

}  // namespace
}  // namespace qarvo::test
