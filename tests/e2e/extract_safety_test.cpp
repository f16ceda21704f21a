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

// Members that lie over one another (five central records over one local
// header of a megabyte of zeros), or whose data runs into the central
// directory, are refused by test and extract alike, with a warning each;
// nothing is written and the run does not end well.
TEST_F(ExtractSafetyTest, OverlappingMembersAreNeitherTestedGoodNorExtracted) {
  ASSERT_EQ(python("import struct, zipfile\n"
                   "with zipfile.ZipFile('one.zip', 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('a.txt', bytes(1 << 20))\n"
                   "raw = open('one.zip', 'rb').read()\n"
                   "cd, eocd = raw.rfind(b'PK\\x01\\x02'), raw.rfind(b'PK\\x05\\x06')\n"
                   "entries = b''.join(raw[cd:cd + 46] + bytes([97 + i]) + raw[cd + 47:eocd] for i in range(5))\n"
                   "end = bytearray(raw[eocd:])\n"
                   "struct.pack_into('<HHII', end, 8, 5, 5, len(entries), cd)\n"
                   "open('bomb.zip', 'wb').write(raw[:cd] + entries + end)\n"
                   "with zipfile.ZipFile('into.zip', 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('a.txt', 'a' * 1000)\n"
                   "raw = bytearray(open('into.zip', 'rb').read())\n"
                   "size = struct.unpack_from('<I', raw, 18)[0] + 20\n"
                   "struct.pack_into('<I', raw, 18, size)\n"
                   "struct.pack_into('<I', raw, raw.rfind(b'PK\\x01\\x02') + 20, size)\n"
                   "open('into.zip', 'wb').write(raw)\n")
                .exitCode,
            0);
  struct Case {
    const char* archive;
    int members;
    const char* warning;
  } cases[] = {{"bomb.zip", 5, " - its data lies over another member's"},
               {"into.zip", 1, "a.txt - its data lies over the central directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-test", c.archive},
                                                 std::vector<std::string>{"-extract", c.archive, "out/"}}) {
      RunResult r = run(args);
      EXPECT_EQ(r.exitCode, 9) << r;   // "No file(s) found": not one member was good
      size_t warnings = 0;
      for (size_t at = r.err.find("(W5) Warning! Unexpected size in .ZIP file "); at != std::string::npos;
           at = r.err.find("(W5)", at + 1))
        ++warnings;
      EXPECT_EQ(warnings, static_cast<size_t>(c.members)) << r;
      EXPECT_THAT(r.err, HasSubstr(c.warning)) << r;
      EXPECT_FALSE(dir.exists("out") && !dir.list("out").empty()) << r;
    }
  }
}

}  // namespace
}  // namespace qarvo::test
