// Archives this program writes, judged by independent readers: Info-ZIP
// unzip, 7-Zip and Python's zipfile must test them clean and extract every
// member byte for byte with its name, modification time (to two seconds)
// and read-only attribute, at every level and method we write and with
// encryption; our own extract must give back the same bytes. Names outside
// ASCII (in code page 437, and beyond it) must come back as the same bytes
// from every reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

const std::time_t kStamp = utcTime(2020, 5, 6, 7, 8, 10);

// Checks an archive with Python's zipfile: testzip, then every member
// against the file of the same name under the source folder (bytes, time,
// read-only bit). Prints one line per fault, or OK.
constexpr const char* kPythonCheck = R"(
import os, sys, time, zipfile
archive, source, password = sys.argv[1], sys.argv[2], sys.argv[3].encode()
faults = []
with zipfile.ZipFile(archive) as z:
    if password: z.setpassword(password)
    bad = z.testzip()
    if bad: faults.append('testzip: ' + bad)
    for info in z.infolist():
        path = os.path.join(source, info.filename)
        if info.is_dir():
            if not os.path.isdir(path): faults.append('no folder ' + info.filename)
            continue
        if z.read(info) != open(path, 'rb').read(): faults.append('bytes of ' + info.filename)
        stamp = time.mktime(info.date_time + (0, 0, -1))
        if abs(stamp - os.stat(path).st_mtime) > 2: faults.append('time of ' + info.filename)
        readonly = not (os.stat(path).st_mode & 0o200)
        if bool(info.external_attr & 1) != readonly: faults.append('read-only bit of ' + info.filename)
print('\n'.join(faults) or 'OK')
)";

class AddPeersTest : public QarvoTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"unzip", kSevenZip, "python3"}) REQUIRE_PEER(tool);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a text file\n";
    std::string runs(300000, 'a');
    runs.replace(100000, 50000, std::string(50000, 'b'));
    files_ = {{"empty.dat", ""},
              {"one.bin", "x"},
              {"exact64k.bin", randomBytes<std::string>(65536, 3).substr(0, 32768) + text.substr(0, 32768)},
              {"random.bin", randomBytes<std::string>(200000, 7)},
              {"runs.bin", runs},
              {"text.txt", text},
              {"dir/nested.txt", "inside a folder\n"},
              {"readonly.txt", "do not touch\n"}};
    for (const auto& [name, bytes] : files_) dir.write("src/" + name, bytes, kStamp);
    chmod((dir / "src/readonly.txt").c_str(), 0444);
  }

  RunResult inSrc(const std::vector<std::string>& args) { return run(args, {.cwd = dir / "src"}); }

  RunResult shell(const std::string& script, EnvChanges env = {}) {
    return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path(), .env = env});
  }

  std::string pythonCheck(const std::string& archive, const std::string& password) {
    dir.write("check.py", kPythonCheck);
    return runProgram("python3", {"check.py", archive, "src", password}, {.cwd = dir.path()}).out;
  }

  // Every source file under out, with its bytes, time and (unless our own
  // extract, which by default masks it off) read-only bit.
  void expectExtracted(const std::string& out, bool readOnlyKept = true) {
    for (const auto& [name, bytes] : files_) {
      SCOPED_TRACE(out + "/" + name);
      ASSERT_TRUE(dir.exists(out + "/" + name));
      EXPECT_EQ(dir.read(out + "/" + name), bytes);
      EXPECT_LE(std::abs(dir.mtime(out + "/" + name) - kStamp), 2);
      struct stat st {};
      stat((dir / out / name).c_str(), &st);
      if (readOnlyKept) {
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, name == "readonly.txt");
      }
    }
  }

  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(AddPeersTest, EveryLevelAndEncryptionPassesThePeersAndExtractsByteForByte) {
  struct Case {
    std::vector<std::string> options;
    std::string password;
  } cases[] = {
      {{"-store"}, ""},
      {{"-level=1"}, ""},
      {{"-level=2"}, ""},
      {{}, ""},
      {{"-level=9"}, ""},
      {{"-noextended"}, ""},
      {{"-password=secret"}, "secret"},
      {{"-store", "-password=p4ss"}, "p4ss"},
      {{"-span"}, ""},
      {{"-span", "-password=secret"}, "secret"},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::string options;
    for (const auto& option : c.options) options += option + " ";
    SCOPED_TRACE(options);
    std::string archive = "t";
    archive += std::to_string(index++) + ".zip";
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-add", "-recurse", "-path", "../" + archive, "*.*"});
    RunResult added = inSrc(args);
    ASSERT_EQ(added.exitCode, 0) << added;

    std::string p = c.password.empty() ? "" : " -P " + c.password;
    EXPECT_EQ(shell("unzip -tq" + p + " " + archive).exitCode, 0);
    std::string sevenP = c.password.empty() ? "" : " -p" + c.password;
    EXPECT_EQ(shell(std::string(kSevenZip) + " t" + sevenP + " " + archive).exitCode, 0);
    EXPECT_EQ(pythonCheck(archive, c.password), "OK\n");

    std::string byUnzip = "unzip_" + archive;
    ASSERT_EQ(shell("unzip -q" + p + " -d " + byUnzip + " " + archive).exitCode, 0);
    expectExtracted(byUnzip);

    std::string ours = "ours_" + archive;
    dir.makeDir(ours);
    std::vector<std::string> extract = {"-extract", "-directories", archive, ours + "/"};
    if (!c.password.empty()) extract.insert(extract.begin(), "-password=" + c.password);
    RunResult r = run(extract);
    EXPECT_EQ(r.exitCode, 0) << r;
    expectExtracted(ours, false);
  }
}

// Deflate's option bits follow the level and stay when a member that does
// not shrink falls back to storing; the text probe marks text members.
TEST_F(AddPeersTest, MethodFlagsAndTextAttributeFollowTheLevel) {
  struct Case {
    std::string level;
    int flags;
  } cases[] = {{"1", 6}, {"2", 4}, {"5", 0}, {"9", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + c.level);
    std::string archive = "l" + c.level + ".zip";
    ASSERT_EQ(inSrc({"-level=" + c.level, "-add", "../" + archive, "text.txt", "random.bin"}).exitCode, 0);
    dir.write("flags.py",
              "import sys, zipfile\n"
              "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
              "    print(i.filename, i.compress_type, i.flag_bits & 6, i.internal_attr, i.create_version)\n");
    std::string out = runProgram("python3", {"flags.py", archive}, {.cwd = dir.path()}).out;
    std::string flags = std::to_string(c.flags);
    EXPECT_THAT(out, HasSubstr("text.txt 8 " + flags + " 1 25\n"));
    EXPECT_THAT(out, HasSubstr("random.bin 0 " + flags + " 0 25\n"));
  }
}

TEST_F(AddPeersTest, NamesOutsideAsciiComeBackAsTheSameBytes) {
  const std::vector<std::string> names = {"caf\xc3\xa9.txt", "\xc3\x84rger \xc3\x9f.txt",
                                          "\xe6\x97\xa5\xe6\x9c\xac\xe2\x82\xac.txt"};
  for (const auto& name : names) dir.write("names/" + name, name, kStamp);
  ASSERT_EQ(run({"-add", "n.zip", "names/*.*"}).exitCode, 0);
  // A second run copies the members written by the first.
  dir.write("other.txt", "other");
  ASSERT_EQ(run({"-add", "n.zip", "other.txt"}).exitCode, 0);

  dir.write("names.py",
            "import zipfile\n"
            "z = zipfile.ZipFile('n.zip')\n"
            "for i in z.infolist(): print(i.filename, i.flag_bits & 0x800, i.create_system)\n");
  std::string listed = runProgram("python3", {"names.py"}, {.cwd = dir.path(), .env = {{"LC_ALL", "C.UTF-8"}}}).out;
  // Code page 437 holds the first two; the third is stored as UTF-8.
  EXPECT_THAT(listed, HasSubstr(names[0] + " 0 0\n"));
  EXPECT_THAT(listed, HasSubstr(names[1] + " 0 0\n"));
  EXPECT_THAT(listed, HasSubstr(names[2] + " 2048 0\n"));

  EXPECT_EQ(shell("unzip -tq n.zip").exitCode, 0);
  EXPECT_EQ(shell(std::string(kSevenZip) + " t n.zip").exitCode, 0);
  ASSERT_EQ(shell(std::string(kSevenZip) + " x -oby7zz n.zip").exitCode, 0);
  ASSERT_EQ(shell("unzip -q -d byunzip n.zip", {{"LC_ALL", "C.UTF-8"}}).exitCode, 0);
  dir.makeDir("ours");
  ASSERT_EQ(run({"-extract", "n.zip", "ours/"}).exitCode, 0);
  for (const char* out : {"by7zz", "byunzip", "ours"})
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(out) + "/" + name);
      ASSERT_TRUE(dir.exists(std::string(out) + "/" + name));
      EXPECT_EQ(dir.read(std::string(out) + "/" + name), name);
    }
}

}  // namespace
}  // namespace qarvo::test
