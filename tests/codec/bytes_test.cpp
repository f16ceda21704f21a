// Little-endian loads and stores: the least significant byte first, at any
// address, whatever the machine's own byte order.
#include <gtest/gtest.h>

#include <array>

#include "codec/bytes.h"

namespace qarvo {
namespace {

// An odd offset, so every access is unaligned.
constexpr std::array<uint8_t, 9> kImage = {0xEE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const uint8_t* const kAt = kImage.data() + 1;

TEST(LittleEndianBytes, LoadsTakeTheFirstByteAsTheLowest) {
  EXPECT_EQ(load16(kAt), 0x2301u);
  EXPECT_EQ(load32(kAt), 0x67452301u);
  EXPECT_EQ(load64(kAt), 0xEFCDAB8967452301ull);
}

TEST(LittleEndianBytes, StoresWriteTheImageTheLoadsRead) {
  std::array<uint8_t, 9> image{};
  image[0] = 0xEE;
  store64(image.data() + 1, 0xEFCDAB8967452301ull);
  EXPECT_EQ(image, kImage);
  store32(image.data() + 1, 0x04034B50u);
  store16(image.data() + 5, 0xBEEF);
  const std::array<uint8_t, 9> expected = {0xEE, 0x50, 0x4B, 0x03, 0x04, 0xEF, 0xBE, 0xCD, 0xEF};
  EXPECT_EQ(image, expected);
}

}  // namespace
}  // namespace qarvo
