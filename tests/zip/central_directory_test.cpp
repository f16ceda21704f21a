// The central-directory loader on archives built in memory: the damage each
// kind of broken archive is reported as, the end-record search, stray bytes,
// directories larger than one chunk, records larger than a chunk, the names
// converted from code page 437, and archives cut short or corrupted at every
// byte (which must never make the loader read outside its buffers; the
// sanitizer build checks that).
#include "zip/central_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace qarvo::test {
namespace {

constexpr uint32_t kLimit = kMemberLimit;

std::optional<Internal> load(CentralDirectory& directory, const std::string& bytes, uint32_t limit = kLimit) {
  ImageStream stream(bytes);
  return directory.load(stream, static_cast<uint32_t>(bytes.size()), limit);
}

std::vector<std::string> namesOf(const CentralDirectory& directory) {
  std::vector<std::string> names;
  for (CentralEntry entry : directory.entries()) names.emplace_back(ConstCentralRecord(entry).name());
  return names;
}

std::vector<TestMember> threeMembers() {
  return {{.name = "one.txt", .data = "first"},
          {.name = "dir/two.bin", .data = std::string(300, 'x'), .comment = "member note"},
          {.name = "three", .data = ""}};
}

// The end record of an archive built by buildArchive (no comment).
ConstEndRecord endOf(const std::string& archive) {
  size_t end = archive.rfind("PK\x05\x06");
  return ConstEndRecord(reinterpret_cast<const uint8_t*>(archive.data() + end));
}

// The archive with its end record's field at offset replaced.
std::string withEndField16(std::string archive, size_t offset, uint16_t value) {
  size_t end = archive.rfind("PK\x05\x06");
  store16(reinterpret_cast<uint8_t*>(archive.data() + end + offset), value);
  return archive;
}
std::string withEndField32(std::string archive, size_t offset, uint32_t value) {
  size_t end = archive.rfind("PK\x05\x06");
  store32(reinterpret_cast<uint8_t*>(archive.data() + end + offset), value);
  return archive;
}

TEST(CentralDirectoryTest, LoadsEveryRecordInDirectoryOrder) {
  CentralDirectory directory;
  ASSERT_EQ(load(directory, buildArchive(threeMembers(), "the archive comment")), std::nullopt);
  EXPECT_EQ(directory.entryCount(), 3u);
  EXPECT_EQ(namesOf(directory), (std::vector<std::string>{"one.txt", "dir/two.bin", "three"}));
  EXPECT_EQ(directory.endRecord().comment(), "the archive comment");
  ConstCentralRecord second(directory.entries()[1]);
  EXPECT_EQ(second.comment(), "member note");
  EXPECT_EQ(second.uncompressedSize(), 300u);
  EXPECT_EQ(second.crc(), dataCrc(std::string(300, 'x')));
}

TEST(CentralDirectoryTest, ReportsEachKindOfDamage) {
  const std::string good = buildArchive(threeMembers());
  const uint32_t centralOffset = endOf(good).centralOffset();
  std::string bigCount = buildArchive({{.name = "a"}});
  bigCount = withEndField16(bigCount, EndRecord::kTotalEntries, 16384);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t limit;
    std::optional<Internal> damage;
  } cases[] = {
      {"21 bytes", std::string(21, '\0'), kLimit, Internal::TooSmall},
      {"no end signature", std::string(5000, 'z'), kLimit, Internal::NoCentralSignature},
      {"offset misses the directory", withEndField32(good, EndRecord::kCentralOffset, centralOffset + 1), kLimit,
       Internal::ReadError},
      {"offset past the file", withEndField32(good, EndRecord::kCentralOffset, 0xFFFFFF00u), kLimit,
       Internal::ReadError},
      {"more members counted than present", withEndField16(good, EndRecord::kTotalEntries, 4), kLimit,
       Internal::NoCentralSignature},
      {"comment length past the end", withEndField16(good, EndRecord::kCommentLength, 10), kLimit,
       Internal::PrematureEnd},
      {"directory size past the end", withEndField32(good, EndRecord::kCentralSize, 0x7FFFFFFF), kLimit,
       Internal::PrematureEnd},
      {"count at the -204 limit", bigCount, kMemberLimitCompat204, Internal::TooManyFiles},
      {"count below the limit", bigCount, kLimit, Internal::NoCentralSignature},
  };
  for (const Case& c : cases) {
    CentralDirectory directory;
    EXPECT_EQ(load(directory, c.bytes, c.limit), c.damage) << c.what;
    EXPECT_TRUE(directory.entries().empty()) << c.what;
  }
}

TEST(CentralDirectoryTest, ArchivesWithoutMembers) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"22-byte end record", endRecordOf(0, 0, 0)},
      {"count 0, offset anywhere", endRecordOf(0, 0, 12345)},
      {"leading bytes", std::string(3000, 'q') + endRecordOf(0, 0, 0, "comment")},
  };
  for (const Case& c : cases) {
    CentralDirectory directory;
    EXPECT_EQ(load(directory, c.bytes), std::nullopt) << c.what;
    EXPECT_EQ(directory.entryCount(), 0u) << c.what;
    EXPECT_TRUE(directory.entries().empty()) << c.what;
  }
}

// The search takes the signature nearest the end: an end record copied into
// the archive comment wins over the real one.
TEST(CentralDirectoryTest, EndSignatureInTheCommentWins) {
  std::string fake = endRecordOf(0, 0, 0);
  CentralDirectory directory;
  ASSERT_EQ(load(directory, buildArchive(threeMembers(), "before " + fake)), std::nullopt);
  EXPECT_EQ(directory.entryCount(), 0u);
  EXPECT_EQ(directory.endRecord().comment(), "");
}

// The window search steps back 1002 bytes at a time; an end record at any
// distance from the end is found, also across a window boundary.
TEST(CentralDirectoryTest, FindsTheEndRecordAtAnyDistanceFromTheEnd) {
  for (size_t trailing : {0, 1, 979, 980, 1001, 1002, 1003, 2004, 5000}) {
    std::string archive = buildArchive(threeMembers());
    archive = withEndField16(archive, EndRecord::kCommentLength, static_cast<uint16_t>(trailing));
    archive += std::string(trailing, 'c');
    CentralDirectory directory;
    ASSERT_EQ(load(directory, archive), std::nullopt) << trailing;
    EXPECT_EQ(directory.entryCount(), 3u) << trailing;
    EXPECT_EQ(directory.endRecord().comment().size(), trailing);
  }
}

TEST(CentralDirectoryTest, SkipsStrayBytesBetweenRecords) {
  std::vector<TestMember> members = threeMembers();
  std::string archive = buildArchive(members);
  size_t second = archive.find("PK\x01\x02");
  second = archive.find("PK\x01\x02", second + 4);
  const std::string junk = "junk PK\x01 and PK";
  archive.insert(second, junk);
  archive = withEndField32(archive, EndRecord::kCentralSize, endOf(archive).centralSize() + uint32_t(junk.size()));
  CentralDirectory directory;
  ASSERT_EQ(load(directory, archive), std::nullopt);
  EXPECT_EQ(namesOf(directory), (std::vector<std::string>{"one.txt", "dir/two.bin", "three"}));
}

// A directory of several chunks: records that straddle chunk boundaries,
// comments that carry a central signature, and one record longer than a
// whole chunk, all come out whole and in order.
TEST(CentralDirectoryTest, LoadsDirectoriesLargerThanAChunk) {
  std::vector<TestMember> members;
  for (int i = 0; i < 1500; ++i) {
    TestMember m{.name = "folder/member-" + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'n')};
    if (i % 97 == 0) m.comment = "PK\x01\x02 looks like a record " + std::to_string(i);
    if (i == 700) {  // the largest record there can be
      m.name = std::string(65535, 'N');
      m.comment = std::string(65535, 'C');
      m.centralExtra = std::vector<uint8_t>(65535, 0xEE);
    }
    members.push_back(m);
  }
  CentralDirectory directory;
  ASSERT_EQ(load(directory, buildArchive(members)), std::nullopt);
  ASSERT_EQ(directory.entries().size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    ConstCentralRecord r(directory.entries()[i]);
    ASSERT_EQ(r.name(), members[i].name) << i;
    ASSERT_EQ(r.comment(), members[i].comment) << i;
    ASSERT_EQ(r.extraLength(), members[i].centralExtra.size()) << i;
  }
}

TEST(CentralDirectoryTest, NamesFromMsDosHostsAreConvertedFromCodePage437) {
  const std::string cp437 = "caf\x82 \x9b.txt";  // é and ¢ in code page 437
  const std::string utf8 = "caf\xc3\xa9 \xc2\xa2.txt";
  std::vector<TestMember> members = {
      {.name = cp437, .versionMadeBy = 0x0014, .comment = "kept", .centralExtra = {1, 0, 2, 0, 9, 9}},
      {.name = cp437, .versionMadeBy = 0x0B14},              // NTFS host as this program reads it
      {.name = cp437, .versionMadeBy = 0x0314},              // Unix: as stored
      {.name = utf8, .flags = kFlagUtf8Name, .versionMadeBy = 0x0014},  // UTF-8 flag: as stored
  };
  CentralDirectory directory;
  ASSERT_EQ(load(directory, buildArchive(members)), std::nullopt);
  EXPECT_EQ(namesOf(directory), (std::vector<std::string>{utf8, utf8, cp437, utf8}));
  ConstCentralRecord first(directory.entries()[0]);
  EXPECT_EQ(first.nameLength(), utf8.size());
  EXPECT_EQ(first.comment(), "kept");
  EXPECT_EQ(std::vector<uint8_t>(first.extra().begin(), first.extra().end()),
            (std::vector<uint8_t>{1, 0, 2, 0, 9, 9}));
}

// Every prefix of an archive and every byte of it inverted: the loader
// reports damage or loads, and every entry it gives lies whole in memory.
TEST(CentralDirectoryTest, SurvivesTruncationAndCorruptionAnywhere) {
  const std::string good = buildArchive(threeMembers(), "comment");
  auto check = [](const std::string& bytes, const std::string& what) {
    CentralDirectory directory;
    std::optional<Internal> damage = load(directory, bytes);
    EXPECT_TRUE(!damage || (*damage >= Internal::ReadError && *damage <= Internal::TooManyFiles)) << what;
    for (CentralEntry entry : directory.entries()) {
      ConstCentralRecord r(entry);
      volatile size_t sum = 0;
      for (char c : r.name()) sum = sum + static_cast<unsigned char>(c);
      for (char c : r.comment()) sum = sum + static_cast<unsigned char>(c);
    }
  };
  for (size_t length = 0; length < good.size(); ++length) check(good.substr(0, length), "cut at " + std::to_string(length));
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0xFF);
    check(bad, "byte " + std::to_string(i) + " inverted");
  }
}

TEST(CentralDirectoryTest, NewArchiveHasTheEmptyEndRecord) {
  CentralDirectory directory;
  directory.makeEmpty();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(directory.endRecord().data()), 22), endRecordOf(0, 0, 0));
  EXPECT_EQ(directory.entryCount(), 0u);
}

}  // namespace
}  // namespace qarvo::test
