// The NTFS time block: its exact bytes, and which local extra fields yield
// times. Every fixture is an exactly-sized vector, so under AddressSanitizer
// a read past the field is caught.
#include <gtest/gtest.h>

#include "hex.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

constexpr FileTimes kTimes = {0x0102030405060708, 0x1112131415161718, 0x2122232425262728};
// Attribute 1 of size 24: modification, access, creation.
constexpr const char* kTimesAttribute = "0100 1800 2827262524232221 1817161514131211 0807060504030201";

TEST(NtfsExtra, BuildsTheBlockBytes) {
  NtfsExtraBlock block = buildNtfsExtra(kTimes);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()),
            hexBytes(std::string("0A00 2000 00000000 ") + kTimesAttribute));
  EXPECT_EQ(readNtfsExtra(block), kTimes);
}

TEST(NtfsExtra, AcceptanceRules) {
  const std::string attr = kTimesAttribute;
  const std::string other = "0200 0400 FFFFFFFF";  // attribute 2, four bytes
  struct Case {
    const char* name;
    std::string field;
    bool hasTimes;
  } cases[] = {
      {"the block alone", "0A00 2000 00000000" + attr, true},
      {"followed by another block", "0A00 2000 00000000" + attr + "5455 0100 01", true},
      {"after another attribute", "0A00 2800 00000000" + other + attr, true},
      {"empty field", "", false},
      {"one byte", "0A", false},
      {"tag and half a size", "0A00 20", false},
      {"other block first", "5455 0100 01 0A00 2000 00000000" + attr, false},
      {"data size zero", "0A00 0000 00000000" + attr, false},
      {"data size as long as the field", "0A00 2400 00000000" + attr, true},
      {"data size beyond the field", "0A00 2500 00000000" + attr, false},
      {"data size four", "0A00 0400 00000000" + attr, false},
      {"attribute of another size", "0A00 2000 00000000 0100 1400 " + std::string(48, '0'), false},
      {"only another attribute", "0A00 0C00 00000000" + other, false},
      // The walk starts every attribute that begins inside the declared
      // data, even when its contents run on past it within the field.
      {"times past a short data size", "0A00 0500 00000000" + attr, true},
      // A data size that fits the field but not the block's own header:
      // the times would lie past the field and are not read.
      {"field cut inside the times", "0A00 2000 00000000" + attr.substr(0, attr.size() - 8), false},
      {"attribute header cut", "0A00 0600 00000000 0100", false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> field = hexBytes(c.field);
    std::optional<FileTimes> times = readNtfsExtra(field);
    EXPECT_EQ(times.has_value(), c.hasTimes) << c.name;
    if (times && c.hasTimes) {
      EXPECT_EQ(*times, kTimes) << c.name;
    }
  }
}

TEST(NtfsExtra, TheLastTimesAttributeWins) {
  NtfsExtraBlock later = buildNtfsExtra(FileTimes{1, 2, 3});
  std::vector<uint8_t> field = hexBytes(std::string("0A00 3C00 00000000") + kTimesAttribute) +
                               std::vector<uint8_t>(later.begin() + 8, later.end());
  EXPECT_EQ(readNtfsExtra(field), (FileTimes{1, 2, 3}));
}

}  // namespace
}  // namespace qarvo::test
