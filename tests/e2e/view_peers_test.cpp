// The view command on archives that independent tools wrote: Info-ZIP zip
// at several levels (with a comment, directories and encryption), 7-Zip
// (Deflate, Deflate64, stored, ZipCrypto), Python's zipfile (data
// descriptors, UTF-8 names, member comments, an MS-DOS-host member named in
// code page 437) and bsdtar. Every listed field is checked against what
// Python's zipfile reads from the same archive, and the names against the
// bytes the tools took from the file system. A missing tool skips its case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/qarvo_test.h"
#include "support/peers.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

#define REQUIRE_TOOL(tool) \
  if (!haveTool(tool)) GTEST_SKIP() << (tool) << " is not installed"

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// A member as Python's zipfile reads it.
struct ReadMember {
  uint32_t size = 0, packed = 0, crc = 0, externalAttributes = 0;
  int method = 0, flags = 0, host = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  std::string comment;
};

// Runs a Python script kept in a file beside the archives, so that no
// shell quoting stands between the test and Python.
std::string runPython(const std::filesystem::path& folder, const std::string& script, const std::string& args) {
  std::filesystem::path file = folder / "script.py";
  FILE* out = fopen(file.c_str(), "w");
  if (!out) return "";
  fputs(script.c_str(), out);
  fclose(out);
  return capture("python3 " + shellQuoted(file.string()) + " " + args);
}

std::vector<ReadMember> readWithPython(const std::filesystem::path& archive) {
  const char* script =
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "    print(i.file_size, i.compress_size, i.CRC, i.external_attr, i.compress_type, i.flag_bits,\n"
      "          i.create_system, *i.date_time[:5], i.comment.hex() or '-')\n";
  std::istringstream in(runPython(archive.parent_path(), script, shellQuoted(archive.string())));
  std::vector<ReadMember> members;
  ReadMember m;
  std::string comment;
  while (in >> m.size >> m.packed >> m.crc >> m.externalAttributes >> m.method >> m.flags >> m.host >> m.year >>
         m.month >> m.day >> m.hour >> m.minute >> comment) {
    m.comment.clear();
    for (size_t i = 0; comment != "-" && i + 1 < comment.size(); i += 2)
      m.comment += static_cast<char>(std::stoi(comment.substr(i, 2), nullptr, 16));
    members.push_back(m);
  }
  return members;
}

// A member line of the normal layout, cut into its columns.
struct ListedMember {
  std::string size, method, packed, date, time, crc, attributes, name;
  char encrypted = ' ';
  std::string comment;
};

bool hasDosAttributes(int host) { return host == 0 || host == 6 || host == 10; }

std::vector<ListedMember> parseListing(const std::string& out, const std::vector<ReadMember>& read) {
  std::vector<ListedMember> listed;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line) && line.rfind("--------", 0) != 0) {
  }
  while (std::getline(in, line) && line.rfind("--------", 0) != 0) {
    if (line.rfind("    Comment: ", 0) == 0) {
      if (!listed.empty()) listed.back().comment = line.substr(13);
      continue;
    }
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

std::string attributeText(uint32_t bits) {
  std::string text = "-------";
  if (bits & 0x04) text[0] = 's';
  if (bits & 0x02) text[1] = 'h';
  text[2] = (bits & 0x01) ? 'r' : 'w';
  if (bits & 0x08) text[3] = 'V';
  else if (bits & 0x10) text[3] = 'D';
  return text;
}

std::string printed(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0) {
  char text[64];
  snprintf(text, sizeof text, format, a, b, c);
  return text;
}

class ViewPeersTest : public QarvoTest {
 protected:
  // The tree the tools archive, with names in UTF-8 as the file system has
  // them.
  void SetUp() override {
    dir.write("src/caf\xc3\xa9.txt", "hello\n");
    std::string numbers;
    for (int i = 0; i < 3000; ++i) numbers += std::to_string(i) + "\n";
    dir.write("src/nums.txt", numbers);
    dir.write("src/empty", "");
    dir.write("src/sub/\xe6\x97\xa5\xe6\x9c\xac.txt", "x\n");
  }

  const std::set<std::string> treeNames = {"caf\xc3\xa9.txt", "nums.txt", "empty", "sub/",
                                           "sub/\xe6\x97\xa5\xe6\x9c\xac.txt"};

  // Runs a tool in the tree's folder with a UTF-8 locale.
  void inTree(const std::string& command) {
    std::string line = "cd " + shellQuoted((dir / "src").string()) + " && LC_ALL=C.UTF-8 " + command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }

  // Lists the archive and checks every member line and the totals against
  // Python's reading of it; returns the listed names.
  std::vector<std::string> checkListing(const std::string& archive) {
    std::vector<ReadMember> read = readWithPython(dir / archive);
    RunResult r = run({"-view", "-locale", archive});
    EXPECT_EQ(r.exitCode, 0) << r;
    std::vector<ListedMember> listed = parseListing(r.out, read);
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
      EXPECT_EQ(l.time, printed("%2lu:%02lu  ", m.hour, m.minute)) << archive << " " << l.name;
      EXPECT_EQ(l.encrypted, m.flags & 1 ? '*' : ' ') << archive << " " << l.name;
      EXPECT_EQ(l.attributes, hasDosAttributes(m.host) ? attributeText(m.externalAttributes) : "        ")
          << archive << " " << l.name;
      EXPECT_EQ(l.comment, m.comment) << archive << " " << l.name;
      names.push_back(l.name);
    }
    std::string totals = printed("%8lu %16lu", size, packed);
    EXPECT_THAT(r.out, HasSubstr("\n" + totals)) << r;
    EXPECT_THAT(r.out, HasSubstr(printed("%5lu\n", read.size()))) << r;
    return names;
  }

  std::string methodOf(const std::string& archive, const std::string& member) {
    RunResult r = run({"-view", archive, member});
    size_t at = r.out.find(" " + member + "\n");
    return at == std::string::npos ? "" : r.out.substr(r.out.rfind('\n', at) + 10, 7);
  }
};

TEST_F(ViewPeersTest, InfoZipZip) {
  REQUIRE_TOOL("zip");
  struct Case {
    const char* options;
    const char* numsMethod;
  } cases[] = {{"-0", "Stored "}, {"-1", "DeflatF"}, {"-6", "DeflatN"}, {"-9", "DeflatX"}};
  for (const Case& c : cases) {
    std::string archive = std::string("zip") + c.options + ".zip";
    inTree(std::string("zip -r ") + c.options + " ../" + archive + " .");
    std::vector<std::string> names = checkListing(archive);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), treeNames) << archive;
    EXPECT_EQ(methodOf(archive, "nums.txt"), c.numsMethod) << archive;
  }
  inTree("sh -c 'echo \"the archive comment\" | zip -r -9 -P secret -z ../secret.zip .'");
  std::vector<std::string> names = checkListing("secret.zip");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), treeNames);
  RunResult r = run({"-view", "secret.zip"});
  EXPECT_THAT(r.out, HasSubstr("Listing ZIP file: secret.zip Note: the archive comment\n")) << r;
}

TEST_F(ViewPeersTest, SevenZip) {
  std::string tool = haveTool("7z") ? "7z" : "7zz";
  REQUIRE_TOOL(tool);
  struct Case {
    const char* archive;
    const char* options;
    const char* numsMethod;
  } cases[] = {
      {"deflate.zip", "-mm=Deflate", "DeflatN"},
      {"deflate64.zip", "-mm=Deflate64", "Def-Nrm"},
      {"stored.zip", "-mm=Copy", "Stored "},
      {"zipcrypto.zip", "-mm=Deflate -psecret -mem=ZipCrypto", "DeflatN"},
  };
  for (const Case& c : cases) {
    inTree(tool + " a -tzip " + c.options + " ../" + c.archive + " .");
    std::vector<std::string> names = checkListing(c.archive);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), treeNames) << c.archive;
    EXPECT_EQ(methodOf(c.archive, "nums.txt"), c.numsMethod) << c.archive;
  }
}

TEST_F(ViewPeersTest, PythonZipfile) {
  REQUIRE_TOOL("python3");
  // Written to a pipe, so zipfile cannot seek back and follows each member
  // with a data descriptor; the last member claims an MS-DOS host and has
  // its name put in code page 437 behind zipfile's back.
  const char* script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.stdout.buffer, 'w') as z:\n"
      "    z.writestr('plain.txt', 'plain text ' * 50, zipfile.ZIP_DEFLATED)\n"
      "    z.writestr('caf\\u00e9.txt', 'hello', zipfile.ZIP_STORED)\n"
      "    i = zipfile.ZipInfo('notes/read.me', (2021, 6, 7, 8, 9, 10))\n"
      "    i.comment = b'a member comment'\n"
      "    z.writestr(i, 'x' * 1000, zipfile.ZIP_DEFLATED)\n"
      "    with z.open('streamed.bin', 'w') as f: f.write(bytes(range(256)) * 40)\n"
      "    i = zipfile.ZipInfo('cafX.dos', (1999, 12, 31, 23, 58, 0))\n"
      "    i.create_system = 0\n"
      "    i.external_attr = 0x21\n"
      "    z.writestr(i, 'dos')\n";
  runPython(dir.path(), script, "| cat > " + shellQuoted((dir / "py.zip").string()));
  std::string bytes = dir.read("py.zip");
  for (size_t at = bytes.find("cafX.dos"); at != std::string::npos; at = bytes.find("cafX.dos", at))
    bytes[at + 3] = '\x82';  // é in code page 437
  dir.write("py.zip", bytes);
  ASSERT_NE(readWithPython(dir / "py.zip").at(3).flags & 8, 0);  // data descriptors in use

  std::vector<std::string> names = checkListing("py.zip");
  EXPECT_EQ(names, (std::vector<std::string>{"plain.txt", "caf\xc3\xa9.txt", "notes/read.me", "streamed.bin",
                                             "caf\xc3\xa9.dos"}));
}

TEST_F(ViewPeersTest, Bsdtar) {
  REQUIRE_TOOL("bsdtar");
  inTree("bsdtar --format zip -cf ../tar.zip .");
  std::vector<std::string> names = checkListing("tar.zip");
  std::set<std::string> expected = {"./"};
  for (const std::string& name : treeNames) expected.insert("./" + name);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

}  // namespace
}  // namespace qarvo::test
