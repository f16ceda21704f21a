// The member lookup must give exactly what a scan of every member in
// directory order gives: the first member stored under the name. Names are
// bytes: letter case, bit 7, trailing dots and wild cards all tell names
// apart; backslashes read as slashes and a zero byte ends a name. A
// randomised comparison over a small alphabet covers their combinations.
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
    ASSERT_EQ(directory_.load(stream, stream.size(), kMemberLimit), std::nullopt);
    index_.build(directory_.directoryOrder());
  }

  // Position of the member found, -1 for none.
  int indexed(const std::string& name) const { return positionOf(index_.find(name)); }

  int scanned(const std::string& name) const {
    std::string text = name.substr(0, name.find('\0'));
    auto members = directory_.directoryOrder();
    for (size_t i = 0; i < members.size(); ++i) {
      std::string stored = copyName(ConstCentralRecord(members[i]).name());
      if (stored.substr(0, stored.find('\0')) == copyName(text)) return static_cast<int>(i);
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
        "keep.log", "a.txt"});
  struct Case {
    std::string name;
    int expected;
  } cases[] = {
      {"Docs/Read.me", 0},   // backslash read as slash
      {"Docs\\Read.me", 0},
      {"docs/read.me", -1},  // letter case tells names apart
      {"a.txt", 1},          // the first of two with the name
      {"A.TXT", 2},
      {"A.txt", -1},
      {"*.log", 3},          // a wild card stands for itself
      {"b.log", -1},
      {"keep.log", 8},
      {"data.", 4},          // a trailing dot is part of the name
      {"data", -1},
      {"x\xe1y", 5},
      {"xay", -1},           // bit 7 counts
      {"lib/ab?.c", 6},
      {"lib/abc.c", -1},
      {"nul", 7},            // a zero byte ends the member's name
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
