// The order of the found list for a new archive: each add order, ascending
// and descending, with ties, and the extension order kept consistent.
#include "scan_fixture.h"

namespace qarvo::test {
namespace {

using Names = std::vector<std::string>;

class AddOrderTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    // Listed in this order (by bytes): C.h, a.c, b.txt, d.
    touch("b.txt", 30, utcTime(2001, 1, 2));
    touch("a.c", 10, utcTime(2001, 1, 3));
    touch("C.h", 20, utcTime(2001, 1, 1));
    touch("d", 20, utcTime(2001, 1, 4));
  }
};

TEST_F(AddOrderTest, EachOrderBothWays) {
  struct Case {
    int sortAdd;
    Names expected;
  } cases[] = {
      {2, {"a.c", "b.txt", "C.h", "d"}},
      {10, {"d", "C.h", "b.txt", "a.c"}},
      {3, {"d", "a.c", "C.h", "b.txt"}},
      {11, {"b.txt", "C.h", "a.c", "d"}},
      {4, {"C.h", "b.txt", "a.c", "d"}},
      {12, {"d", "a.c", "b.txt", "C.h"}},
      // Equal sizes: the record found later goes in front of the earlier.
      {5, {"a.c", "d", "C.h", "b.txt"}},
      {13, {"b.txt", "d", "C.h", "a.c"}},
  };
  ScanContext newArchive;
  for (const Case& c : cases) {
    jobOptions.sortAdd = c.sortAdd;
    order = addOrderFor(c.sortAdd);
    EXPECT_EQ(scan({"*"}, newArchive), c.expected) << "sort " << c.sortAdd;
    Names backwards;
    for (FileRecord* r = list->foundLast(); r; r = r->previous) backwards.insert(backwards.begin(), r->archiveName);
    EXPECT_EQ(backwards, c.expected) << "the list links both ways";
  }
}

TEST_F(AddOrderTest, FoundOrderWithoutAnOrderOrForAnExistingArchive) {
  Names found = {"C.h", "a.c", "b.txt", "d"};
  jobOptions.sortAdd = 5;
  EXPECT_EQ(scan({"*"}), found) << "no order installed";
  order = sizeOrder;
  ScanContext existing;
  existing.archiveIsNew = false;
  EXPECT_EQ(scan({"*"}, existing), found);
  jobOptions.sortAdd = 0;
  EXPECT_EQ(scan({"*"}), found);
}

// Extensions that begin alike rank by the extension first: ".a" before ".ab"
// before ".ac", whatever the names, in whatever order they were found.
TEST_F(ScanTest, ExtensionOrderIsConsistent) {
  for (const char* name : {"w.a", "x.ac", "y.a", "z.ab", "v.AB", "u"}) touch(name);
  jobOptions.sortAdd = 3;
  order = extensionOrder;
  EXPECT_EQ(scan({"*"}), (Names{"u", "w.a", "y.a", "v.AB", "z.ab", "x.ac"}));
}

}  // namespace
}  // namespace qarvo::test
