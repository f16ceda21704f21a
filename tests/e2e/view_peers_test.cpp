// The view command on archives that independent tools wrote, kept as
// fixtures: Info-ZIP zip at several levels (with a comment, directories and
// encryption), 7-Zip (Deflate, Deflate64, stored, ZipCrypto), Python's
// zipfile (data descriptors, UTF-8 names, member comments, an MS-DOS-host
// member named in code page 437) and bsdtar. Every listed field is checked
// against what Python's zipfile reads from the same archive, and the names
// against the bytes the tools took from the file system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/peers.h"
#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

// A member as Python's zipfile reads it.
struct ReadMember {
  // Every number starts at zero, and the order of extraction in readWithPython must follow the
  // order in which its script prints the fields. The seconds of the time are cut off there, since
  // the listing shows none.
  uint32_t size = 0, packed = 0, crc = 0, externalAttributes = 0;
  int method = 0, flags = 0, host = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  std::string comment;
};

// Python prints one line of 13 blank-separated tokens per member, in the order of the archive's
// directory. The comment travels as hex, or as "-" when empty, because blanks or line breaks in it
// would otherwise throw the >> extraction out of step.
std::vector<ReadMember> readWithPython(const std::filesystem::path& archive) {
  const char* script =
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "    print(i.file_size, i.compress_size, i.CRC, i.external_attr, i.compress_type, i.flag_bits,\n"
      "          i.create_system, *i.date_time[:5], i.comment.hex() or '-')\n";
  RunResult r = runProgram("python3", {"-c", script, archive.string()});
  EXPECT_EQ(r.exitCode, 0) << r;
  std::istringstream in(r.out);
  std::vector<ReadMember> members;
  ReadMember m;
  std::string comment;
  while (in >> m.size >> m.packed >> m.crc >> m.externalAttributes >> m.method >> m.flags >> m.host >> m.year >>
         m.month >> m.day >> m.hour >> m.minute >> comment) {
    // m is reused for every member, so without this the comment bytes would pile up from one
    // member to the next.
    m.comment.clear();
    // Two hex digits make one byte: "6869" becomes "hi". The "-" of an empty comment is skipped.
    for (size_t i = 0; comment != "-" && i + 1 < comment.size(); i += 2)
      m.comment += static_cast<char>(std::stoi(comment.substr(i, 2), nullptr, 16));
    members.push_back(m);
  }
  return members;
}

// A member line of the normal layout, cut into its columns.
struct ListedMember {
  // The columns keep their padding, so comparing them checks the alignment as well as the value.
  std::string size, method, packed, date, time, crc, attributes, name;
  char encrypted = ' ';
  std::string comment;
};

bool hasDosAttributes(int host) { return host == 0 || host == 6 || host == 10; }

// Cuts by fixed column and needs Python's members for the host of each line, on which the width of
// the attribute column depends. Lines and members are paired by position, so both must be in the
// same order. With width 7 the encryption mark is at column 66 and the name starts at 68; with
// width 8 both move one to the right.
std::vector<ListedMember> parseListing(const std::string& out, const std::vector<ReadMember>& read) {
  std::vector<ListedMember> listed;
  std::istringstream in(out);
  std::string line;
  // Skips the headings up to the first rule; the loop after it stops at the closing rule, ahead of
  // the totals.
  while (std::getline(in, line) && line.rfind("--------", 0) != 0) {
  }
  while (std::getline(in, line) && line.rfind("--------", 0) != 0) {
    if (line.rfind("    Comment: ", 0) == 0) {
      // A comment line follows its member, which is the last one stored; 13 is the length of the
      // prefix tested above.
      if (!listed.empty()) listed.back().comment = line.substr(13);
      continue;
    }
    // A line that is too short, or one more than Python read, gives an empty result, which the
    // count check in checkListing then reports.
    if (line.size() < 68 || listed.size() >= read.size()) return {};
    ListedMember m;
    m.size = line.substr(0, 8);
    m.method = line.substr(9, 7);
    m.packed = line.substr(17, 8);
    m.date = line.substr(32, 10);
    m.time = line.substr(43, 7);
    m.crc = line.substr(50, 8);
    size_t width = hasDosAttributes(read[listed.size()].host) ? 7 : 8;
    m.attributes = line.substr(59, width);
    m.encrypted = line[59 + width];
    m.name = line.substr(59 + width + 2);
    listed.push_back(m);
  }
  return listed;
}

// Bits 1 and 2 of the flags pick the name: flags 2 give index 1, "DeflatX". The shift and mask
// drop the encryption bit and the data descriptor bit. Names are padded to the seven characters of
// the column, so "?" can never match one.
std::string methodText(int method, int flags) {
  static const char* const kDeflate[] = {"DeflatN", "DeflatX", "DeflatF", "DeflatS"};
  static const char* const kDeflate64[] = {"Def-Nrm", "Def-Ext", "Def-Fst", "Def-Spd"};
  switch (method) {
    case 0: return "Stored ";
    case 8: return kDeflate[(flags >> 1) & 3];
    case 9: return kDeflate64[(flags >> 1) & 3];
    default: return "?";
  }
}

// Only the low five bits count, and V takes the place of D when both are set. 0x10 gives "--wD---"
// and 0x01 gives "--r----".
std::string attributeText(uint32_t bits) {
  std::string text = "-------";
  if (bits & 0x04) text[0] = 's';
  if (bits & 0x02) text[1] = 'h';
  text[2] = (bits & 0x01) ? 'r' : 'w';
  if (bits & 0x08) text[3] = 'V';
  else if (bits & 0x10) text[3] = 'D';
  return text;
}

// The arguments are passed as unsigned long, so formats must use %lu or %lx; those a format
// doesn't use are ignored.
std::string printed(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0) {
  char text[64];
  snprintf(text, sizeof text, format, a, b, c);
  return text;
}

class ViewPeersTest : public QarvoTest {
 protected:
  // Each test here compares against Python's reading, so it is required once for all.
  void SetUp() override { REQUIRE_PEER("python3"); }

  // The names in the tree the tools archived, in UTF-8 as the file system
  // had them.
  const std::set<std::string> treeNames = {"caf\xc3\xa9.txt", "nums.txt", "empty", "sub/",
                                           "sub/\xe6\x97\xa5\xe6\x9c\xac.txt"};


  // Lists the archive and checks every member line and the totals against
  // Python's reading of it; returns the listed names.
  std::vector<std::string> checkListing(const std::string& archive) {
    std::vector<ReadMember> read = readWithPython(dir / archive);
    RunResult r = run({"-view", "-locale", archive});
    EXPECT_EQ(r.exitCode, 0) << r;
    std::vector<ListedMember> listed = parseListing(r.out, read);
    // ASSERT_EQ can't be used in a function that returns a value, so the loop below is bounded by
    // both sizes instead.
    EXPECT_EQ(listed.size(), read.size()) << r;
    std::vector<std::string> names;
    uint32_t size = 0, packed = 0;
    for (size_t i = 0; i < listed.size() && i < read.size(); ++i) {
      const ReadMember& m = read[i];
      const ListedMember& l = listed[i];
      size += m.size;
      packed += m.packed;
      EXPECT_EQ(l.size, printed("%8lu", m.size)) << archive << " " << l.name;
      EXPECT_EQ(l.packed, printed("%8lu", m.packed)) << archive << " " << l.name;
      EXPECT_EQ(l.crc, printed("%08lx", m.crc)) << archive << " " << l.name;
      EXPECT_EQ(l.method, methodText(m.method, m.flags)) << archive << " " << l.name;
      EXPECT_EQ(l.date, printed("%02lu/%02lu/%04lu", m.month, m.day, m.year)) << archive << " " << l.name;
      // The two trailing blanks fill the seven-character column: 9 hours 5 minutes is " 9:05  ".
      EXPECT_EQ(l.time, printed("%2lu:%02lu  ", m.hour, m.minute)) << archive << " " << l.name;
      EXPECT_EQ(l.encrypted, m.flags & 1 ? '*' : ' ') << archive << " " << l.name;
      EXPECT_EQ(l.attributes, hasDosAttributes(m.host) ? attributeText(m.externalAttributes) : "        ")
          << archive << " " << l.name;
      EXPECT_EQ(l.comment, m.comment) << archive << " " << l.name;
      names.push_back(l.name);
    }
    std::string totals = printed("%8lu %16lu", size, packed);
    // The leading line break ties the totals to the start of a line.
    EXPECT_THAT(r.out, HasSubstr("\n" + totals)) << r;
    EXPECT_THAT(r.out, HasSubstr(printed("%5lu\n", read.size()))) << r;
    return names;
  }

  // Finds the line that ends in this member's name, goes back to the line break before it and
  // takes the seven characters from column 9, hence the 10. Gives an empty string when the member
  // isn't listed.
  std::string methodOf(const std::string& archive, const std::string& member) {
    RunResult r = run({"-view", archive, member});
    size_t at = r.out.find(" " + member + "\n");
    return at == std::string::npos ? "" : r.out.substr(r.out.rfind('\n', at) + 10, 7);
  }
};

TEST_F(ViewPeersTest, InfoZipZip) {
  struct Case {
    const char* level;
    const char* numsMethod;
  } cases[] = {{"0", "Stored "}, {"1", "DeflatF"}, {"6", "DeflatN"}, {"9", "DeflatX"}};
  for (const Case& c : cases) {
    std::string archive = std::string("zip-") + c.level + ".zip";
    place(archive, "view-zip-" + std::string(c.level) + ".zip");
    std::vector<std::string> names = checkListing(archive);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), treeNames) << archive;
    // The expected text is written out here, so this doesn't lean on methodText as checkListing
    // does.
    EXPECT_EQ(methodOf(archive, "nums.txt"), c.numsMethod) << archive;
  }
  place("secret.zip", "view-zip-secret.zip");
  std::vector<std::string> names = checkListing("secret.zip");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), treeNames);
  RunResult r = run({"-view", "secret.zip"});
  EXPECT_THAT(r.out, HasSubstr("Listing ZIP file: secret.zip Note: the archive comment\n")) << r;
}

TEST_F(ViewPeersTest, SevenZip) {
  struct Case {
    const char* archive;
    const char* fixture;
    const char* numsMethod;
  } cases[] = {
      {"deflate.zip", "view-7zz-deflate.zip", "DeflatN"},
      {"deflate64.zip", "view-7zz-deflate64.zip", "Def-Nrm"},
      {"stored.zip", "view-7zz-stored.zip", "Stored "},
      {"zipcrypto.zip", "view-7zz-zipcrypto.zip", "DeflatN"},
  };
  for (const Case& c : cases) {
    place(c.archive, c.fixture);
    std::vector<std::string> names = checkListing(c.archive);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), treeNames) << c.archive;
    EXPECT_EQ(methodOf(c.archive, "nums.txt"), c.numsMethod) << c.archive;
  }
}

// Written without seeking back, so every member has a data descriptor; the
// last member claims an MS-DOS host and has its name in code page 437.
TEST_F(ViewPeersTest, PythonZipfile) {
  place("py.zip", "view-python.zip");
  // Index 3 is streamed.bin in the list below; at() throws if Python reads fewer than four
  // members.
  ASSERT_NE(readWithPython(dir / "py.zip").at(3).flags & 8, 0);  // data descriptors in use
  // Compared as a vector, so the order of the names counts too, unlike the set comparisons of the
  // other tests.
  std::vector<std::string> names = checkListing("py.zip");
  EXPECT_EQ(names, (std::vector<std::string>{"plain.txt", "caf\xc3\xa9.txt", "notes/read.me", "streamed.bin",
                                             "caf\xc3\xa9.dos"}));
}

TEST_F(ViewPeersTest, Bsdtar) {
  place("tar.zip", "view-bsdtar.zip");
  std::vector<std::string> names = checkListing("tar.zip");
  // These names all start with "./", and the top folder has an entry of its own.
  std::set<std::string> expected = {"./"};
  for (const std::string& name : treeNames) expected.insert("./" + name);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

}  // namespace
}  // namespace qarvo::test
