// The help topic table: the placeholders kept word for word, and every real
// screen in the shape a reader relies on (the topic word, a description,
// AVAILABLE VALUE(S) naming every keyword of the option, EXAMPLE USAGE
// with command lines, and whether -configuration can store it), sized to
// fit one terminal screen.
#include "cli/help_screens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"

namespace qarvo {
namespace {

// Checks the help texts that helpTopicText returns by option id. kScreens pairs each real screen
// with the keywords it must name; the shape test splits the text into lines, finds the two
// headings and examines the parts between them. The placeholder test compares fixed texts by
// number, then walks the option table to see which ids must have a text. Keyword tables and the
// option table end at a null name, which stops the loops over them.
constexpr KeywordEntry kSfxBuiltIns[] = {{"NONE", -2},  {"UNKNOWN", -1}, {"DOSFULL", 0},
                                         {"JRDOS", 1},  {"WIN16", 2},    {"WIN32_X86_C250", 3},
                                         {nullptr, 0}};

// The ids that have a screen of their own, with the keywords their values
// section must name (null: the option takes no keyword).
struct ScreenCase {
  OptionId id;
  const KeywordEntry* keywords;
};

// A screen is checked for shape only if it has a row here, so a new one needs a row too. Options
// that take the same keywords share a table, as Directories and Path do.
const ScreenCase kScreens[] = {
    {OptionId::Add, kAddKeywords}, {OptionId::Extract, kExtractKeywords}, {OptionId::Delete, nullptr},
    {OptionId::Test, kExtractKeywords}, {OptionId::Help, nullptr}, {OptionId::Print, nullptr},
    {OptionId::Console, nullptr}, {OptionId::Configuration, nullptr}, {OptionId::Default, nullptr},
    {OptionId::Version, kVersionKeywords}, {OptionId::Fix, nullptr}, {OptionId::ListSfxTypes, nullptr},
    {OptionId::Encode, nullptr}, {OptionId::Decode, nullptr}, {OptionId::After, nullptr},
    {OptionId::Attributes, kAttributeKeywords}, {OptionId::Authenticity, nullptr}, {OptionId::Before, nullptr},
    {OptionId::Links, nullptr}, {OptionId::Comment, kCommentKeywords}, {OptionId::Directories, kPathKeywords},
    {OptionId::ShortName, kShortNameKeywords}, {OptionId::Exclude, nullptr}, {OptionId::NoExtended, nullptr},
    {OptionId::Fast, nullptr}, {OptionId::FileType, nullptr}, {OptionId::Header, nullptr},
    {OptionId::Id, nullptr}, {OptionId::Include, nullptr}, {OptionId::Level, kLevelKeywords},
    {OptionId::ListChar, nullptr}, {OptionId::Locale, kLocaleKeywords}, {OptionId::Mask, kAttributeKeywords},
    {OptionId::Maximum, nullptr}, {OptionId::LowerCase, nullptr}, {OptionId::More, nullptr},
    {OptionId::Move, nullptr}, {OptionId::NameSfx, nullptr}, {OptionId::NameType, nullptr},
    {OptionId::NoFix, nullptr}, {OptionId::NoZipExtension, nullptr}, {OptionId::Normal, nullptr},
    {OptionId::OptionChar, nullptr}, {OptionId::Overwrite, kOverwriteKeywords}, {OptionId::Warning, nullptr},
    {OptionId::Password, nullptr}, {OptionId::Path, kPathKeywords}, {OptionId::Preview, nullptr},
    {OptionId::Recurse, nullptr}, {OptionId::Sfx, kSfxBuiltIns}, {OptionId::Silent, nullptr},
    {OptionId::Sort, kSortKeywords}, {OptionId::Span, nullptr}, {OptionId::Speed, nullptr},
    {OptionId::Store, nullptr}, {OptionId::Temp, nullptr}, {OptionId::Times, kTimesKeywords},
    {OptionId::Translate, nullptr}, {OptionId::Permission, nullptr}, {OptionId::Volume, nullptr},
    {OptionId::View, kViewKeywords}, {OptionId::ZipDate, kZipDateKeywords}, {OptionId::Compat204, nullptr},
};

// Screens whose setting the configuration command cannot store.
const std::set<std::string> kNotStored = {
    "DELETE", "HELP", "PRINT",  "CONSOLE", "CONFIGURATION", "DEFAULT", "VERSION", "FIX",  "LISTSFXTYPES",
    "ENCODE", "DECODE", "AUTHENTICITY", "LOWERCASE", "NAMESFX", "PREVIEW", "SPAN", "TEMP"};

// Takes the first row with this id, so where several names share an id the earliest one is the
// topic word. An id without a row gives an empty string.
std::string rowName(OptionId id) {
  for (const OptionEntry* row = kOptionTable; row->name; ++row)
    if (row->id == id) return row->name;
  return "";
}

std::string lower(std::string text) {
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> linesOf(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line end and adds no empty line after a final one, so the last element is
  // the last line of text. The shape test relies on this when it looks there for the configuration
  // answer.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The words of a section, split at blanks and at the punctuation around
// keywords, so "(also +HIDDEN);" gives "also" and "+HIDDEN".
std::set<std::string> wordsOf(const std::vector<std::string>& lines) {
  std::set<std::string> words;
  for (const std::string& line : lines) {
    std::string word;
    // The added blank ends the last word of the line, which would otherwise never be inserted.
    for (char c : line + " ") {
      if (std::string(" \t(),;:.").find(c) != std::string::npos) {
        // Two separators in a row, such as the bracket and semicolon in "+HIDDEN);", leave an
        // empty word between them, which is skipped.
        if (!word.empty()) words.insert(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  return words;
}

// The lines from the heading (exclusive) to the next heading, without
// empty ones.
std::vector<std::string> section(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::vector<std::string> out;
  for (size_t i = from + 1; i < to; ++i)
    if (!lines[i].empty()) out.push_back(lines[i]);
  return out;
}

TEST(HelpScreens, EveryScreenHasTheSameShape) {
  for (const ScreenCase& c : kScreens) {
    std::string word = rowName(c.id);
    // Adds the topic word to each failure message, since all screens are checked in one loop.
    SCOPED_TRACE(word);
    const char* text = helpTopicText(c.id);
    // A failed ASSERT ends the whole test, so the screens after this one go unchecked; the EXPECT
    // checks let the loop go on.
    ASSERT_NE(text, nullptr);
    std::vector<std::string> lines = linesOf(text);
    EXPECT_LE(lines.size(), 20u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;

    EXPECT_EQ(lines[0], lower(word));
    size_t values = 0, examples = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "AVAILABLE VALUE(S)") values = i;
      if (lines[i] == "EXAMPLE USAGE") examples = i;
    }
    // This fails both for a missing heading, 0, and for one directly below the topic word, 1.
    ASSERT_GT(values, 1u) << "a description and then AVAILABLE VALUE(S)";
    // Requires the order of the headings as well as a line between them. That line may still be
    // blank, so the sections are also checked for content.
    ASSERT_GT(examples, values + 1);
    EXPECT_FALSE(section(lines, 0, values).empty());

    std::vector<std::string> valueLines = section(lines, values, examples);
    ASSERT_FALSE(valueLines.empty());
    if (c.keywords) {
      std::set<std::string> words = wordsOf(valueLines);
      for (const KeywordEntry* k = c.keywords; k->keyword; ++k)
        EXPECT_TRUE(words.count(k->keyword)) << "keyword " << k->keyword << " is not listed";
    }

    // The last line holds the configuration answer, so it bounds the examples and is not taken for
    // one.
    size_t last = lines.size() - 1;
    std::vector<std::string> usage = section(lines, examples, last);
    ASSERT_FALSE(usage.empty());
    bool namesItself = false;
    for (const std::string& line : usage) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(line.rfind("qarvo25 ", 0), 0u) << line;
      // One example with the option itself is enough; the others may show it in other ways.
      namesItself |= line.find(" -" + lower(word)) != std::string::npos;
    }
    EXPECT_TRUE(namesItself) << "no example uses -" << lower(word);

    // kNotStored holds names in the upper case of the option table, so the word is looked up
    // before any lowering.
    std::string answer = kNotStored.count(word) ? "no" : "yes";
    std::string question = "CAN -CONFIGURATION STORE IT? ";
    EXPECT_EQ(lines[last].rfind(question + answer, 0), 0u) << lines[last];
    std::string rest = lines[last].substr(question.size() + answer.size());
    // After the answer only a comma may follow, so "no, ..." passes while a longer word that
    // merely begins with "no" fails.
    EXPECT_TRUE(rest.empty() || rest[0] == ',') << lines[last];
  }
}

TEST(HelpScreens, PlaceholdersStandWordForWord) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {0, "Default"},
      {2, "Browse command help screen"},
      {3, "Freshen command help screen"},
      {4, "Update command help screen"},
      {5, "Incremental command help screen"},
      {8, "View command help screen"},
      {14, "Header command help screen"},
      {15, "SFX command help screen"},
      {16, "Comment command help screen"},
      {19, "-Increment command help screen"},
      {32, "Deflate 204 help screen disabled"},
      {41, "Implode option help screen"},
      {53, "Newer option help screen"},
      {70, "Swap option help screen"},
      {77, "View, Brief option help screen"},
      {78, "View, Details option help screen"},
  };
  for (const Case& c : cases) {
    const char* text = helpTopicText(static_cast<OptionId>(c.id));
    ASSERT_NE(text, nullptr) << c.id;
    EXPECT_STREQ(text, c.text);
  }
  // Every id that an option row can find has a text; the minus forms have
  // none.
  for (const OptionEntry* row = kOptionTable; row->name; ++row) {
    // Ids from kHelpTopicCount up belong to the minus forms and lie outside the topics, so null is
    // the right answer for them.
    if (static_cast<int>(row->id) < kHelpTopicCount)
      EXPECT_NE(helpTopicText(row->id), nullptr) << row->name;
    else
      EXPECT_EQ(helpTopicText(row->id), nullptr) << row->name;
  }
}

TEST(HelpScreens, FixedTextsFitTheScreen) {
  for (std::string_view text : {texts::kHelpGeneral, texts::kHelpTopicPrompt}) {
    // The braces matter: with parentheses this line would declare a function instead of a stream.
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

}  // namespace
}  // namespace qarvo
