// The streams: line splitting at every kind of break and at the buffer and
// line limits, preview writes, short writes, and the memory stream's
// overflow rule.
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <utility>
#include <vector>

#include "platform/stream.h"
#include "platform_fixture.h"

namespace qarvo {
namespace {

// Exercises LineReader and FileStream on real files in the fixture's directory, and MemoryStream
// on local blocks. Transfers return 0 for success and 1 for failure and give the byte count
// through a pointer, so the tests check both. For line reading, readAllLines() turns a file into
// pairs of status and text that are compared whole. The preview flag reaches beyond one stream
// object, so the test that sets it must clear it again.
class Streams : public test::PlatformTest {};

using Lines = std::vector<std::pair<int, std::string>>;

Lines readAllLines(const std::string& path) {
  LineReader reader(path);
  Lines lines;
  if (!reader.isOpen() || !reader.allocateBuffers()) return lines;
  // The guard ends the loop if a faulty reader never reports kEnd. A file that cannot be opened
  // gives an empty list, which no expected result equals, since even an empty file yields one kEnd
  // entry.
  for (int guard = 0; guard < 100; ++guard) {
    int status = reader.readLine();
    EXPECT_EQ(static_cast<size_t>(reader.lineLength()), std::string(reader.line()).size());
    // Stored before the check for kEnd because the final status can carry text: "a\nlast" ends
    // with {2, "last"}.
    lines.emplace_back(status, reader.line());
    if (status == LineReader::kEnd) break;
  }
  return lines;
}

TEST_F(Streams, ReadLineSplitsAtEveryBreak) {
  // 1024 is the longest line handed out at once. 1500 bytes come back as 1024 and 476, both with
  // status 0. When exactly 1024 bytes precede a break, the full line is returned first and the
  // break then yields an empty one.
  const std::string x1024(1024, 'x');
  struct Case {
    std::string content;
    Lines expected;
  } cases[] = {
      {"a\r\nb\n", {{0, "a"}, {0, "b"}, {2, ""}}},
      {"a\nlast", {{0, "a"}, {2, "last"}}},
      {"a\r\rb\n\n", {{0, "a"}, {0, ""}, {0, "b"}, {0, ""}, {2, ""}}},
      {"a\rb", {{0, "a"}, {2, "b"}}},
      {"a\n\r", {{0, "a"}, {2, ""}}},   // a final CR ends the data
      {"tail\r", {{2, "tail"}}},
      {"", {{2, ""}}},
      {std::string(1500, 'x') + "\n", {{0, x1024}, {0, std::string(476, 'x')}, {2, ""}}},
      {x1024 + "\r\n", {{0, x1024}, {0, ""}, {2, ""}}},
      {x1024, {{0, x1024}, {2, ""}}},
  };
  for (const Case& c : cases) {
    write("in", c.content);
    EXPECT_EQ(readAllLines(at("in")), c.expected) << "content of " << c.content.size() << " bytes";
  }
}

TEST_F(Streams, CarriageReturnAndLineFeedSplitAcrossRefills) {
  // The CR is the last byte of the first 4096-byte buffer, its LF the first
  // of the next; likewise a CR that ends the data right at a buffer's end.
  std::string first(4095, 'x');
  // 4095 bytes and the CR fill the buffer. The text comes back as three lines of 1024 and one of
  // 1023; with "y" and the end that makes six. An LF taken for a second break after the refill
  // would add a seventh, empty line.
  write("in", first + "\r\ny\n");
  Lines lines = readAllLines(at("in"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], std::make_pair(0, std::string(4095 - 3 * 1024, 'x')));
  EXPECT_EQ(lines[4], std::make_pair(0, std::string("y")));
  EXPECT_EQ(lines[5], std::make_pair(2, std::string()));

  write("in", first + "\r");
  lines = readAllLines(at("in"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], std::make_pair(2, std::string(4095 - 3 * 1024, 'x')));
}

bool setImmutable(int fd, bool on) {
  int flags = 0;
  // The flags are read first so that the file's other attributes survive the change. Failure is
  // normal on file systems without these flags or without the privilege.
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

TEST_F(Streams, LineReaderReadsAFileItMayNotWrite) {
  // Immutable: not even root may open it for writing.
  std::string path = write("locked", "line\n");
  int fd = open(path.c_str(), O_RDONLY);
  bool locked = setImmutable(fd, true);
  if (!locked) {
    // Without the immutable flag, read-only mode bits do the job for ordinary users. Root ignores
    // them, so the test is skipped there.
    chmod(path.c_str(), 0444);
    if (geteuid() == 0) {
      close(fd);
      GTEST_SKIP() << "cannot make a file unwritable for root here";
    }
  }
  Lines lines = readAllLines(path);
  // An immutable file cannot be deleted, so the flag is cleared before the directory is cleaned
  // up; fd stays open until then for this call.
  if (locked) setImmutable(fd, false);
  close(fd);
  EXPECT_EQ(lines, (Lines{{0, "line"}, {2, ""}}));
}

TEST_F(Streams, FileStreamCountsAndPositions) {
  write("f", "0123456789");
  FileStream stream(at("f"), Access::ReadWrite, Share::Read, Disposition::OpenExisting);
  ASSERT_TRUE(stream.isOpen());
  EXPECT_EQ(stream.size(), 10u);
  EXPECT_EQ(stream.info().name, "f");
  char buffer[4];
  uint32_t got = 0;
  EXPECT_EQ(stream.read(buffer, 4, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(stream.position(), 4u);
  // Three back from the end of 10 bytes is 7. Writing five bytes from there moves the position to
  // 12, yet size() keeps the value from opening.
  EXPECT_EQ(stream.seek(-3, 2), 7u);
  uint32_t written = 0;
  EXPECT_EQ(stream.write("abcde", 5, &written), 0);
  EXPECT_EQ(stream.position(), 12u);
  EXPECT_EQ(stream.size(), 10u);   // the size when it was opened
  EXPECT_EQ(stream.seek(5, 0), 5u);
  // Cuts the file at the current position, 5, which leaves "01234".
  stream.truncate();
  // Here 1 comes with a successful move to the start, unlike the transfers, where 1 means failure.
  EXPECT_EQ(stream.rewind(), 1);
  EXPECT_EQ(stream.position(), 0u);
  stream.close();
  EXPECT_FALSE(stream.isOpen());
  EXPECT_EQ(read("f"), "01234");
}

TEST_F(Streams, AStreamThatDidNotOpenFailsEveryTransfer) {
  FileStream stream(at("missing"), Access::Read, Share::Read, Disposition::OpenExisting);
  EXPECT_FALSE(stream.isOpen());
  char buffer[4];
  // The 99 shows that a failed transfer itself sets the count to 0.
  uint32_t count = 99;
  EXPECT_EQ(stream.read(buffer, 4, &count), 1);
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_EQ(stream.write("x", 1, &count), 1);
  EXPECT_EQ(count, 0u);
}

TEST_F(Streams, FileStreamOfANameWithWildcardsDescribesThatFile) {
  write("a*b", "12345");
  // As a pattern, a*b would match this file too. The differing sizes, 5 and 1, tell which one was
  // described.
  write("axb", "1");
  FileStream stream(at("a*b"), Access::Read, Share::Read, Disposition::OpenExisting);
  ASSERT_TRUE(stream.isOpen());
  EXPECT_EQ(stream.info().name, "a*b");
  EXPECT_EQ(stream.size(), 5u);
}

TEST_F(Streams, PreviewWritesNothingAndReportsEverything) {
  write("f", "old");
  int preview = 1;
  setPreviewFlag(&preview);
  {
    FileStream stream(at("f"), Access::ReadWrite, Share::Read, Disposition::OpenExisting);
    std::string hundred(100, 'z');
    uint32_t written = 0;
    EXPECT_EQ(stream.write(hundred.data(), 100, &written), 0);
    EXPECT_EQ(written, 100u);
    char block[8] = {};
    MemoryStream memory(block, sizeof block);
    EXPECT_EQ(memory.write("abc", 3, &written), 0);
    EXPECT_EQ(written, 3u);
    // The write claimed 3 bytes, but neither the size nor the block moved.
    EXPECT_EQ(memory.size(), 0u);
    EXPECT_EQ(block[0], 0);
  }
  // Turned off before the tests that follow, which expect their writes to reach the file.
  setPreviewFlag(nullptr);
  EXPECT_EQ(read("f"), "old");
}

TEST_F(Streams, AShortWriteIsAFailureWithTheCountWritten) {
  // A file size limit stands in for a full disk.
  std::string path = at("limited");
  // The size limit and the ignored signal would hamper the whole test run, so they are confined to
  // a child process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ kills the process at the limit; ignored, it lets the write fail with an
    // error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    FileStream stream(path, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
    uint32_t written = 0;
    int result = stream.write("0123456789abcdefghij", 20, &written);
    // The verdict travels in the exit code, as a failed expectation in the child would not reach
    // the parent. _exit() skips the exit handlers inherited from the parent.
    _exit(result == 1 && written == 10 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read("limited"), "0123456789");
}

TEST(MemoryStreamTest, OverflowIsRecordedNotFailed) {
  char block[10] = {};
  MemoryStream stream(block, sizeof block);
  uint32_t written = 0;
  // One byte too many, and none of the 11 is stored. The call still reports full success, so
  // hadOverflow() is what reveals the loss.
  EXPECT_EQ(stream.write("0123456789A", 11, &written), 0);
  EXPECT_EQ(written, 11u);
  EXPECT_TRUE(stream.hadOverflow());
  EXPECT_EQ(stream.size(), 0u);
  EXPECT_EQ(block[0], 0);

  MemoryStream exact(block, sizeof block);
  // Filling the block to its last byte is no overflow. One further byte sets the mark and leaves
  // the size at 10.
  EXPECT_EQ(exact.write("01234", 5, &written), 0);
  EXPECT_EQ(exact.write("56789", 5, &written), 0);
  EXPECT_FALSE(exact.hadOverflow());
  EXPECT_EQ(exact.size(), 10u);
  EXPECT_EQ(std::string(block, 10), "0123456789");
  EXPECT_EQ(exact.write("x", 1, &written), 0);
  EXPECT_TRUE(exact.hadOverflow());
  EXPECT_EQ(exact.size(), 10u);
}

TEST(MemoryStreamTest, ReadsUpToTheCapacity) {
  char block[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  MemoryStream stream(block, sizeof block);
  char out[4];
  uint32_t got = 0;
  EXPECT_EQ(stream.read(out, 4, &got), 0);
  EXPECT_EQ(std::string(out, got), "abcd");
  // Two bytes are left of six; a short read with some data counts as success, and the next, with
  // none, returns 1.
  EXPECT_EQ(stream.read(out, 4, &got), 0);
  EXPECT_EQ(std::string(out, got), "ef");
  EXPECT_EQ(stream.read(out, 4, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(stream.isOpen());
}

}  // namespace
}  // namespace qarvo
