// The registry file: values written and read back byte for byte, the text a
// person may write by hand, faults reported with their line, the place of
// the file, and a failed write that leaves the old file alone.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace qarvo::test {
namespace {

// Drives RegistryKey against a scratch text file that QARVO_REGISTRY points to. The usual path is
// create(), setValue() and close() on one key, then open() on a second, with query() fetching raw
// value images to compare. The file is the state the two keys share, and values reach it at
// close(), so the writer is closed before the reader opens. Other cases put text into the file by
// hand first and check how open() and create() judge it.
constexpr const char* kKey = "Software\\Velmot\\Qarvo";

// The image of a value as the store holds it, or "missing".
std::string query(const RegistryKey& key, const char* name, RegistryType type) {
  // Two calls: with a null buffer queryValue() reports the size alone, then the second call fills
  // a string of that size. "missing" therefore also stands for a value of another type or a key
  // that did not open.
  uint32_t size = 0;
  if (key.queryValue(name, type, nullptr, &size) != 0) return "missing";
  std::string image(size, '\0');
  if (key.queryValue(name, type, image.data(), &size) != 0) return "unreadable";
  return image;
}

class RegistryTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The base must run first: at() joins names to root_, which the base SetUp() fills in.
    PlatformTest::SetUp();
    setenv("QARVO_REGISTRY", at("registry").c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a variable left set would send later tests
    // to this test's file.
    unsetenv("QARVO_REGISTRY");
    PlatformTest::TearDown();
  }

  void setAll(RegistryKey& key) {
    // Number images are four bytes, low byte first: F8 FF FF FF is 0xFFFFFFF8, or -8 when read as
    // signed. The file shows the first form and accepts both.
    const uint8_t number[4] = {0xF8, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(key.setValue("MaskExtract", RegistryType::Number, number, 4), 0);
    // The size of a Text image counts its closing zero, hence 2 for one character.
    ASSERT_EQ(key.setValue("ListChar", RegistryType::Text, "@", 2), 0);
    // The literal holds two zero bytes, the written one and the implicit terminator. Together they
    // are the image of a list with no entries.
    ASSERT_EQ(key.setValue("Empty", RegistryType::TextList, "\0", 2), 0);
    // Three entries of 5, 7 and 4 bytes, a zero after each, and one more zero to end the list: 6 +
    // 8 + 5 + 1 = 20. The length is passed because the string would otherwise stop at the first
    // zero. The entries hold a backslash, quotes, a tab, a control byte and UTF-8 to exercise the
    // escaping.
    std::string list("*.bak\0dir\\\"q\"\0\t\x01\xC3\xA9\0\0", 20);
    ASSERT_EQ(key.setValue("ExcludeFileAdd", RegistryType::TextList, list.data(),
                           static_cast<uint32_t>(list.size())),
              0);
  }
};

TEST_F(RegistryTest, ValuesReadBackAsWritten) {
  RegistryKey writer;
  ASSERT_EQ(writer.create(kKey), RegistryKey::kOpened);
  setAll(writer);
  ASSERT_EQ(writer.close(), 0);

  RegistryKey reader;
  ASSERT_EQ(reader.open(kKey), RegistryKey::kOpened);
  EXPECT_EQ(query(reader, "MaskExtract", RegistryType::Number), std::string("\xF8\xFF\xFF\xFF", 4));
  EXPECT_EQ(query(reader, "ListChar", RegistryType::Text), std::string("@\0", 2));
  EXPECT_EQ(query(reader, "Empty", RegistryType::TextList), std::string("\0\0", 2));
  EXPECT_EQ(query(reader, "ExcludeFileAdd", RegistryType::TextList),
            std::string("*.bak\0dir\\\"q\"\0\t\x01\xC3\xA9\0\0", 20));
  // Names are matched without regard to case; a value has one type.
  EXPECT_EQ(query(reader, "listchar", RegistryType::Text), std::string("@\0", 2));
  // Asking with the wrong type fails like an absent name; nothing is converted.
  EXPECT_EQ(query(reader, "ListChar", RegistryType::Number), "missing");
  EXPECT_EQ(query(reader, "Nothing", RegistryType::Number), "missing");
}

TEST_F(RegistryTest, TheFileIsReadableText) {
  RegistryKey writer;
  ASSERT_EQ(writer.create(kKey), RegistryKey::kOpened);
  setAll(writer);
  ASSERT_EQ(writer.close(), 0);
  std::string text = read("registry");
  // Values stand in the order they were set. Quotes, backslashes and control bytes are escaped
  // while UTF-8 bytes stay as they are, and an empty list has nothing after its colon. Searching
  // for the block leaves room for other text around it.
  EXPECT_NE(text.find("[Software\\Velmot\\Qarvo]\n"
                      "MaskExtract = dword:0xFFFFFFF8\n"
                      "ListChar = sz:\"@\"\n"
                      "Empty = multi_sz:\n"
                      "ExcludeFileAdd = multi_sz:\"*.bak\",\"dir\\\\\\\"q\\\"\",\"\\t\\x01\xC3\xA9\"\n"),
            std::string::npos)
      << text;
}

TEST_F(RegistryTest, TextWrittenByHandIsAccepted) {
  // Mixes what an editor may leave behind: CRLF and LF endings, a comment, a blank line, spare
  // spaces, and key, value and type names in another case. Level appears twice, and the later line
  // wins, so 2 is expected below.
  write("registry",
        "# settings\r\n"
        "[Other\\Key]\r\n"
        "Kept = sz:\"x\"\r\n"
        "\r\n"
        "[software\\velmot\\qarvo]\r\n"
        "  compression   =   DWORD:9  \r\n"
        "MaskExtract = dword:-8\n"
        "Level = dword:0x1\n"
        "Level = dword:2\n"
        "List = multi_sz: \"a\" , \"b\"\n");
  RegistryKey key;
  ASSERT_EQ(key.open(kKey), RegistryKey::kOpened) << key.problem();
  EXPECT_EQ(query(key, "Compression", RegistryType::Number), std::string("\x09\0\0\0", 4));
  EXPECT_EQ(query(key, "MaskExtract", RegistryType::Number), std::string("\xF8\xFF\xFF\xFF", 4));
  EXPECT_EQ(query(key, "Level", RegistryType::Number), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(query(key, "List", RegistryType::TextList), std::string("a\0b\0\0", 5));

  // Writing our key keeps the other key's values.
  RegistryKey writer;
  ASSERT_EQ(writer.create(kKey), RegistryKey::kOpened);
  ASSERT_EQ(writer.setValue("Compression", RegistryType::Number, "\x03\0\0\0", 4), 0);
  ASSERT_EQ(writer.close(), 0);
  RegistryKey other;
  // The writer's close() rewrote the store, so finding Kept here shows that sections of other keys
  // are carried over.
  ASSERT_EQ(other.open("Other\\Key"), RegistryKey::kOpened);
  EXPECT_EQ(query(other, "Kept", RegistryType::Text), std::string("x\0", 2));
}

TEST_F(RegistryTest, FaultsAreReportedWithTheirLine) {
  using namespace std::literals;
  struct Case {
    // A string_view with the sv suffix keeps the zero byte inside the first case; a plain char
    // pointer would end the line there.
    std::string_view line;
    const char* why;
  } cases[] = {
      {"Name = sz:\"a\0b\""sv, "zero byte is not text"},
      {"Name = dword:nine", "a dword must be a number"},
      {"Name = dword:4294967296", "does not fit"},
      {"Name = dword:0x123456789", "at most 8 hex digits"},
      {"Name = sz:\"open", "no closing quote"},
      {"Name = sz:plain", "double quotes"},
      {"Name = sz:\"a\" b", "after the closing quote"},
      {"Name = sz:\"\\q\"", "unknown escape"},
      {"Name = sz:\"\\x00\"", "zero byte"},
      {"Name = multi_sz:\"a\",", "ends with a comma"},
      {"Name = multi_sz:\"a\",\"\"", "empty text"},
      {"Name = binary:00", "dword:, sz: or multi_sz:"},
      {"Name dword:1", "Name = type:value"},
      {"= dword:1", "no name"},
      {"[]", "[Key\\Path]"},
  };
  for (const Case& c : cases) {
    write("registry", "[Software\\Velmot\\Qarvo]\n; fine so far\n" + std::string(c.line) + "\n");
    RegistryKey key;
    EXPECT_EQ(key.open(kKey), RegistryKey::kUnreadable) << c.line;
    EXPECT_NE(key.problem().find("registry, line 3: "), std::string::npos) << key.problem();
    // Each why is a fragment of the message, so the wording around it may change without breaking
    // the test.
    EXPECT_NE(key.problem().find(c.why), std::string::npos) << key.problem();
  }
  write("registry", "Name = dword:1\n");
  RegistryKey key;
  EXPECT_EQ(key.open(kKey), RegistryKey::kUnreadable);
  EXPECT_NE(key.problem().find("line 1: a value comes before any [key] line"), std::string::npos);
}

TEST_F(RegistryTest, AnUnparsableStoreIsReplacedWhenWritten) {
  write("registry", "garbage\n");
  RegistryKey writer;
  // create() succeeds on text that does not parse, where open() answers kUnreadable. The bad
  // content is given up when close() writes the new store.
  ASSERT_EQ(writer.create(kKey), RegistryKey::kOpened);
  ASSERT_EQ(writer.setValue("A", RegistryType::Number, "\x01\0\0\0", 4), 0);
  ASSERT_EQ(writer.close(), 0);
  RegistryKey reader;
  ASSERT_EQ(reader.open(kKey), RegistryKey::kOpened) << reader.problem();
  EXPECT_EQ(query(reader, "A", RegistryType::Number), std::string("\x01\0\0\0", 4));
}

TEST_F(RegistryTest, MissingStoreOrKey) {
  RegistryKey key;
  // kMissing has two causes: no file at all here, and below a file that parses but lacks the key.
  EXPECT_EQ(key.open(kKey), RegistryKey::kMissing);
  write("registry", "[Other]\n");
  EXPECT_EQ(key.open(kKey), RegistryKey::kMissing);
  EXPECT_EQ(query(key, "A", RegistryType::Number), "missing");
}

TEST_F(RegistryTest, QueryTellsTheSizeAndRefusesASmallBuffer) {
  RegistryKey writer;
  ASSERT_EQ(writer.create(kKey), RegistryKey::kOpened);
  ASSERT_EQ(writer.setValue("Char", RegistryType::Text, "abcd", 5), 0);
  ASSERT_EQ(writer.close(), 0);
  RegistryKey key;
  ASSERT_EQ(key.open(kKey), RegistryKey::kOpened);
  // The stored image is 5 bytes with its zero, one more than fits. The call fails, sets size to
  // the 5 bytes needed so a caller can retry, and leaves the buffer as it was; the x filler makes
  // a partial copy visible.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  uint32_t size = sizeof buffer;
  EXPECT_EQ(key.queryValue("Char", RegistryType::Text, buffer, &size), 1);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buffer[0], 'x');
}

TEST_F(RegistryTest, MalformedImagesAreRefused) {
  RegistryKey key;
  ASSERT_EQ(key.create(kKey), RegistryKey::kOpened);
  // Refused in turn: a number that is not 4 bytes, a text without its closing zero, a text with a
  // zero inside, a list without its final zero, a list with an empty entry ahead of others, and a
  // name holding the " = " that separates name and value in the file.
  EXPECT_EQ(key.setValue("N", RegistryType::Number, "\0\0\0", 3), 1);
  EXPECT_EQ(key.setValue("T", RegistryType::Text, "ab", 2), 1);
  EXPECT_EQ(key.setValue("T", RegistryType::Text, "a\0b\0", 4), 1);
  EXPECT_EQ(key.setValue("L", RegistryType::TextList, "a\0", 2), 1);
  EXPECT_EQ(key.setValue("L", RegistryType::TextList, "\0a\0\0", 4), 1);
  EXPECT_EQ(key.setValue("Bad = name", RegistryType::Number, "\0\0\0\0", 4), 1);
  RegistryKey reader;
  // This key was neither opened nor created, so even a well-formed image is refused.
  EXPECT_EQ(reader.setValue("N", RegistryType::Number, "\0\0\0\0", 4), 1);
}

TEST_F(RegistryTest, TheFolderIsMadeAndNoTemporaryFileStays) {
  // Neither deep nor deep/er exists yet, so the write has to make both levels.
  setenv("QARVO_REGISTRY", at("deep/er/registry").c_str(), 1);
  RegistryKey key;
  ASSERT_EQ(key.create(kKey), RegistryKey::kOpened);
  ASSERT_EQ(key.setValue("A", RegistryType::Number, "\0\0\0\0", 4), 0);
  ASSERT_EQ(key.close(), 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(at("deep/er")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"registry"});
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldFile) {
  write("registry", "[Software\\Velmot\\Qarvo]\nA = dword:1\n");
  RegistryKey key;
  ASSERT_EQ(key.create(kKey), RegistryKey::kOpened);
  ASSERT_EQ(key.setValue("A", RegistryType::Number, "\x02\0\0\0", 4), 0);
  // The store's path becomes unusable before the key is closed.
  std::filesystem::rename(at("registry"), at("kept"));
  // A directory with a file in it cannot be replaced by renaming a file over it, so the write
  // fails even for root.
  std::filesystem::create_directory(at("registry"));
  write("registry/blocker", "");
  // setValue() succeeded earlier; the failure shows up at close(), whose result callers must
  // check.
  EXPECT_EQ(key.close(), 1);
  EXPECT_EQ(read("kept"), "[Software\\Velmot\\Qarvo]\nA = dword:1\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted. Just these two means the
  // failed write left no temporary file behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "registry"}));
}

TEST_F(RegistryTest, WhereTheStoreLives) {
  struct Case {
    const char* registry;
    const char* config;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/reg", "/cfg", "/home/u", "/x/reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/qarvo/registry"},
      {"", "relative", "/home/u", "/home/u/.config/qarvo/registry"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/qarvo/registry"},
  };
  // Copied into a string because the setenv() calls below may invalidate the pointer getenv()
  // returned.
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  for (const Case& c : cases) {
    // Null removes the variable while "" sets it empty. The third case needs that difference: an
    // empty QARVO_REGISTRY counts as not set, and a relative XDG_CONFIG_HOME is passed over for
    // HOME.
    auto put = [](const char* name, const char* value) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    put("QARVO_REGISTRY", c.registry);
    put("XDG_CONFIG_HOME", c.config);
    put("HOME", c.home);
    EXPECT_EQ(registryPath(), c.expected);
  }
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
}  // namespace qarvo::test
