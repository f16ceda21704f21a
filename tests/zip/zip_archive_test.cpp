// ZipArchive on archive files: which archives a wild-card name opens for
// reading and for writing commands, a missing archive, the member lookup,
// and the local headers and data the extract and update commands read
// through it (ahead of them), including the damage that ends the run there.
#include "zip/zip_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/archive_builder.h"

namespace qarvo::test {
namespace {

using ::testing::ExitedWithCode;

// What view and test, add, and delete ask of the archive.
constexpr ArchiveSettings kReading{.mustExist = true};
constexpr ArchiveSettings kAdding{.forWriting = true};
constexpr ArchiveSettings kDeleting{.forWriting = true, .mustExist = true};

class ZipArchiveTest : public TempDirTest {
 protected:
  std::string path(const std::string& name) const { return (dir / name).string(); }

  // Opens name (completed as the command line would) and loads it.
  void open(ZipArchive& archive, const std::string& name) {
    archive.configure(kReading);
    archive.setArchiveName(path(name), {});
    ASSERT_TRUE(archive.openArchive());
    archive.readEndRecord();
  }
};

std::vector<std::string> openedNames(ZipArchive& archive) {
  std::vector<std::string> names;
  while (archive.openArchive()) {
    names.push_back(archive.name().substr(archive.fileNamePart()));
    archive.closeArchive();
  }
  return names;
}

TEST_F(ZipArchiveTest, WildcardNameOpensEveryMatchForReadingAndTheFirstForWriting) {
  for (const char* name : {"a1.zip", "a2.zip", "b.zip"}) dir.write(name, buildArchive({{.name = name}}));
  struct Case {
    ArchiveSettings settings;
    std::vector<std::string> expected;
  } cases[] = {{kReading, {"a1.zip", "a2.zip"}}, {{}, {"a1.zip", "a2.zip"}}, {kAdding, {"a1.zip"}},
               {kDeleting, {"a1.zip"}}};
  for (const Case& c : cases) {
    ZipArchive archive;
    archive.configure(c.settings);
    archive.setArchiveName(path("a*.zip"), {});
    EXPECT_EQ(openedNames(archive), c.expected) << "for writing " << c.settings.forWriting;
  }
}

TEST_F(ZipArchiveTest, MissingArchiveIsNewForCommandsThatMayCreateIt) {
  ZipArchive archive;
  archive.configure(kAdding);
  archive.setArchiveName(path("new"), {});
  ASSERT_TRUE(archive.openArchive());
  EXPECT_TRUE(archive.isNew());
  EXPECT_EQ(archive.name(), path("new.zip"));
  archive.readEndRecord();
  EXPECT_EQ(archive.entryCount(), 0u);
  EXPECT_EQ(archive.endRecord().signature(), kEndRecordSignature);
  EXPECT_FALSE(archive.openArchive());
}

TEST_F(ZipArchiveTest, MissingArchiveEndsTheRunForCommandsThatNeedIt) {
  ZipArchive archive;
  archive.configure(kReading);
  archive.setArchiveName(path("gone"), {});
  EXPECT_EXIT(archive.openArchive(), ExitedWithCode(12), "Can't find .ZIP file: .*gone.zip");
}

TEST_F(ZipArchiveTest, FindsMembersAndTheirData) {
  std::vector<TestMember> members = {
      {.name = "first.txt", .data = "alpha"},
      {.name = "Sub\\Second.TXT", .data = "beta", .localExtra = {0x34, 0x12, 2, 0, 7, 8}},
      {.name = "descriptor.bin", .data = "gamma", .flags = kFlagDataDescriptor},
  };
  std::string bytes = buildArchive(members);
  // A writer that sets bit 3 leaves the local CRC 0.
  size_t third = bytes.find(localHeaderOf(members[2]));
  store32(reinterpret_cast<uint8_t*>(bytes.data() + third + LocalHeader::kCrc), 0);
  dir.write("m.zip", bytes);

  ZipArchive archive;
  open(archive, "m");
  ASSERT_EQ(archive.entries().size(), 3u);
  CentralEntry second = archive.findMember("Sub/Second.TXT");
  ASSERT_EQ(second, archive.entries()[1]);
  EXPECT_EQ(archive.findMember("sub/second.txt"), nullptr);
  EXPECT_EQ(archive.findMember("nothing"), nullptr);

  const std::string expected[] = {"alpha", "beta", "gamma"};
  for (size_t i = 0; i < 3; ++i) {
    ConstCentralRecord central(archive.entries()[i]);
    uint32_t position = archive.locateLocalHeader(archive.entries()[i]);
    EXPECT_EQ(position, central.localHeaderOffset() + kLocalHeaderSize + central.nameLength() +
                            members[i].localExtra.size());
    std::string data(expected[i].size(), '\0');
    archive.readExactly(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(data, expected[i]);
  }
  archive.locateLocalHeader(second);
  EXPECT_EQ(std::vector<uint8_t>(archive.localExtra().begin(), archive.localExtra().end()),
            (std::vector<uint8_t>{0x34, 0x12, 2, 0, 7, 8}));
}

// Bytes that differ at every position, so data read from the wrong place
// shows.
std::string numbered(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    data[i] = static_cast<char>(seed >> 24);
  }
  return data;
}

// What a caller that is handed the stream does with it: reads elsewhere,
// then puts it back where it was.
void peekAtStart(ZipArchive& archive) {
  FileStream& stream = archive.archiveStream();
  uint32_t saved = stream.position();
  uint8_t signature[4];
  ASSERT_TRUE(readAt(stream, 0, signature, sizeof signature));
  stream.seek(saved, 0);
}

// The reader reads ahead of its callers: members in any order, data read in
// pieces on either side of the buffer's sizes, a member larger than the
// buffer, and the stream handed out and used between pieces must all give
// the bytes that are there.
TEST_F(ZipArchiveTest, ReadsMembersInAnyOrderAndPieces) {
  std::vector<TestMember> members;
  for (size_t size : {10, 5000, 100, 70000, 0, 20000, 3})
    members.push_back({.name = "m" + std::to_string(members.size()), .data = numbered(size, size)});
  dir.write("ahead.zip", buildArchive(members));
  struct Case {
    std::vector<size_t> order;
    uint32_t piece;
    bool streamUsedBetween;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5, 6}, 7, false},
      {{0, 1, 2, 3, 4, 5, 6}, 60000, false},
      {{6, 5, 4, 3, 2, 1, 0}, 14000, false},
      {{2, 0, 6, 3, 1, 5, 4, 2}, 1, false},
      {{0, 2, 1, 5, 3, 6, 4}, 999, true},
  };
  for (const Case& c : cases) {
    ZipArchive archive;
    open(archive, "ahead");
    for (size_t i : c.order) {
      archive.locateLocalHeader(archive.entries()[i]);
      std::string data(members[i].data.size(), '\0');
      for (uint32_t at = 0; at < data.size(); at += c.piece) {
        uint32_t piece = std::min<uint32_t>(c.piece, static_cast<uint32_t>(data.size()) - at);
        archive.readExactly(data.data() + at, piece);
        if (c.streamUsedBetween) peekAtStart(archive);
      }
      EXPECT_EQ(data, members[i].data) << "member " << i << ", pieces of " << c.piece;
    }
  }
}

TEST_F(ZipArchiveTest, DamagedLocalHeadersEndTheRun) {
  std::string bytes = buildArchive({{.name = "a", .data = "data"}});
  std::string wrongCrc = bytes;
  wrongCrc[LocalHeader::kCrc] ^= 1;
  std::string noSignature = bytes;
  noSignature[0] = 'X';
  std::string beyondEnd = bytes;
  size_t central = bytes.find("PK\x01\x02");
  store32(reinterpret_cast<uint8_t*>(beyondEnd.data() + central + CentralRecord::kLocalHeaderOffset),
            static_cast<uint32_t>(bytes.size() - 10));
  struct Case {
    const char* file;
    std::string bytes;
    int code;
    const char* message;
  } cases[] = {
      {"crc.zip", wrongCrc, 154, "\\(Z154\\) Local header corrupt or not found  a"},
      {"sig.zip", noSignature, 154, "\\(Z154\\) Local header corrupt or not found  a"},
      {"end.zip", beyondEnd, 153, "\\(Z153\\) Premature end of .ZIP  .*end.zip"},
  };
  for (const Case& c : cases) {
    dir.write(c.file, c.bytes);
    ZipArchive archive;
    open(archive, c.file);
    EXPECT_EXIT(archive.locateLocalHeader(archive.entries()[0]), ExitedWithCode(c.code), c.message)
        << c.file;
  }
}

TEST_F(ZipArchiveTest, ReadingPastTheEndEndsTheRun) {
  dir.write("short.zip", buildArchive({{.name = "a", .data = "data"}}));
  ZipArchive archive;
  open(archive, "short");
  archive.locateLocalHeader(archive.entries()[0]);
  std::vector<uint8_t> buffer(1000);
  EXPECT_EXIT(archive.readExactly(buffer.data(), 1000), ExitedWithCode(153), "Z153");
}

}  // namespace
}  // namespace qarvo::test
