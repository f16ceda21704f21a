// A member's Unix mode: the "ASi Unix" block this program writes, and which
// stored mode a member of which host carries. The high half of the
// external attributes is a mode only from a Unix host: from an MS-DOS host
// it may hold the seal's byte sum, which must never become permissions.
#include <gtest/gtest.h>

#include <optional>

#include "zip/records.h"

namespace qarvo::test {
namespace {

std::vector<uint8_t> memberWith(uint16_t versionMadeBy, uint32_t external, std::span<const uint8_t> extra) {
  std::vector<uint8_t> image = buildCentralRecord("f", extra, "");
  CentralRecord record(image.data());
  record.setVersionMadeBy(versionMadeBy);
  record.setExternalAttributes(external);
  return image;
}

TEST(UnixMode, TheBlockCarriesModeOwnerAndGroup) {
  UnixExtraBlock block = buildUnixExtra(0100640, 1000, 70000);
  EXPECT_EQ(block[0] | block[1] << 8, kUnixExtraTag);
  EXPECT_EQ(block[2] | block[3] << 8, 14);
  EXPECT_EQ(block[14] | block[15] << 8, 1000);
  EXPECT_EQ(block[16] | block[17] << 8, 65534) << "an owner too large for the block is nobody";
  EXPECT_EQ(readUnixExtra(block), 0100640);
  block[9] ^= 1;
  EXPECT_EQ(readUnixExtra(block), std::nullopt) << "a mode whose CRC fails is not taken";
}

TEST(UnixMode, WhichMemberCarriesWhichMode) {
  UnixExtraBlock block = buildUnixExtra(0100600, 0, 0);
  UnixExtraBlock link = buildUnixExtra(0120777, 0, 0);
  const std::span<const uint8_t> none;
  struct Case {
    const char* what;
    uint16_t versionMadeBy;
    uint32_t external;
    std::span<const uint8_t> extra;
    std::optional<uint16_t> mode;
  } cases[] = {
      {"Unix host, mode in the high half", 0x031E, 0100755u << 16, none, 0100755},
      {"Unix host, high half wins over the block", 0x031E, 0100755u << 16, block, 0100755},
      {"Unix host, empty high half, block", 0x031E, 0x20, block, 0100600},
      {"MS-DOS host, block", 0x0019, 0x20, block, 0100600},
      {"MS-DOS host, high half is no mode", 0x0019, 0x12345620, none, std::nullopt},
      {"folder", 0x031E, 040700u << 16 | 0x10, none, 040700},
      {"symbolic link", 0x031E, 0120777u << 16, none, std::nullopt},
      {"symbolic link in the block", 0x0019, 0x20, link, std::nullopt},
      {"nothing", 0x031E, 0, none, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = memberWith(c.versionMadeBy, c.external, c.extra);
    EXPECT_EQ(storedUnixMode(ConstCentralRecord(image.data())), c.mode) << c.what;
  }
}

}  // namespace
}  // namespace qarvo::test
