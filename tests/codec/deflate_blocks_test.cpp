// The block writer's choices and its Huffman codes: fixed blocks for tiny
// inputs, stored blocks for incompressible ones, dynamic blocks otherwise,
// and code lengths that stay within their limit for any frequencies.
#include <gtest/gtest.h>

#include "codec/deflate_internal.h"
#include "codec/deflate_test_support.h"

namespace qarvo::test {
namespace {

// The values are those of the two-bit type field in a deflate block header, which lets
// firstBlockType cast the bits directly.
enum BlockType { kStored = 0, kFixed = 1, kDynamic = 2 };

// Bit 0 of the first byte is the final-block flag and the next two bits are the type: 0x03 gives
// (3 >> 1) & 3 = 1, a fixed block. On an empty stream at() throws, so the test fails instead of
// reading out of bounds.
BlockType firstBlockType(const Bytes& stream) { return static_cast<BlockType>((stream.at(0) >> 1) & 3); }

// The stream is ten bits long: the final flag, the two type bits for a fixed block, and the seven
// zero bits of the end-of-block code. Padding fills the second byte.
TEST(DeflateBlocks, EmptyInputIsOneFixedBlockWithOnlyEndOfBlock) {
  for (int level = 1; level <= 9; ++level) {
    EXPECT_EQ(deflateBytes({}, level).stream, (Bytes{0x03, 0x00})) << "level " << level;
  }
}

struct BlockCase {
  const char* name;
  Bytes input;
  BlockType expected;
};

// The random inputs of 299 and 300 bytes sit on either side of the size where fixed blocks give
// way to dynamic ones. Only the first block's type is checked.
TEST(DeflateBlocks, BlockTypeFollowsSizeAndMatches) {
  const BlockCase cases[] = {
      {"tiny text", {'a', 'b', 'a', 'b', 'a', 'b', 'c'}, kFixed},
      {"299 random bytes", randomBytes(299, 21), kFixed},
      {"300 random bytes stay under the stored estimate", randomBytes(300, 22), kDynamic},
      {"5000 random bytes", randomBytes(5000, 23), kStored},
      {"text", textBytes(20000, 24), kDynamic},
  };
  for (const BlockCase& c : cases) {
    for (int level : {1, 2, 6, 9}) {
      for (bool method8 : {true, false}) {
        const Bytes stream = deflateBytes(c.input, level, method8).stream;
        EXPECT_EQ(firstBlockType(stream), c.expected) << c.name << ", level " << level << ", method8 " << method8;
        // zlib decodes method 8 only, so for method 9 this test checks the block type and not the
        // content.
        if (method8) {
          EXPECT_EQ(zlibInflate(stream), c.input) << c.name << ", level " << level;
        }
      }
    }
  }
}

TEST(DeflateBlocks, StoredBlockHoldsTheBytesAsTheyAre) {
  const Bytes input = randomBytes(5000, 25);
  const Bytes stream = deflateBytes(input, 6).stream;
  // The five extra bytes are one for the block header bits and their padding, two for the length
  // and two for its complement.
  ASSERT_EQ(stream.size(), input.size() + 5);
  EXPECT_EQ(stream[0], 0x01);   // final, stored
  // Both fields are stored low byte first. 5000 is 0x1388, so the second field must read 0xEC77.
  EXPECT_EQ(stream[1] | stream[2] << 8, 5000);
  EXPECT_EQ(stream[3] | stream[4] << 8, 5000 ^ 0xFFFF);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), stream.begin() + 5));
}

// Fibonacci frequencies make the deepest Huffman tree there is: n symbols
// reach depth n - 1 before limiting.
std::vector<uint16_t> fibonacciFrequencies(uint32_t count) {
  std::vector<uint16_t> out(count);
  uint32_t a = 1, b = 1;
  for (auto& f : out) {
    // The cast loses nothing up to 24 symbols: the 24th Fibonacci number is 46368, and the 25th,
    // 75025, no longer fits in 16 bits.
    f = static_cast<uint16_t>(a);
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  return out;
}

struct TreeCase {
  uint32_t symbols;
  uint32_t maxBits;
  std::vector<uint16_t> frequencies;
};

TEST(DeflateBuildTree, SkewedFrequenciesGiveCompleteCodesWithinTheLimit) {
  std::vector<uint16_t> sparse(288, 0);
  const std::vector<uint16_t> fibonacci = fibonacciFrequencies(22);   // total below 65536
  // Spreads the used symbols out with unused ones between them; the last lands at 21 * 13 = 273,
  // inside the 288 entries.
  for (uint32_t i = 0; i < fibonacci.size(); ++i) sparse[i * 13] = fibonacci[i];
  std::vector<uint16_t> full(288, 1);
  full[65] = 30000;
  const TreeCase cases[] = {
      {22, 15, fibonacci},
      {288, 15, sparse},
      {19, 7, fibonacciFrequencies(19)},
      {288, 15, full},
  };
  for (const TreeCase& c : cases) {
    uint8_t lengths[288];
    uint16_t codes[288];
    deflate_detail::buildTree(c.symbols, c.maxBits, c.frequencies.data(), lengths, codes);
    // Sums the code space in units of the longest allowed code, so it stays in whole numbers: with
    // a limit of 7, a code of length 1 adds 64 of 128. A total of exactly 1 << maxBits means that
    // no bit pattern is left unused or claimed twice.
    uint64_t kraft = 0;
    for (uint32_t s = 0; s < c.symbols; ++s) {
      EXPECT_EQ(lengths[s] == 0, c.frequencies[s] == 0) << "symbol " << s;
      EXPECT_LE(lengths[s], c.maxBits) << "symbol " << s;
      if (lengths[s] != 0) kraft += uint64_t{1} << (c.maxBits - lengths[s]);
      for (uint32_t t = 0; t < c.symbols; ++t) {
        // A more frequent symbol must not get a longer code than a rarer one, even after the limit
        // has shortened the deepest codes.
        if (c.frequencies[t] > c.frequencies[s] && lengths[s] != 0) {
          EXPECT_LE(lengths[t], lengths[s]);
        }
      }
    }
    EXPECT_EQ(kraft, uint64_t{1} << c.maxBits) << c.symbols << " symbols, limit " << c.maxBits;
  }
}

// With no frequencies at all, symbol 0 still gets a code of length 1. With a single used symbol,
// that symbol gets length 1 and code 0.
TEST(DeflateBuildTree, OneOrNoSymbolGetsLengthOne) {
  uint8_t lengths[30];
  uint16_t codes[30];
  std::vector<uint16_t> frequencies(30, 0);
  deflate_detail::buildTree(30, 15, frequencies.data(), lengths, codes);
  EXPECT_EQ(lengths[0], 1);
  frequencies[7] = 12;
  deflate_detail::buildTree(30, 15, frequencies.data(), lengths, codes);
  EXPECT_EQ(lengths[7], 1);
  EXPECT_EQ(codes[7], 0);
  // The 29 zeros include symbol 0, whose length the first call had set to 1, so buildTree must
  // overwrite entries left from an earlier call.
  EXPECT_EQ(std::count(lengths, lengths + 30, 0), 29);
}

}  // namespace
}  // namespace qarvo::test
