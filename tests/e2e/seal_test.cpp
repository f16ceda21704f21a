// The authenticity seal end to end: an archive sealed with -authenticity
// names its creator when it is tested or extracted, and any change made
// afterwards without sealing again shows as a warning; where the identity
// comes from and what happens without one; and peers read sealed archives
// as they read any other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/archive_builder.h"
#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kIdentity = "QA1234 Jane Tester";
constexpr const char* kVerified = "Authenticity verified; sealed by:";

// Rebuilds a sealed archive with Python's zipfile, member for member (the
// same attributes and central extra fields), except that the second member
// also gets the first member's seal block: two seals in one archive.
constexpr const char* kDoubleSeal = R"(
import struct, sys, zipfile
def blocks(extra):
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack('<HH', extra[at:at + 4])
        yield tag, extra[at:at + 4 + size]
        at += 4 + size
with zipfile.ZipFile(sys.argv[1]) as old, zipfile.ZipFile(sys.argv[2], 'w') as new:
    infos = old.infolist()
    seal = b''.join(b for tag, b in blocks(infos[0].extra) if tag == 7)
    for index, info in enumerate(infos):
        copy = zipfile.ZipInfo(info.filename, info.date_time)
        copy.create_system, copy.create_version = info.create_system, info.create_version
        copy.internal_attr, copy.external_attr = info.internal_attr, info.external_attr
        copy.extra = info.extra + (seal if index == 1 else b'')
        new.writestr(copy, old.read(info))
)";

// Changes one byte of a stored member's data and puts the new CRC-32 in
// both its headers, as someone who edits an archive by hand would: the
// member still tests clean, only its content differs. False when the
// archive has no stored, unencrypted, non-empty member of that name.
bool changeStoredByte(Bytes& archive, std::string_view name) {
  std::span<const uint8_t> all(archive);
  for (size_t at = archive.size() >= kEndRecordSize ? archive.size() - kEndRecordSize + 1 : 0; at-- > 0;) {
    auto end = ConstEndRecord::parse(all.subspan(at));
    if (!end) continue;
    size_t position = end->centralOffset();
    for (uint16_t i = 0; i < end->totalEntries() && position < archive.size(); ++i) {
      auto central = ConstCentralRecord::parse(all.subspan(position));
      if (!central || !central->complete()) return false;
      size_t record = position;
      position += central->size();
      if (central->name() != name) continue;
      if (central->method() != kMethodStored || (central->flags() & kFlagEncrypted) || central->compressedSize() == 0)
        return false;
      size_t local = central->localHeaderOffset();
      auto header = ConstLocalHeader::parse(all.subspan(std::min(local, archive.size())));
      if (!header || !header->complete()) return false;
      size_t start = local + header->size();
      if (start + central->compressedSize() > archive.size()) return false;
      archive[start] = static_cast<uint8_t>(archive[start] + 1);
      uint32_t crc = ~crc32Update(archive.data() + start, central->compressedSize(), 0xFFFFFFFFu);
      CentralRecord(archive.data() + record).setCrc(crc);
      store32(archive.data() + local + 14, crc);
      return true;
    }
    return false;
  }
  return false;
}

class SealTest : public QarvoTest {
 protected:
  void SetUp() override {
    dir.write("a.txt", "alpha alpha alpha\n");
    dir.write("b.txt", "bravo bravo\n");
    dir.write("c.txt", "charlie\n");
    dir.write("new.txt", "a later addition\n");
  }

  RunResult sealed(std::vector<std::string> args, EnvChanges env = {{"QARVO_IDENTITY", kIdentity}}) {
    return run(args, {.env = env});
  }

  void makeSealed() {
    RunResult r = sealed({"-add", "-authenticity", "-store", "s.zip", "a.txt", "b.txt", "c.txt"});
    ASSERT_EQ(r.exitCode, 0) << r;
  }

  void changeByteOf(const std::string& member) {
    std::string text = dir.read("s.zip");
    Bytes bytes(text.begin(), text.end());
    ASSERT_TRUE(changeStoredByte(bytes, member));
    dir.write("s.zip", asText(bytes));
  }
};

TEST_F(SealTest, ChangesAfterSealingAreReported) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> check;
    const char* warning;   // nullptr: the identity is printed
    EnvChanges checkEnv{};
  };
  auto runs = [this](std::vector<std::string> args) {
    return [this, args] {
      RunResult r = run(args);
      ASSERT_EQ(r.exitCode, 0) << r;
    };
  };
  auto nothing = [] {};
  const std::vector<Case> cases = {
      {"nothing changed, test", nothing, {"-test", "s.zip"}, nullptr},
      {"nothing changed, extract", nothing, {"-extract", "s.zip", "out/"}, nullptr},
      {"only some members tested", nothing, {"-test", "s.zip", "b.txt"}, nullptr},
      // Members whose files are kept are not read; their stored
      // fingerprints stand.
      {"existing files not overwritten", runs({"-extract", "s.zip", "out/", "b.txt"}),
       {"-extract", "-overwrite=never", "s.zip", "out/"}, nullptr},
      {"a member added without sealing", runs({"-add", "s.zip", "new.txt"}), {"-test", "s.zip"}, nullptr},
      {"one byte of a member changed, CRC fixed", [this] { changeByteOf("b.txt"); }, {"-test", "s.zip"}, "(W23)"},
      // Its CRC, fixed to match, is part of the sum too.
      {"the changed member is not tested", [this] { changeByteOf("b.txt"); }, {"-test", "s.zip", "a.txt"}, "(W23)"},
      {"a sealed member replaced without sealing",
       [this, runs] {
         dir.write("b.txt", "bravo, rewritten\n");
         runs({"-add", "s.zip", "b.txt"})();
       },
       {"-extract", "s.zip", "out/"}, "(W23)"},
      {"the member holding the seal deleted", runs({"-delete", "s.zip", "a.txt"}), {"-test", "s.zip"}, "(W22)"},
      {"two seal blocks",
       [this] {
         dir.write("double.py", kDoubleSeal);
         RunResult r = runProgram("python3", {"double.py", "s.zip", "s2.zip"}, {.cwd = dir.path()});
         ASSERT_EQ(r.exitCode, 0) << r;
         std::filesystem::rename(dir / "s2.zip", dir / "s.zip");
       },
       {"-test", "s.zip"}, "(W22)"},
      {"checked with another seal key", nothing, {"-test", "s.zip"}, "(W23)", {{"QARVO_SEAL_KEY", "another key"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove(dir / "s.zip");
    dir.write("b.txt", "bravo bravo\n");
    makeSealed();
    c.change();
    RunResult r = run(c.check, {.env = c.checkEnv});
    if (c.warning) {
      EXPECT_EQ(r.exitCode, 1) << r;
      EXPECT_THAT(r.err, HasSubstr(std::string(c.warning) + " Warning! Authenticity Verification Failed!")) << r;
      EXPECT_THAT(r.out, Not(HasSubstr(kVerified))) << r;
    } else {
      EXPECT_EQ(r.exitCode, 0) << r;
      EXPECT_EQ(r.err, "") << r;
      EXPECT_THAT(r.out, HasSubstr(kVerified)) << r;
      EXPECT_THAT(r.out, HasSubstr("Identification code: QA1234\n")) << r;
      EXPECT_THAT(r.out, HasSubstr("Name:                Jane Tester\n")) << r;
    }
  }
}

TEST_F(SealTest, SealedMembersAreMarkedAndExtractedWhole) {
  makeSealed();
  ASSERT_EQ(run({"-add", "s.zip", "new.txt"}).exitCode, 0);
  RunResult r = run({"-extract", "s.zip", "out/"});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_THAT(r.out, HasSubstr("out/b.txt    [seal]\n")) << r;
  EXPECT_THAT(r.out, HasSubstr("out/new.txt  \n")) << r;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "new.txt"})
    EXPECT_EQ(dir.read(std::string("out/") + name), dir.read(name)) << name;
}

TEST_F(SealTest, ArchiveWithoutSealSaysNothing) {
  ASSERT_EQ(run({"-add", "plain.zip", "a.txt"}).exitCode, 0);
  RunResult r = run({"-test", "plain.zip"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.err, "") << r;
  EXPECT_THAT(r.out, Not(HasSubstr("seal"))) << r;
}

// The identity comes from QARVO_IDENTITY, else the file beside the
// configuration store; without a usable one nothing is written.
TEST_F(SealTest, IdentitySources) {
  struct Case {
    const char* what;
    std::optional<std::string> variable;
    std::optional<std::string> file;
    const char* code;   // nullptr: the run is refused
    const char* name;
  };
  const std::vector<Case> cases = {
      {"variable", "XY9876 Ann Other", std::nullopt, "XY9876", "Ann Other"},
      {"variable wins over file", "XY9876 Ann Other", "FILE01\nFrom File\n", "XY9876", "Ann Other"},
      {"file", std::nullopt, "FILE01\r\nFrom File\r\n", "FILE01", "From File"},
      {"neither", std::nullopt, std::nullopt, nullptr, nullptr},
      {"code too short", "XY98 Ann", std::nullopt, nullptr, nullptr},
      {"no name", "XY9876", std::nullopt, nullptr, nullptr},
      {"control character in name", "XY9876 Ann\x1b[2J", std::nullopt, nullptr, nullptr},
      {"name too long", "XY9876 " + std::string(59, 'n'), std::nullopt, nullptr, nullptr},
      {"file without a name line", std::nullopt, "FILE01\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "s.zip");
    std::filesystem::remove(dir.home() / "identity");
    if (c.file) dir.write(dir.home() / "identity", *c.file);
    EnvChanges env;
    if (c.variable) env["QARVO_IDENTITY"] = *c.variable;
    RunResult add = run({"-add", "-authenticity", "s.zip", "a.txt"}, {.home = dir.home(), .env = env});
    if (!c.code) {
      EXPECT_EQ(add.exitCode, 4) << add;
      EXPECT_THAT(add.err, HasSubstr("identity")) << add;
      EXPECT_FALSE(dir.exists("s.zip"));
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "new.txt"}));
      continue;
    }
    ASSERT_EQ(add.exitCode, 0) << add;
    RunResult test = run({"-test", "s.zip"});
    EXPECT_EQ(test.exitCode, 0) << test;
    EXPECT_THAT(test.out, HasSubstr(std::string("Identification code: ") + c.code + "\n")) << test;
    EXPECT_THAT(test.out, HasSubstr(std::string("Name:                ") + c.name + "\n")) << test;
  }
}

// AVEXTRA.TXT of the current folder travels in the seal and is shown with
// its control characters made visible.
TEST_F(SealTest, ExtraTextTravelsInTheSeal) {
  dir.write("AVEXTRA.TXT", "Release 4.2\nsigned off\x1b]0;x\x07\n");
  ASSERT_EQ(sealed({"-add", "-authenticity", "s.zip", "a.txt"}).exitCode, 0);
  std::filesystem::remove(dir / "AVEXTRA.TXT");
  RunResult r = run({"-test", "s.zip"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_THAT(r.out, HasSubstr("Release 4.2\nsigned off^[]0;x^G\n")) << r;
}

// A sealed update keeps one seal whatever was sealed before: re-sealing
// after a change makes the archive verify again.
TEST_F(SealTest, SealingAgainAfterAChangeVerifies) {
  makeSealed();
  dir.write("b.txt", "bravo, rewritten\n");
  ASSERT_EQ(sealed({"-add", "-authenticity", "s.zip", "b.txt", "new.txt"}).exitCode, 0);
  RunResult r = run({"-test", "s.zip"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.err, "") << r;
  EXPECT_THAT(r.out, HasSubstr(kVerified)) << r;
}

// Peers test sealed archives clean and give back every member byte for
// byte. "a0.bin" is a member whose fingerprint, were it kept in the
// external attributes, would read to 7-Zip as the mode of a symbolic link.
TEST_F(SealTest, PeersReadSealedArchives) {
  for (const char* tool : {"unzip", kSevenZip, "python3"}) REQUIRE_PEER(tool);
  dir.write("src/a0.bin", "\xa0");
  dir.write("src/random.bin", randomBytes<std::string>(100000, 5));
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "sealed line " + std::to_string(i) + "\n";
  dir.write("src/text.txt", text);
  dir.write("src/empty.txt", "");
  RunResult add = run({"-add", "-authenticity", "-directories", "../s.zip", "*"},
                      {.cwd = dir / "src", .env = {{"QARVO_IDENTITY", kIdentity}}});
  ASSERT_EQ(add.exitCode, 0) << add;
  auto shell = [this](const std::string& script) {
    return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path()});
  };
  RunResult unzipTest = shell("unzip -t s.zip");
  EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest;
  RunResult sevenTest = shell(std::string(kSevenZip) + " t s.zip");
  EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest;
  RunResult python = shell("python3 -c \"import zipfile; assert zipfile.ZipFile('s.zip').testzip() is None\"");
  EXPECT_EQ(python.exitCode, 0) << python;
  RunResult extracted = shell("unzip -q s.zip -d by-unzip && " + std::string(kSevenZip) +
                              " x -oby-7zz s.zip >/dev/null && python3 -c \"import zipfile; "
                              "zipfile.ZipFile('s.zip').extractall('by-python')\"");
  ASSERT_EQ(extracted.exitCode, 0) << extracted;
  for (const char* reader : {"by-unzip", "by-7zz", "by-python"}) {
    EXPECT_EQ(dir.list(reader), dir.list("src")) << reader;
    for (const char* name : {"a0.bin", "random.bin", "text.txt", "empty.txt"}) {
      std::filesystem::path file = dir / reader / name;
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) << file;
      EXPECT_EQ(dir.read(file), dir.read(std::string("src/") + name)) << file;
    }
  }
}

}  // namespace
}  // namespace qarvo::test
