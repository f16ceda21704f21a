// The wild-card rule and member selection.
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include "select/file_spec_list.h"

namespace qarvo {
namespace {

// Tables of pattern and name pairs pin down wildcardMatch and specMatches, then one FileSpecList
// is filled step by step to show how includes and excludes combine. Each failure prints its own
// pair, so one bad row doesn't hide the rest.
TEST(Wildcard, OnePassRules) {
  // `*` ends at the first place the character after it occurs, with no second try: `a*b` takes `x`
  // from `axbyb`, leaves `yb` over and gives 0. `\xe9` and `\x69` differ only in the top bit, yet
  // match here.
  struct Case {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*.txt", "a.txt", 1},      {"*.txt", "dir/a.txt", 1}, {"*.txt", "a.b.txt", 0},
      {"a*b", "axbyb", 0},        {"a*b", "axb", 1},         {"*.*", "noext", 1},
      {"*.*", "a.b", 1},          {"*", "any/thing.x", 1},   {"?.c", "a.c", 1},
      {"??.c", "a.c", 1},         {"a?", "a", 1},            {"?b", "/b", 0},
      {"README", "readme", 1},    {"abc", "ab", 0},          {"ab", "abc", 0},
      {"a.", "a", 1},             {"a.", "ab", 0},           {"\xe9", "\x69", 1},
      {"", "", 1},                {"", "x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Without `*` or `?` a specification is a name, and names are bytes.
TEST(Wildcard, SpecificationsWithoutWildCardsAreNames) {
  struct Case {
    const char* spec;
    const char* name;
    bool match;
  } cases[] = {
      {"readme.txt", "readme.txt", true}, {"readme.txt", "README.TXT", false}, {"a.", "a", false},
      {"\xe9", "\x69", false},            {"*.TXT", "readme.txt", true},       {"READ?E.txt", "readme.TXT", true},
  };
  for (const Case& c : cases) EXPECT_EQ(specMatches(c.spec, c.name), c.match) << c.spec << " " << c.name;
}

TEST(FileSpecList, MemberSelectionAndExclusion) {
  FileSpecList list;
  // Must run before the first addInclude: only a list without includes selects every name.
  EXPECT_TRUE(list.isSelectedMember("anything"));
  list.addInclude("*.txt");
  list.addInclude("docs\\*");
  list.addExclude("secret.*");
  // Exclusion wins: `docs/old.doc` fits the include `docs\*` too, but is not selected.
  list.addExclude("docs/old*");
  struct Case {
    const char* name;
    bool selected;
  } cases[] = {{"a.txt", true},       {"a.doc", false},      {"docs/x.doc", true},
               {"secret.txt", false}, {"docs/old.doc", false}};
  for (const Case& c : cases) EXPECT_EQ(list.isSelectedMember(c.name), c.selected) << c.name;
  // `docs/` from the second argument plus `old.doc` fits `docs/old*`; with `other/` it doesn't.
  EXPECT_EQ(list.isExcluded("old.doc", "docs/sub"), 1);   // matched with the directory part
  EXPECT_EQ(list.isExcluded("old.doc", "other/x"), 0);
}

}  // namespace
}  // namespace qarvo
