// The member compressor: a member held in a scratch file beyond the memory
// limit is the same member as one held in memory, whichever way it was
// made (deflated, stored from the copy kept while compressing, or read
// again to be stored); and what goes wrong is an outcome, not a message.
#include "zip/member_compressor.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"
#include "support/test_bytes.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

// The member's bytes, from memory or read back from its scratch file.
std::string bytesOf(MemberBytes& data) {
  if (data.scratch() == kInvalidHandle) return {data.memory().begin(), data.memory().end()};
  // An invalid scratch handle means that memory() holds the whole member. Otherwise the string is
  // sized first, because the read fills it in place.
  std::string bytes(data.size(), '\0');
  uint32_t got = 0;
  // Rewinding first makes the result independent of where the handle's position was left. The
  // count check below turns a short read into a failure instead of trailing zero bytes.
  EXPECT_EQ(seekFile(data.scratch(), 0, nullptr, 0), 0);
  EXPECT_EQ(readFile(data.scratch(), bytes.data(), static_cast<uint32_t>(bytes.size()), &got), 0);
  EXPECT_EQ(got, bytes.size());
  return bytes;
}

TEST_F(TempDirTest, MemberCompressorGivesTheSameMemberThroughAScratchFile) {
  std::string text;
  // The changing number keeps the lines from being plain repeats: i = 1 gives 7919, i = 13 gives
  // 102947 % 100003 = 2944. The deflated text must still exceed the 4096-byte limit set below, or
  // the check for a scratch handle fails.
  for (unsigned i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919 % 100003) + " of text\n";
  struct Case {
    const char* name;
    std::string bytes;
    int level;
    int method;
  } cases[] = {
      {"deflated text", text, 6, kMethodDeflated},
      {"noise stored from its kept copy", randomBytes<std::string>(60000, 1), 6, kMethodStored},
      {"noise read again to be stored", randomBytes<std::string>(1500000, 2), 1, kMethodStored},
      {"noise stored at level 0", randomBytes<std::string>(70000, 3), 0, kMethodStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write(c.name, c.bytes).string();
    // The default memory limit stays in force here and has to hold even the 1500000-byte case,
    // since held.data is expected to have no scratch file.
    MemberCompression inMemory{.level = c.level, .scratchDirectory = dir.path().string()};
    MemberCompression spilled = inMemory;
    spilled.memoryLimit = 4096;
    MemberCompressor memory(inMemory);
    MemberCompressor scratch(spilled);
    CompressedMember held = memory.compress({path, static_cast<uint32_t>(c.bytes.size())}, nullptr);
    CompressedMember written = scratch.compress({path, static_cast<uint32_t>(c.bytes.size())}, nullptr);
    ASSERT_EQ(held.outcome, MemberOutcome::Ready);
    ASSERT_EQ(written.outcome, MemberOutcome::Ready);
    EXPECT_EQ(held.data.scratch(), kInvalidHandle);
    EXPECT_NE(written.data.scratch(), kInvalidHandle);
    EXPECT_EQ(held.method, c.method);
    EXPECT_EQ(written.method, c.method);
    EXPECT_EQ(held.uncompressedSize, c.bytes.size());
    EXPECT_EQ(held.crc, written.crc);
    // A stored member can be compared with the input itself; a deflated one is only compared with
    // its twin. EXPECT_TRUE on == keeps a failure from printing whole binary strings.
    if (c.method == kMethodStored) {
      EXPECT_TRUE(bytesOf(held.data) == c.bytes);
    }
    EXPECT_TRUE(bytesOf(held.data) == bytesOf(written.data));
  }
}

TEST_F(TempDirTest, MemberCompressorReportsWhatWentWrong) {
  std::string text = dir.write("text.txt", "Plain text, more than five characters.\n").string();
  std::string noise = dir.write("noise.bin", randomBytes<std::string>(20000, 4)).string();
  MemberCompression usual{.scratchDirectory = dir.path().string()};
  // The directory does not exist and 20000 bytes of noise cannot stay within 1024, so the
  // compressor has to try for a scratch file and fail.
  MemberCompression nowhere{.scratchDirectory = (dir / "missing").string(), .memoryLimit = 1024};
  struct Case {
    const char* name;
    MemberCompression settings;
    std::string path;
    // The first two cases differ only in this flag: the same file counts as text when it is true
    // and not when it is false.
    bool plainFile;
    MemberOutcome outcome;
    bool text;
  } cases[] = {
      {"text", usual, text, true, MemberOutcome::Ready, true},
      {"text that is no plain file", usual, text, false, MemberOutcome::Ready, false},
      {"a file that is gone", usual, (dir / "gone").string(), true, MemberOutcome::CantOpen, false},
      {"no room for the scratch file", nowhere, noise, true, MemberOutcome::ScratchFull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemberCompressor compressor(c.settings);
    // The second value is 0 for every case, not the file's length as in the test above, and the
    // text file must still come out Ready.
    CompressedMember member = compressor.compress({c.path, 0, c.plainFile}, nullptr);
    EXPECT_EQ(member.outcome, c.outcome);
    EXPECT_EQ(member.text, c.text);
  }
}

}  // namespace
}  // namespace qarvo::test
