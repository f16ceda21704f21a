// Extraction that neither loses nor exposes what is on disk: a member this
// build cannot decode leaves an existing file alone, and files come back
// with the permissions they were archived with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/peers.h"
#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

class ExtractSafetyTest : public QarvoTest {
 protected:
  RunResult python(const std::string& script) { return runProgram("python3", {"-c", script}, {.cwd = dir.path()}); }
  RunResult shell(const std::string& script) { return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path()}); }

  // Files (and a private folder) whose permissions say something.
  void writeFilesWithModes() {
    for (const auto& [name, mode] : kModes) {
      if (name.ends_with('/')) continue;
      dir.write("src/" + name, name + "\n");
    }
    for (const auto& [name, mode] : kModes) ASSERT_EQ(chmod((dir / "src" / name).c_str(), mode), 0) << name;
  }

  // The permission bits of everything under folder, by name.
  std::map<std::string, unsigned> modesUnder(const std::string& folder) {
    std::map<std::string, unsigned> modes;
    for (const auto& name : dir.list(folder)) {
      struct stat st;
      EXPECT_EQ(stat((dir / folder / name).c_str(), &st), 0) << name;
      modes[name] = st.st_mode & 07777;
    }
    return modes;
  }

  const std::map<std::string, unsigned> kModes = {
      {"private.txt", 0600}, {"script.sh", 0755}, {"readonly.txt", 0444}, {"setuid", 04755},
      {"shared.txt", 0664},  {"secret/", 0700},   {"secret/key", 0400}};
};

// The method field of the member x.txt is set in both headers after Python
// wrote it stored.
TEST_F(ExtractSafetyTest, MemberInAMethodWithoutDecoderLeavesAnExistingFileAlone) {
  struct Case {
    int method;
    const char* warning;
  } cases[] = {{3, "(W16) Warning! Can't extract reduced files x.txt"},
               {12, "(W18) Warning! Unknown compression method for file: x.txt"}};
  for (const Case& c : cases) {
    ASSERT_EQ(python("import zipfile, struct\n"
                     "zipfile.ZipFile('m.zip', 'w').writestr('x.txt', 'new data')\n"
                     "raw = bytearray(open('m.zip', 'rb').read())\n"
                     "struct.pack_into('<H', raw, 8, " + std::to_string(c.method) + ")\n"
                     "struct.pack_into('<H', raw, raw.rfind(b'PK\\x01\\x02') + 10, " + std::to_string(c.method) + ")\n"
                     "open('m.zip', 'wb').write(raw)\n")
                  .exitCode,
              0);
    dir.write("out/x.txt", "precious\n");
    RunResult r = run({"-extract", "-overwrite", "m.zip", "out/"});
    // Nothing was extracted: "No file(s) found".
    EXPECT_EQ(r.exitCode, 9) << r;
    EXPECT_THAT(r.err, HasSubstr(c.warning)) << r;
    EXPECT_EQ(dir.read("out/x.txt"), "precious\n") << c.method;
  }
}

// What qarvo25 archives on Linux comes back with its permission bits, the
// user's umask aside; setuid is never restored. The records stay those of
// an MS-DOS host with the attribute byte as before (the mode travels in an
// extra block), and the peers test the archive clean.
TEST_F(ExtractSafetyTest, PermissionsComeBackAsTheyWere) {
  for (const char* tool : {"unzip", kSevenZip}) REQUIRE_PEER(tool);
  writeFilesWithModes();
  RunResult add = run({"-add", "-directories", "m.zip", "*.*"}, {.cwd = dir / "src"});
  ASSERT_EQ(add.exitCode, 0) << add;
  RunResult test = shell("unzip -tq src/m.zip && 7zz t src/m.zip >/dev/null");
  EXPECT_EQ(test.exitCode, 0) << test;
  RunResult records = python("import zipfile\n"
                             "for i in zipfile.ZipFile('src/m.zip').infolist():\n"
                             "    print(i.filename, i.create_system, i.external_attr)\n");
  EXPECT_THAT(records.out, HasSubstr("readonly.txt 0 33\n")) << records;   // read-only and archive
  EXPECT_THAT(records.out, HasSubstr("secret/ 0 16\n")) << records;
  EXPECT_THAT(records.out, HasSubstr("private.txt 0 32\n")) << records;

  RunResult r = shell("umask 077; exec " + std::string(QARVO_BINARY) + " -extract -directories src/m.zip out/");
  ASSERT_EQ(r.exitCode, 0) << r;
  std::map<std::string, unsigned> expected = {
      {"private.txt", 0600}, {"script.sh", 0755}, {"readonly.txt", 0444}, {"setuid", 0755},
      {"shared.txt", 0664},  {"secret/", 0700},   {"secret/key", 0400}};
  EXPECT_EQ(modesUnder("out"), expected);
}

// Members of Unix-host archives that other tools wrote get the modes they
// were stored with, as unzip gives them.
TEST_F(ExtractSafetyTest, UnixHostMembersGetTheModesUnzipGivesThem) {
  for (const char* tool : {"zip", "unzip", kSevenZip}) REQUIRE_PEER(tool);
  writeFilesWithModes();
  for (const std::string make : {"zip -qr ../peer.zip .", "7zz a -bd -tzip ../peer.zip . >/dev/null"}) {
    SCOPED_TRACE(make);
    fs::remove(dir / "peer.zip");
    fs::remove_all(dir / "ours");
    fs::remove_all(dir / "theirs");
    ASSERT_EQ(shell("cd src && " + make).exitCode, 0);
    RunResult unzip = shell("unzip -q peer.zip -d theirs");
    ASSERT_EQ(unzip.exitCode, 0) << unzip;
    RunResult r = run({"-extract", "-directories", "peer.zip", "ours/"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(modesUnder("ours"), modesUnder("theirs"));
    EXPECT_EQ(modesUnder("ours")["script.sh"], 0755u);
  }
}

}  // namespace
}  // namespace qarvo::test
