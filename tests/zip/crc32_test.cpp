// CRC-32 against published check values and against zlib's crc32 on random
// data: every length up to past the folding threshold, lengths that leave
// each possible tail after the folding loop and after the table loop's four
// lanes, every alignment of the start, and registers carried in from
// earlier pieces. Both the dispatching entry and the table loop are
// checked, so the portable path is covered on processors that fold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

#include "zip/crc32.h"

namespace qarvo::test {
namespace {

using Update = uint32_t (*)(const void*, size_t, uint32_t);

struct Implementation {
  const char* name;
  Update update;
};
const Implementation kImplementations[] = {{"crc32Update", crc32Update}, {"portable", crc32UpdatePortable}};

uint32_t memberCrc(Update update, std::string_view text) { return ~update(text.data(), text.size(), 0xFFFFFFFF); }

// zlib complements the register on the way in and out; ours does neither.
uint32_t zlibUpdate(const uint8_t* p, size_t length, uint32_t reg) {
  return ~static_cast<uint32_t>(crc32(~reg & 0xFFFFFFFFul, p, static_cast<uInt>(length)));
}

TEST(Crc32, CheckValues) {
  struct Case {
    std::string_view text;
    uint32_t crc;
  } cases[] = {
      {"", 0},
      {"a", 0xE8B7BE43},
      {"abc", 0x352441C2},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const Implementation& impl : kImplementations)
    for (const Case& c : cases) EXPECT_EQ(memberCrc(impl.update, c.text), c.crc) << impl.name << " " << c.text;
}

TEST(Crc32, EmptyBufferLeavesTheRegister) {
  for (const Implementation& impl : kImplementations)
    for (uint32_t reg : {0u, 0xFFFFFFFFu, 0x12345678u}) EXPECT_EQ(impl.update(nullptr, 0, reg), reg) << impl.name;
}

class Crc32Random : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(20240715);
    data.resize(2 * 1024 * 1024 + 64);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  }
  void expectLikeZlib(size_t offset, size_t length, uint32_t reg) {
    uint32_t expected = zlibUpdate(data.data() + offset, length, reg);
    for (const Implementation& impl : kImplementations)
      ASSERT_EQ(impl.update(data.data() + offset, length, reg), expected)
          << impl.name << " offset " << offset << " length " << length << " register " << reg;
  }
  std::vector<uint8_t> data;
};

TEST_F(Crc32Random, EveryShortLengthAndAlignment) {
  for (size_t offset = 0; offset < 16; ++offset)
    for (size_t length = 0; length <= 1100; ++length) expectLikeZlib(offset, length, 0xFFFFFFFF);
}

TEST_F(Crc32Random, EveryTailAfterTheWideLoops) {
  for (size_t length = 4096; length < 4096 + 64; ++length) expectLikeZlib(3, length, 0xFFFFFFFF);
}

TEST_F(Crc32Random, RegistersCarriedInFromEarlierPieces) {
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    size_t length = random() % 5000;
    expectLikeZlib(random() % 64, length, static_cast<uint32_t>(random()));
  }
}

TEST_F(Crc32Random, LongBuffers) {
  expectLikeZlib(0, 2 * 1024 * 1024, 0xFFFFFFFF);
  expectLikeZlib(5, 1024 * 1024 + 7, 0x0BADF00D);
}

}  // namespace
}  // namespace qarvo::test
