// The program as a user gets it: this build installed with cmake --install
// into a scratch prefix, and the Debian package that cpack makes of it. The
// installed binary runs from where it lands, man renders the page without a
// warning and gives every row of the option table its heading, bash with
// the installed completion completes option words, keyword values, archive
// names and files, and the package holds the files Debian expects, runs
// from its unpacked tree and passes lintian.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "support/peers.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> keywordsOf(const KeywordEntry* table) {
  std::set<std::string> words;
  for (const KeywordEntry* entry = table; entry->keyword; ++entry) words.insert(lower(entry->keyword));
  return words;
}

class InstalledTree : public TempDirTest {
 protected:
  void SetUp() override {
    RunResult r = runProgram(QARVO_CMAKE, {"--install", QARVO_BUILD_DIR, "--prefix", prefix().string()});
    ASSERT_EQ(r.exitCode, 0) << r;
  }
  fs::path prefix() const { return dir.path() / "usr"; }
};

TEST_F(InstalledTree, HoldsTheProgramItsPageItsCompletionAndItsDocuments) {
  std::vector<std::string> files;
  for (const std::string& name : dir.list("usr"))
    if (name.back() != '/') files.push_back(name);
  EXPECT_EQ(files, (std::vector<std::string>{"bin/qarvo25", "bin/qvsfxs.dat", "share/bash-completion/completions/qarvo25",
                                             "share/doc/qarvo25/LICENSE", "share/doc/qarvo25/README.md",
                                             "share/man/man1/qarvo25.1"}));

  RunResult r = runProgram((prefix() / "bin/qarvo25").string(), {"-version"});
  EXPECT_EQ(r.exitCode, 2) << r;
  EXPECT_NE(r.out.find("Version " QARVO_VERSION " "), std::string::npos)
      << "the banner and the package disagree on the version\n" << r;

  // The stub data file beside it gives the Linux self-extractor type,
  // wherever the program is run from.
  RunResult types = runProgram((prefix() / "bin/qarvo25").string(), {"-listsfxtypes"}, {.cwd = dir.path()});
  EXPECT_EQ(types.exitCode, 0) << types;
  EXPECT_NE(types.out.find("   LINUX_"), std::string::npos) << types;
}

// The option words of a heading text, or none when it holds anything else.
std::set<std::string> optionWords(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    if (word.back() == ',') word.pop_back();
    if (!word.starts_with("-")) return {};
    words.insert(word.substr(0, word.find("[=value]")));
  }
  return words;
}

// The option headings of the rendered page ("-sort[=value], --sort"): at
// the outer indent, alone on their line, or, when shorter than the indent
// of the text (column 14), followed by the text on the same line.
std::set<std::string> headingWords(const std::string& page) {
  constexpr size_t kOuter = 7, kText = 14;
  std::set<std::string> headings;
  for (const std::string& line : linesOf(page)) {
    if (!line.starts_with("       -")) continue;
    std::set<std::string> words = optionWords(line.substr(kOuter));
    if (words.empty() && line.size() > kText && line[kText - 1] == ' ')
      words = optionWords(line.substr(kOuter, kText - kOuter));
    headings.insert(words.begin(), words.end());
  }
  return headings;
}

// A tag of the rendered page's lists, alone on its line or followed by its
// text.
bool hasTag(const std::vector<std::string>& lines, const std::string& tag) {
  std::string indented = "       ";
  indented += tag;
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line == indented || line.starts_with(indented + " ");
  });
}

TEST_F(InstalledTree, ManualPageRendersWithoutWarningsAndHeadsEveryOption) {
  REQUIRE_PEER("man");
  RunResult r = runProgram("man", {"--warnings", "-l", (prefix() / "share/man/man1/qarvo25.1").string()},
                           {.env = {{"MANWIDTH", "80"}}});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.err, "");

  std::set<std::string> headings = headingWords(r.out);
  for (const OptionEntry* row = kOptionTable; row->name; ++row) {
    std::string word = "-";
    word += lower(row->name);
    EXPECT_TRUE(headings.count(word)) << row->name << " has no heading on the page";
  }

  std::vector<std::string> lines = linesOf(r.out);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "FILES", "ENVIRONMENT",
                              "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), section), lines.end()) << section;
  for (const char* variable : {"QARVO_REGISTRY", "QARVO_IDENTITY", "QARVO_DRIVES", "XDG_CONFIG_HOME", "TZ", "LC_TIME"})
    EXPECT_TRUE(hasTag(lines, variable)) << variable;
}

// Readline replaces the text after the last character of COMP_WORDBREAKS
// (which holds "="), so a value is answered without its option word.
TEST_F(InstalledTree, BashCompletesOptionsValuesArchivesAndFiles) {
  dir.write("archive.zip", "");
  dir.write("archive.txt", "");
  dir.write("notes.txt", "");
  dir.write("list.txt", "");
  dir.makeDir("arch");
  std::set<std::string> sortKeywords = keywordsOf(kSortKeywords);
  struct Case {
    const char* line;
    std::set<std::string> replies;
  } cases[] = {
      {"qarvo25 -ext", {"-extract"}},
      {"qarvo25 /ext", {"/extract"}},
      {"qarvo25 --so", {"--sort"}},
      {"qarvo25 -sort=", sortKeywords},
      {"qarvo25 -so=na", {"name", "natural"}},
      {"qarvo25 -attr=hidden,sy", {"hidden,system"}},
      {"qarvo25 -help=ext", {"extract"}},
      {"qarvo25 -sort=x", {}},
      {"qarvo25 -add ar", {"arch", "archive.zip"}},
      {"qarvo25 -add archive.zip no", {"notes.txt"}},
      {"qarvo25 @li", {"@list.txt"}},
  };
  const std::string script =
      "source \"$1\"; COMP_LINE=$2; COMP_POINT=${#COMP_LINE}; _qarvo25; printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::string completion = (prefix() / "share/bash-completion/completions/qarvo25").string();
  for (const Case& c : cases) {
    RunResult r = runProgram("bash", {"-c", script, "bash", completion, c.line}, {.cwd = dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r;
    std::set<std::string> replies;
    for (const std::string& line : linesOf(r.out))
      if (!line.empty()) replies.insert(line);
    EXPECT_EQ(replies, c.replies) << c.line << "\n" << r;
  }
}

// The Debian package: its files, its dependencies, the program run from its
// unpacked tree, and lintian. Lintian's informational tags (shown only with
// -I) remain: hardening-no-bindnow and hardening-no-fortify-functions, as the
// presets build without Debian's hardening flags, and binary-has-unneeded-
// section for the compiler's .comment note.
TEST(DebianPackage, HoldsItsFilesRunsUnpackedAndPassesLintian) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "lintian"}) REQUIRE_PEER(tool);
  TempDir dir;
  RunResult packed = runProgram(QARVO_CPACK, {"-G", "DEB", "--config", QARVO_BUILD_DIR "/CPackConfig.cmake",
                                              "-B", dir.path().string()},
                                {.timeout = 300s});
  ASSERT_EQ(packed.exitCode, 0) << packed;
  fs::path deb;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_TRUE(deb.filename().string().starts_with("qarvo25_" QARVO_VERSION "_")) << packed;

  RunResult contents = runProgram("dpkg-deb", {"-c", deb.string()});
  ASSERT_EQ(contents.exitCode, 0) << contents;
  std::vector<std::string> files;
  for (const std::string& line : linesOf(contents.out))
    if (line.starts_with("-")) files.push_back(line.substr(line.rfind(' ') + 1));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"./usr/bin/qarvo25", "./usr/bin/qvsfxs.dat",
                                             "./usr/share/bash-completion/completions/qarvo25",
                                             "./usr/share/doc/qarvo25/README.md",
                                             "./usr/share/doc/qarvo25/changelog.gz",
                                             "./usr/share/doc/qarvo25/copyright", "./usr/share/lintian/overrides/qarvo25",
                                             "./usr/share/man/man1/qarvo25.1.gz"}));

  RunResult depends = runProgram("dpkg-deb", {"-f", deb.string(), "Depends"});
  for (const char* library : {"libc6 (>=", "libstdc++6 (>="})
    EXPECT_NE(depends.out.find(library), std::string::npos) << library << "\n" << depends;

  RunResult unpacked = runProgram("dpkg-deb", {"-x", deb.string(), (dir.path() / "root").string()});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked;
  RunResult version = runProgram((dir.path() / "root/usr/bin/qarvo25").string(), {"-version"});
  EXPECT_EQ(version.exitCode, 2) << version;

  RunResult lintian = runProgram("lintian", {deb.string()}, {.timeout = 300s});
  EXPECT_EQ(lintian.exitCode, 0) << lintian;
  EXPECT_EQ(lintian.out, "") << lintian;
}

}  // namespace
}  // namespace qarvo::test
