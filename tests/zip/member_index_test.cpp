// The member lookup must give exactly what a scan of every member in
// directory order gives: the first member whose name, as a wild-card
// pattern, matches. The cases that the index's folded keys must not lose
// are named ones (letter case, bit 7, trailing dots, backslashes, zero
// bytes, wild cards ahead of a plain match); a randomised comparison over a
// small alphabet covers their combinations.
#include "zip/member_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/wildcard.h"
#include "support/archive_builder.h"

namespace qarvo::test {
namespace {

class MemberIndexTest : public ::testing::Test {
 protected:
  void load(const std::vector<std::string>& names) {
    std::vector<TestMember> members;
    for (const std::string& name : names) members.push_back({.name = name, .versionMadeBy = 0x0314});
    ImageStream stream(buildArchive(members));
    ASSERT_EQ(directory_.load(stream, stream.size(), kMemberLimit), 0);
    index_.build(directory_.directoryOrder());
  }

  // Position of the member found, -1 for none.
  int indexed(const std::string& name) const { return positionOf(index_.find(name)); }

  int scanned(const std::string& name) const {
    std::string text = name.substr(0, name.find('\0'));
    auto members = directory_.directoryOrder();
    for (size_t i = 0; i < members.size(); ++i) {
      std::string pattern = copyName(ConstCentralRecord(members[i]).name());
      pattern = pattern.substr(0, pattern.find('\0'));
      if (wildcardMatch(pattern.c_str(), text.c_str())) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  int positionOf(CentralEntry entry) const {
    auto members = directory_.directoryOrder();
    for (size_t i = 0; i < members.size(); ++i)
      if (members[i] == entry) return static_cast<int>(i);
    return -1;
  }

  CentralDirectory directory_;
  MemberIndex index_;
};

TEST_F(MemberIndexTest, NamedCases) {
  load({"Docs\\Read.me", "a.txt", "A.TXT", "*.log", "data.", "x\xe1y", "lib/ab?.c", std::string("nul\0x", 5),
        "keep.log"});
  struct Case {
    std::string name;
    int expected;
  } cases[] = {
      {"docs/read.me", 0},  // backslash read as slash, case ignored
      {"a.txt", 1},         // the first of two that match
      {"A.txt", 1},
      {"b.log", 3},         // wild card
      {"keep.log", 3},      // a wild card ahead of the plain match
      {"data", 4},          // a trailing dot matches the end of the name
      {"data.", 4},
      {"xay", 5},           // bit 7 ignored against a lower-case letter
      {"xAy", -1},          // ... but not against its upper case
      {"lib/abc.c", 6},
      {"nul", 7},           // a zero byte ends the member's name
      {"missing", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indexed(c.name), c.expected) << c.name;
    EXPECT_EQ(scanned(c.name), c.expected) << c.name;
  }
}

TEST_F(MemberIndexTest, AgreesWithTheScanOnRandomNames) {
  std::mt19937 random(20240607);
  const std::string alphabet = "aAb.\xe1\xc1/";
  const std::string patternExtras = "*?\\";
  auto text = [&](bool pattern) {
    std::string s;
    size_t length = random() % 6;
    for (size_t i = 0; i < length; ++i) {
      bool extra = pattern && random() % 6 == 0;
      s += extra ? patternExtras[random() % patternExtras.size()] : alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back(text(true));
    load(names);
    for (int i = 0; i < 60; ++i) {
      std::string name = text(false);
      ASSERT_EQ(indexed(name), scanned(name)) << "round " << round << " name " << name;
    }
  }
}

}  // namespace
}  // namespace qarvo::test
