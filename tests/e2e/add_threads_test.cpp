// Members compressed on several threads: a run with QARVO_THREADS=2 (and
// 3, more workers than this machine may have processors) must print, warn,
// fail and write exactly what the same run on one thread does, byte for
// byte, at every level and method and with encryption, and also when files
// vanish, grow or cannot be opened after the scan, when the disk fills up
// and when control-c comes. Encrypted members differ only by the random
// bytes of their encryption headers, so they are compared decrypted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/qarvo_test.h"
#include "support/test_bytes.h"
#include "codec/bytes.h"
#include "zip/crypt.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

class AddThreadsTest : public QarvoTest {
 protected:
  // Enough small files for several batches, text that deflates, noise that
  // is stored once from memory and once read again, an empty file and a
  // folder.
  void SetUp() override {
    for (int i = 0; i < 150; ++i) {
      std::string line = "line " + std::to_string(i) + " of a small file\n";
      std::string text;
      for (int j = 0; j <= i % 7; ++j) text += line;
      dir.write("src/small/f" + std::to_string(1000 + i) + ".txt", text);
    }
    std::string text;
    while (text.size() < 300000) text += "Every line of this text says the same thing once more, ";
    dir.write("src/mid.txt", text);
    dir.write("src/noise-small.bin", randomBytes<std::string>(5000, 1));
    dir.write("src/noise.bin", randomBytes<std::string>(1500000, 2));
    dir.write("src/empty", "");
    dir.makeDir("src/sub");
  }

  // Without the NTFS time block: it holds the access times, which the
  // first run's reading may move before the second run's scan.
  RunResult add(const std::vector<std::string>& options, const std::string& threads, const std::string& archive) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-noextended", "-add", "-directories", archive, "src/"});
    return run(args, {.env = {{"QARVO_THREADS", threads}}});
  }

  RunResult shell(const std::string& script, const std::string& threads) {
    return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path(), .env = {{"QARVO_THREADS", threads}}});
  }

  bool temporaryFileLeft() {
    for (const auto& name : dir.list())
      if (name.starts_with("QVZ")) return true;
    return false;
  }
};

// The archive with the data of each encrypted member decrypted and its
// header's eleven random bytes cleared, walking the local headers.
std::string withoutRandomBytes(std::string archive, const std::string& password) {
  size_t at = 0;
  while (at + kLocalHeaderSize <= archive.size() && load32(reinterpret_cast<const uint8_t*>(&archive[at])) ==
                                                        kLocalHeaderSignature) {
    const auto* header = reinterpret_cast<const uint8_t*>(&archive[at]);
    uint16_t flags = load16(header + 6);
    uint32_t size = load32(header + 18);
    size_t data = at + kLocalHeaderSize + load16(header + 26) + load16(header + 28);
    if ((flags & kFlagEncrypted) && data + size <= archive.size()) {
      CryptKeys keys(password);
      keys.decryptBuffer(reinterpret_cast<uint8_t*>(&archive[data]), size);
      std::fill_n(archive.begin() + static_cast<std::ptrdiff_t>(data), kEncryptionHeaderSize - 1, '\0');
    }
    at = data + size;
  }
  return archive;
}

// Messages name the temporary file, whose name is drawn at random.
std::string withoutTemporaryNames(const std::string& text) {
  return std::regex_replace(text, std::regex("QVZ[0-9A-F]{4}\\.TMP"), "QVZ____.TMP");
}

TEST_F(AddThreadsTest, EveryLevelAndMethodGivesTheBytesOfOneThread) {
  struct Case {
    std::vector<std::string> options;
    std::string password;
  } cases[] = {
      {{"-store"}, ""},
      {{"-level=1"}, ""},
      {{"-level=6"}, ""},
      {{"-level=9"}, ""},
      {{"-dclimplode=binary,2048"}, ""},
      {{"-password=secret"}, "secret"},
      {{"-store", "-password=p4ss"}, "p4ss"},
      {{"-dclimplode", "-password=secret"}, "secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    RunResult one = add(c.options, "1", "one.zip");
    ASSERT_EQ(one.exitCode, 0) << one;
    for (const char* threads : {"2", "3"}) {
      std::string archive = std::string("t") + threads + ".zip";
      RunResult more = add(c.options, threads, archive);
      EXPECT_EQ(more.exitCode, 0) << more;
      EXPECT_EQ(more.err, one.err);
      EXPECT_EQ(more.out, std::regex_replace(one.out, std::regex("one\\.zip"), archive));
      EXPECT_TRUE(withoutRandomBytes(dir.read(archive), c.password) ==
                  withoutRandomBytes(dir.read("one.zip"), c.password))
          << "the archive written on " << threads << " threads differs";
      std::filesystem::remove(dir / archive);
    }
    std::vector<std::string> test = {"-test", "one.zip"};
    if (!c.password.empty()) test.insert(test.begin(), "-password=" + c.password);
    EXPECT_EQ(run(test).exitCode, 0);
    std::filesystem::remove(dir / "one.zip");
  }
}

// A member too large to be held in memory goes through a scratch file;
// it is the same member, encrypted or not.
TEST_F(AddThreadsTest, AMemberLargerThanMemoryHoldsGoesThroughAScratchFile) {
  dir.write("src/large.bin", randomBytes<std::string>(17u << 20, 3));
  for (const std::string& password : {std::string(), std::string("secret")}) {
    std::vector<std::string> options = {"-level=1"};
    if (!password.empty()) options.push_back("-password=" + password);
    RunResult one = add(options, "1", "one.zip");
    ASSERT_EQ(one.exitCode, 0) << one;
    RunResult two = add(options, "2", "two.zip");
    ASSERT_EQ(two.exitCode, 0) << two;
    EXPECT_TRUE(withoutRandomBytes(dir.read("two.zip"), password) == withoutRandomBytes(dir.read("one.zip"), password));
    EXPECT_EQ(runProgram("unzip", {"-tq", "-P", password, "two.zip"}, {.cwd = dir.path()}).exitCode, 0);
    std::filesystem::remove(dir / "one.zip");
    std::filesystem::remove(dir / "two.zip");
  }
}

// What goes wrong part-way goes wrong the same way: a file that cannot be
// opened (a socket), files that vanish or grow after the scan (changed
// while the run waits for the archive comment, before any member is
// compressed), a full disk (a file size limit stands in for one) and
// control-c while a named pipe is read. Without the NTFS time block, as
// above. The same messages, the same exit
// code, the same archive or none, and no temporary file left.
TEST_F(AddThreadsTest, FailuresPartWayEndAsOnOneThread) {
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = (dir / "src/socket").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string binary = QARVO_BINARY;
  const std::string changedAfterScan =
      "cp -rp src work 2>/dev/null; mkfifo in; " + binary + " -noextended -add -header -directories out.zip work/ < in & pid=$!; "
      "exec 3>in; while ! ls QVZ*.TMP >/dev/null 2>&1; do sleep 0.05; done; "
      "rm work/small/f1010.txt work/noise.bin; echo more >> work/small/f1020.txt; "
      "head -c 70000 work/mid.txt >> work/mid.txt; echo comment >&3; exec 3>&-; "
      "wait $pid; status=$?; rm -rf work in; exit $status";
  const std::string interrupt =
      "mkfifo src/pipe; exec 3<>src/pipe; " + binary + " -noextended -add -directories out.zip src/ & pid=$!; "
      "while ! ls QVZ*.TMP >/dev/null 2>&1; do sleep 0.05; done; "
      "sleep 0.5; kill -INT $pid; wait $pid; status=$?; rm -f src/pipe; exit $status";
  struct Case {
    const char* name;
    std::string script;
    int exitCode;
    bool sameOutput;   // control-c may come before or after the lines ahead of the pipe
  } cases[] = {
      {"a file that cannot be opened", "exec " + binary + " -noextended -add -directories out.zip src/", 1, true},
      {"files that vanish or grow", changedAfterScan, 1, true},
      {"a full disk", "trap '' XFSZ; ulimit -f 400; exec " + binary + " -noextended -add -directories out.zip src/", 11, true},
      {"control-c", interrupt, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult one = shell(c.script, "1");
    EXPECT_EQ(one.exitCode, c.exitCode) << one;
    std::string archive = dir.exists("out.zip") ? dir.read("out.zip") : std::string();
    if (dir.exists("out.zip")) std::filesystem::remove(dir / "out.zip");
    RunResult two = shell(c.script, "2");
    EXPECT_EQ(two.exitCode, c.exitCode) << two;
    EXPECT_EQ(withoutTemporaryNames(two.err), withoutTemporaryNames(one.err));
    if (c.sameOutput) {
      EXPECT_EQ(two.out, one.out);
    }
    EXPECT_EQ(dir.exists("out.zip"), !archive.empty());
    if (dir.exists("out.zip")) {
      EXPECT_TRUE(dir.read("out.zip") == archive) << "the archive written on two threads differs";
      std::filesystem::remove(dir / "out.zip");
    }
    EXPECT_FALSE(temporaryFileLeft());
  }
  close(sock);
}

}  // namespace
}  // namespace qarvo::test
