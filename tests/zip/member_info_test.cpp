// Savings ratio, method names and the member sort, against hand-worked
// values: the ratio's halving of large sizes, every method name with its
// option letters, and each sort key's order including its tie rules.
#include "zip/member_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace qarvo::test {
namespace {

TEST(MemberInfoTest, SavingsRatio) {
  struct Case {
    uint32_t compressed, uncompressed;
    int ratio;
  } cases[] = {
      {0, 0, 0},        {10, 0, 0},     {0, 10, 1000}, {11, 10, 0},  {10, 10, 0}, {5, 10, 500},
      {1, 3, 667},      {2, 3, 334},    {4214, 8907, 527},
      // Both sizes are halved until the compressed one fits 4294967, so the
      // product stays in 32 bits; the halving shows in the last digit.
      {3000000000u, 4000000000u, 251}, {4294967295u, 4294967295u, 0}, {4294968, 4294967000u, 999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(savingsRatio(c.compressed, c.uncompressed), c.ratio) << c.compressed << "/" << c.uncompressed;
}

TEST(MemberInfoTest, MethodNames) {
  struct Case {
    uint16_t method, flags;
    const char* name;
  } cases[] = {
      {0, 0, "Stored "},  {1, 0, "Shrunk "},  {2, 0, "Reduce1"},  {3, 0, "Reduce2"},  {4, 0, "Reduce3"},
      {5, 0, "Reduce4"},  {6, 0, "Implode"},  {7, 0, " Token "},  {8, 0, "DeflatN"},  {8, 2, "DeflatX"},
      {8, 4, "DeflatF"},  {8, 7, "DeflatS"},  {9, 0, "Def-Nrm"},  {9, 3, "Def-Ext"},  {9, 4, "Def-Fst"},
      {9, 6, "Def-Spd"},  {10, 6, "Imp-DCL"}, {11, 0, "Unknown"}, {12, 0, "Unknown"}, {65535, 0, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_STREQ(methodName(c.method, c.flags), c.name) << c.method << "/" << c.flags;
}

class SortTest : public ::testing::Test {
 protected:
  // Members written in this order; the offsets follow it.
  void SetUp() override {
    std::vector<TestMember> members = {
        {.name = "b.TXT", .data = "12345", .dateTime = 0x58210003, .crc = 5},
        {.name = "A", .data = "1", .dateTime = 0x58210001, .crc = 9},
        {.name = "c.d/noext", .data = "123", .dateTime = 0x58210009, .crc = 1},
        {.name = "a.txt", .data = "1234567", .dateTime = 0x48210000, .crc = 7},
        {.name = "z.c", .data = "12", .dateTime = 0x58210002, .uncompressedSize = 100, .crc = 3},
        {.name = "a.text", .data = "1234", .dateTime = 0x60000000, .uncompressedSize = 8, .crc = 2},
    };
    image_ = buildArchive(members);
    ImageStream stream(image_);
    ASSERT_EQ(directory_.load(stream, stream.size(), kMemberLimit), std::nullopt);
  }

  std::vector<std::string> sorted(int key) {
    std::vector<CentralEntry> entries(directory_.entries().begin(), directory_.entries().end());
    sortMembers(key, entries);
    std::vector<std::string> names;
    for (CentralEntry e : entries) names.emplace_back(ConstCentralRecord(e).name());
    return names;
  }

  std::string image_;
  CentralDirectory directory_;
};

TEST_F(SortTest, EachKeyOrdersByItsComparison) {
  using Names = std::vector<std::string>;
  const Names natural = {"b.TXT", "A", "c.d/noext", "a.txt", "z.c", "a.text"};
  struct Case {
    int key;
    Names expected;
  } cases[] = {
      {kSortNatural, natural},
      {1, natural},
      {kSortDescending, natural},  // the caller walks backwards
      // Case ignored; equal over the shorter length puts the shorter first.
      {kSortName, {"A", "a.text", "a.txt", "b.TXT", "c.d/noext", "z.c"}},
      {kSortName + kSortDescending, {"A", "a.text", "a.txt", "b.TXT", "c.d/noext", "z.c"}},
      // No extension first (a dot before the last slash is none); equal
      // extensions of equal length fall back to the name.
      {kSortExtension, {"A", "c.d/noext", "z.c", "a.text", "a.txt", "b.TXT"}},
      {kSortDate, {"a.txt", "A", "z.c", "b.TXT", "c.d/noext", "a.text"}},
      {kSortSize, {"A", "c.d/noext", "b.TXT", "a.txt", "a.text", "z.c"}},
      // Ratios: 0 for stored members, 50.0% for a.text, 98.0% for z.c.
      {kSortCrc, {"c.d/noext", "a.text", "z.c", "b.TXT", "a.txt", "A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(c.key), c.expected) << "key " << c.key;
  Names byRatio = sorted(kSortRatio);
  EXPECT_EQ((Names{byRatio[4], byRatio[5]}), (Names{"a.text", "z.c"}));
}

// The permutation before the sort must leave a large presorted array
// sorted correctly (it only reorders).
TEST(MemberSortTest, LargePresortedArraysSortCorrectly) {
  std::vector<TestMember> members;
  for (int i = 0; i < 3001; ++i) members.push_back({.name = "m", .crc = static_cast<uint32_t>(i / 3)});
  std::string image = buildArchive(members);
  ImageStream stream(image);
  CentralDirectory directory;
  ASSERT_EQ(directory.load(stream, stream.size(), kMemberLimit), std::nullopt);
  std::vector<CentralEntry> entries(directory.entries().begin(), directory.entries().end());
  for (int key : {kSortCrc, kSortNatural}) {
    sortMembers(key, entries);
    for (size_t i = 1; i < entries.size(); ++i) {
      ConstCentralRecord a(entries[i - 1]), b(entries[i]);
      ASSERT_LE(key == kSortCrc ? a.crc() : a.localHeaderOffset(), key == kSortCrc ? b.crc() : b.localHeaderOffset());
    }
  }
}

}  // namespace
}  // namespace qarvo::test
