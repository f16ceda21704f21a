// The text probe that marks members as text: first lines of letters,
// digits, white space and punctuation are text; a control or high byte, an
// empty file and a tar archive (whose header starts with a printable name)
// are not; short first lines let the probe read on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "zip/text_probe.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

// A ustar header with a correct checksum, for a member whose name begins
// with a line of text (so only the header itself says it is not text).
std::string tarHeader() {
  std::string header(512, '\0');
  header.replace(0, 12, "README\nnotes");
  header.replace(100, 7, "0000644");
  header.replace(124, 11, "00000000005");
  header.replace(136, 11, "14500000000");
  header[156] = '0';
  header.replace(257, 5, "ustar");
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char field[8];
  snprintf(field, sizeof field, "%06o", sum);
  header.replace(148, 7, std::string(field, 6) + '\0');
  return header + "hello" + std::string(507, '\0');
}

TEST(UpdateTextProbe, JudgesTheFirstLines) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  } cases[] = {
      {"plain", "Hello, world!\tTabs and (punctuation).\r\nSecond line\n", true},
      {"empty", "", false},
      {"blank line only", "\n", true},
      {"nul in first line", std::string("abc\0def\n", 8), false},
      {"high byte", "caf\xc3\xa9 au lait\n", false},
      {"binary after a long first line", "a long first line\n\x01\x02\x03", true},
      {"binary after a short first line", "ab\n\x01\x02\x03\n", false},
      {"short lines, then text", "a\nb\nc\nlonger line\n\x01", true},
      {"tar archive", tarHeader(), false},
  };
  for (const Case& c : cases) {
    dir.write(c.name, c.bytes);
    EXPECT_EQ(isTextFile((dir / c.name).string()), c.text) << c.name;
  }
  EXPECT_FALSE(isTextFile((dir / "missing").string()));
  // A named pipe is not opened again (that would wait for a writer).
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(isTextFile((dir / "pipe").string()));
}

}  // namespace
}  // namespace qarvo::test
