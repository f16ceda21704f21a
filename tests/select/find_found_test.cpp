// findFound answers through indexes; it must give exactly what a walk of the
// found list gives: the first record, in list order, stored under the name.
// Names are bytes, so names with wild cards, trailing dots, other letter
// case or bytes that differ in bit 7 are all names of their own.
#include <algorithm>
#include <cctype>

#include "scan_fixture.h"

namespace qarvo::test {
namespace {

const FileRecord* firstByWalk(const FileSpecList& list, std::string name) {
  toForwardSlashes(name);
  for (const FileRecord* r = list.found(); r; r = r->next)
    if (r->archiveName == name) return r;
  return nullptr;
}

std::vector<std::string> variantsOf(const std::string& name) {
  std::string upper = name, lower = name, flipped = name, slashes = name;
  upperCase(upper);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!flipped.empty()) flipped[0] = static_cast<char>(flipped[0] ^ 0x80);
  std::replace(slashes.begin(), slashes.end(), '/', '\\');
  return {name,          upper,         lower,          flipped,       slashes,
          name + ".",    name + "..",   name + "x",     name.substr(0, name.size() / 2),
          "d/" + name};
}

class FindFoundTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    for (const char* name : {"a*", "b?c", "x", "x.", "x..", "README", "readme.txt", "\xc1", "\xe1",
                             "A", "q.tar.gz", "d/a*", "d/x.", "d/abc", "d/Z", "d/sub/y"})
      touch(name);
    jobOptions.recurse = 1;
    jobOptions.pathMode = 4;
  }

  void expectSameAsWalk() {
    std::vector<std::string> queries = {"abc", "bxc", "b.c", "bc", "d/abc", "d/x", "nothing", ""};
    for (FileRecord* r = list->found(); r; r = r->next)
      for (const std::string& q : variantsOf(r->archiveName)) queries.push_back(q);
    for (const std::string& q : queries)
      EXPECT_EQ(list->findFound(q), firstByWalk(*list, q)) << "query \"" << q << "\"";
  }
};

TEST_F(FindFoundTest, AgreesWithAWalkInFoundOrder) {
  scan({"*"});
  ASSERT_GT(list->foundCount(), 10u);
  expectSameAsWalk();
}

TEST_F(FindFoundTest, AgreesWithAWalkInAddOrder) {
  for (int sortAdd : {2, 10, 3, 11}) {
    jobOptions.sortAdd = sortAdd;
    order = addOrderFor(sortAdd);
    scan({"*"});
    expectSameAsWalk();
  }
}

// Every file keeps its own name: a name holding a wild card, one ending in
// a dot, and names that differ only in letter case never stand for others.
TEST_F(ScanTest, StoredNamesStandOnlyForThemselves) {
  for (const char* name : {"a*", "abc", "x.", "x", "README", "readme", "ReadMe"}) touch(name);
  EXPECT_EQ(scan({"a*", "abc", "x.", "x", "README", "readme", "ReadMe"}),
            (std::vector<std::string>{"a*", "abc", "x.", "x", "README", "readme", "ReadMe"}));
  EXPECT_EQ(list->findFound("x")->archiveName, "x");
  EXPECT_EQ(list->findFound("readme")->archiveName, "readme");
  EXPECT_EQ(list->findFound("A*B"), nullptr);
  EXPECT_EQ(list->findFound("Readme"), nullptr);
}

}  // namespace
}  // namespace qarvo::test
