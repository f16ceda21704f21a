// The text probe that marks members as text: first lines of letters,
// digits, white space and punctuation are text; a control or high byte, an
// empty file and a tar archive (whose header starts with a printable name)
// are not; short first lines let the probe read on, also when the bytes
// come in pieces.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

#include "zip/text_probe.h"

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

// The probe's answer for bytes given in pieces of `piece` bytes (0: all at
// once), so a line break split between two reads is seen too.
bool probe(const std::string& bytes, size_t piece) {
  TextProbe text;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t step = piece == 0 ? std::max<size_t>(bytes.size(), 1) : piece;
  for (size_t at = 0; at < bytes.size(); at += step) text.add(data + at, std::min(step, bytes.size() - at));
  return text.isText();
}

TEST(UpdateTextProbe, JudgesTheFirstLines) {
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  } cases[] = {
      {"plain", "Hello, world!\tTabs and (punctuation).\r\nSecond line\n", true},
      {"empty", "", false},
      {"blank line only", "\n", true},
      {"lone CR only", "\r", false},
      {"two CRs", "\r\r", true},
      {"short line ended by a last CR", "abc\r", true},
      {"nul in first line", std::string("abc\0def\n", 8), false},
      {"high byte", "caf\xc3\xa9 au lait\n", false},
      {"binary after a long first line", "a long first line\n\x01\x02\x03", true},
      {"binary after a long line ended by CR", "a long line\r\x01", true},
      {"binary after a short first line", "ab\n\x01\x02\x03\n", false},
      {"binary after a short CR LF line", "abcd\r\n\x01\n", false},
      {"binary late in a long first line", "a long first line\x01\n", false},
      {"short lines, then text", "a\nb\nc\nlonger line\n\x01", true},
      {"first line cut at 1024 characters", std::string(1024, 'x') + "\x01", true},
      {"binary at character 1024", std::string(1023, 'x') + "\x01", false},
      {"tar archive", tarHeader(), false},
  };
  for (const Case& c : cases)
    for (size_t piece : {0, 1, 3})
      EXPECT_EQ(probe(c.bytes, piece), c.text) << c.name << ", pieces of " << piece;
}

}  // namespace
}  // namespace qarvo::test
