// The pure parts of the self-extractor layer: the module comment's fields,
// the scrambling of modules, and the header of the DOS notice program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/bytes.h"
#include "sfx/dos_stub.h"
#include "sfx/scramble.h"
#include "sfx/sfx_types.h"

namespace qarvo {
namespace {

struct CommentCase {
  const char* comment;
  const char* description;
  int32_t id, value2, value3;
};

// Fields are taken from the right, and what follows the last bar is
// dropped, so a missing field on the left stays 0.
TEST(ModuleComment, FieldsComeFromTheRight) {
  const CommentCase cases[] = {
      {"Demo|7|1|2|", "Demo", 7, 1, 2},
      {"Demo|7|1|2|ignored", "Demo", 7, 1, 2},
      {"No bars at all", "No bars at all", 0, 0, 0},
      {"Short|9|", "Short", 0, 0, 9},
      {"A|B|5|6|7|", "A", 5, 6, 7},
      {"|4|0|0|", "", 4, 0, 0},
  };
  for (const CommentCase& c : cases) {
    SfxModule module;
    parseModuleComment(c.comment, &module);
    EXPECT_EQ(module.description, c.description) << c.comment;
    EXPECT_EQ(module.id, c.id) << c.comment;
    EXPECT_EQ(module.value2, c.value2) << c.comment;
    EXPECT_EQ(module.value3, c.value3) << c.comment;
  }
}

TEST(Scramble, CombinesEachByteWithItsDistanceFromTheEnd) {
  std::vector<uint8_t> block = {0x00, 0x00, 0xFF, 0x10};
  unscramble(block);
  EXPECT_EQ(block, (std::vector<uint8_t>{0x04, 0x03, 0xFD, 0x11}));
  unscramble(block);
  EXPECT_EQ(block, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x10}));
}

TEST(Scramble, OnlyTheFirst65535BytesOfAModule) {
  std::vector<uint8_t> module(70000, 0);
  unscramble(scrambledPart(module));
  EXPECT_EQ(module[0], static_cast<uint8_t>(65535));
  EXPECT_EQ(module[65534], 1);
  EXPECT_EQ(module[65535], 0);
  EXPECT_EQ(module[69999], 0);
}

// The fields DOS reads to load the program, and the reserved words at
// offset 32 that an archive spanning disks may overwrite.
TEST(DosStub, HeaderDescribesTheProgram) {
  std::vector<uint8_t> program = dosNoticeProgram();
  const uint8_t* h = program.data();
  ASSERT_GT(program.size(), 64u);
  EXPECT_EQ(h[0], 'M');
  EXPECT_EQ(h[1], 'Z');
  uint32_t pages = load16(h + 4), lastPage = load16(h + 2);
  EXPECT_EQ((pages - 1) * 512 + (lastPage ? lastPage : 512), program.size());
  EXPECT_EQ(load16(h + 6), 0);             // no relocations
  EXPECT_EQ(load16(h + 8) * 16u, 64u);     // the header's paragraphs
  EXPECT_EQ(load16(h + 0x14), 0);          // IP
  EXPECT_EQ(load16(h + 0x16), 0);          // CS
  uint32_t image = static_cast<uint32_t>(program.size() - 64);
  uint32_t stackTop = load16(h + 0x10);
  EXPECT_GT(stackTop, image);
  EXPECT_LE(stackTop, (image + 15) / 16 * 16 + load16(h + 0x0A) * 16u);
  EXPECT_EQ(load32(h + 32), 0u);
  // The message the code points DS:DX at ends with '$'.
  uint16_t message = load16(h + 64 + 3);
  std::string text(program.begin() + 64 + message, program.end());
  EXPECT_EQ(text, std::string(kDosNotice) + "\r\n$");
}

}  // namespace
}  // namespace qarvo
