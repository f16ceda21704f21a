// Stored-name conversion and the small path and text utilities: what goes
// into a central header must come back as the same bytes, and the path
// helpers must cut names exactly where the archive code expects.
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace qarvo {
namespace {

std::string roundTrip(const std::string& name, bool* flag) {
  std::string stored = nameToArchive(name, flag);
  return nameFromArchive(stored, *flag, 0);
}

TEST(NameConversion, EveryCodePageByteComesBackAsItself) {
  for (int b = 1; b < 256; ++b) {
    std::string oem(1, static_cast<char>(b));
    std::string utf8 = nameFromArchive(oem, false, 0);
    bool flag = true;
    EXPECT_EQ(nameToArchive(utf8, &flag), oem) << "byte " << b;
    EXPECT_FALSE(flag) << "byte " << b;
  }
}

TEST(NameConversion, KnownCharactersMapToTheirCodes) {
  struct Case {
    const char* utf8;
    const char* oem;
  } cases[] = {
      {"\xC3\x87", "\x80"},        // C cedilla
      {"\xC3\xBC", "\x81"},        // u umlaut
      {"\xC3\x9F", "\xE1"},        // sharp s
      {"\xE2\x96\x91", "\xB0"},    // light shade
      {"\xC2\xA0", "\xFF"},        // no-break space
      {"plain.txt", "plain.txt"},
  };
  for (const Case& c : cases) {
    bool flag = true;
    EXPECT_EQ(nameToArchive(c.utf8, &flag), c.oem) << c.utf8;
    EXPECT_FALSE(flag);
    EXPECT_EQ(nameFromArchive(c.oem, false, 0), c.utf8);
  }
}

TEST(NameConversion, NamesOutsideTheCodePageAreStoredAsUtf8) {
  const char* names[] = {
      "\xE6\x97\xA5\xE6\x9C\xAC.txt",   // CJK
      "smile \xF0\x9F\x98\x80",         // emoji, four bytes
      "\xE2\x98\xBA",                   // the picture cp437 shows for 0x01: reads back as a control
      "mixed \xC3\xBC \xE2\x82\xAC",    // u umlaut is in cp437, the euro sign is not
  };
  for (const char* name : names) {
    bool flag = false;
    EXPECT_EQ(nameToArchive(name, &flag), name);
    EXPECT_TRUE(flag) << name;
    EXPECT_EQ(roundTrip(name, &flag), name);
  }
}

TEST(NameConversion, InvalidUtf8IsKeptByteForByte) {
  const std::string names[] = {
      "\xFF\xFE",
      "trunc\xC3",                 // sequence cut short at the end
      "over\xC0\xAF",              // overlong "/"
      "sur\xED\xA0\x80",           // surrogate
      "big\xF4\x90\x80\x80",       // beyond U+10FFFF
      std::string("nul\0in", 6),
  };
  for (const std::string& name : names) {
    bool flag = false;
    std::string stored = nameToArchive(name, &flag);
    EXPECT_EQ(nameFromArchive(stored, flag, 0), name);
    EXPECT_EQ(nameFromArchive(stored, flag, 3), name);
  }
}

TEST(NameConversion, OnlyOemHostsAreConverted) {
  for (int host : {0, 6, 11, 14}) EXPECT_EQ(nameFromArchive("\x81", false, host), "\xC3\xBC");
  for (int host : {1, 3, 7, 10, 19}) EXPECT_EQ(nameFromArchive("\x81", false, host), "\x81");
  EXPECT_EQ(nameFromArchive("\xC3\xBC", true, 0), "\xC3\xBC");
}

TEST(PathUtilities, ReplaceExtension) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"DATA.OLD", "DATA.zip"},
      {"C:\\DIR.X\\FILE", "C:\\DIR.X\\FILE.zip"},
      {"C:/DIR.X/FILE", "C:/DIR.X/FILE.zip"},
      {"a.b.c", "a.b.zip"},
      {"C:X.Y", "C:X.zip"},
      {"C:FILE", "C:FILE.zip"},
      {"name.", "name.zip"},
      {"dir.d/", "dir.d/.zip"},
      {"", ".zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceExtension(c.path, "zip"), c.expected) << c.path;
  EXPECT_EQ(replaceExtension(std::string(pathLimit() + 40, 'a'), "zip"), std::string(pathLimit(), 'a'));
}

TEST(PathUtilities, SiblingPath) {
  struct Case {
    const char* path;
    const char* expected;
    size_t position;
  } cases[] = {
      {"dir/sub/a.zip", "dir/sub/new", 8},
      {"C:a.zip", "C:new", 2},
      {"C:dir/a.zip", "C:dir/new", 6},
      {"a.zip", "new", 0},
      {"dir/", "dir/new", 4},
  };
  for (const Case& c : cases) {
    size_t position = 99;
    EXPECT_EQ(siblingPath(c.path, "new", &position), c.expected) << c.path;
    EXPECT_EQ(position, c.position) << c.path;
  }
}

TEST(PathUtilities, CopyNameCutsAndTurnsSlashes) {
  EXPECT_EQ(copyName("a\\b\\c.txt"), "a/b/c.txt");
  std::string longName(pathLimit() + 40, 'x');
  longName[pathLimit() - 1] = '\\';
  std::string copied = copyName(longName);
  EXPECT_EQ(copied.size(), pathLimit());
  EXPECT_EQ(copied.back(), '/');
}

TEST(PathUtilities, CaselessCompareAndColons) {
  EXPECT_EQ(compareNoCase("abcX", "ABCy", 3), 0);
  EXPECT_LT(compareNoCase("abc", "ABD", 3), 0);
  EXPECT_GT(compareNoCase("abc", "AB", 3), 0);
  EXPECT_EQ(compareNoCase("ab", "AB", 10), 0);
  EXPECT_EQ(driveColon("C:a:b", 1), 1u);
  EXPECT_EQ(driveColon("C:a:b", 0), 3u);
  EXPECT_EQ(driveColon("ab", 1), std::string::npos);
  std::string text = "qvBack#.001 \xC3\xBC";
  upperCase(text);
  EXPECT_EQ(text, "QVBACK#.001 \xC3\xBC");   // only ASCII letters change
}

}  // namespace
}  // namespace qarvo
