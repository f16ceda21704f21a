// The older methods end to end. Shrunk and imploded members made by the
// test encoders (which unzip -t and 7zz t must accept first, so that the
// encoders themselves are vouched for) extract and test byte for byte;
// -dclimplode writes method 10 members in every mode that extract again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/legacy_encoders.h"
#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::string textSample(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i % 977) + " of the sample, with words that come back again\n";
  text.resize(size);
  return text;
}

class LegacyMethodsTest : public QarvoTest {
 protected:
  // The members of the archive every test here uses: text, noise, a run,
  // and one byte.
  std::vector<std::pair<std::string, std::string>> samples() const {
    std::string run(30000, 'r');
    run[12345] = 's';
    return {{"text.txt", textSample(150000)}, {"noise.bin", randomBytes<std::string>(20000, 3)}, {"run.dat", run}, {"one", "1"}};
  }

  // A member whose data is `compressed`, the stream of `original`.
  static TestMember member(const std::string& name, const std::vector<uint8_t>& original,
                           const std::vector<uint8_t>& compressed, uint16_t method, uint16_t flags = 0) {
    const std::string text = asText(original);
    return {.name = name, .data = asText(compressed), .method = method, .flags = flags,
            .uncompressedSize = static_cast<uint32_t>(text.size()), .crc = dataCrc(text)};
  }

  void writeArchive(const std::string& name, const std::vector<TestMember>& members) {
    dir.write(name, buildArchive(members));
  }

  void expectPeersAccept(const std::string& archive) {
    for (const std::string tool : {"unzip", "7zz"}) {
      if (!haveTool(tool)) continue;
      const std::vector<std::string> args =
          tool == "unzip" ? std::vector<std::string>{"-t", archive} : std::vector<std::string>{"t", archive};
      RunResult r = runProgram(tool, args, {.cwd = dir.path()});
      EXPECT_EQ(r.exitCode, 0) << tool << " rejects " << archive << "\n" << r.out << r.err;
    }
  }

  void expectExtractsByteForByte(const std::string& archive) {
    RunResult t = run({"-test", archive});
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    EXPECT_THAT(t.err, Not(HasSubstr("W"))) << t.err;
    const std::string out = archive + ".out";
    dir.makeDir(out);
    RunResult x = run({"-extract", archive, out + "/"});
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    for (const auto& [name, bytes] : samples()) EXPECT_EQ(dir.read(out + "/" + name), bytes) << archive << " " << name;
  }
};

TEST_F(LegacyMethodsTest, ImplodedMembersOfEveryKindExtractByteForByte) {
  for (int flags : {0, 2, 4, 6}) {
    std::vector<TestMember> members;
    for (const auto& [name, bytes] : samples()) {
      const auto data = bytesOf(bytes);
      members.push_back(member(name, data, implodeForTest(data, flags & 2, flags & 4), 6, static_cast<uint16_t>(flags)));
    }
    const std::string archive = "imploded" + std::to_string(flags) + ".zip";
    writeArchive(archive, members);
    expectPeersAccept(archive);
    expectExtractsByteForByte(archive);
  }
}

// The text member fills the table several times over, so its stream has
// partial clears; the small ones have none.
TEST_F(LegacyMethodsTest, ShrunkMembersExtractByteForByte) {
  std::vector<TestMember> members;
  for (const auto& [name, bytes] : samples()) {
    const auto data = bytesOf(bytes);
    members.push_back(member(name, data, shrinkForTest(data), 1));
  }
  writeArchive("shrunk.zip", members);
  expectPeersAccept("shrunk.zip");
  expectExtractsByteForByte("shrunk.zip");
}

TEST_F(LegacyMethodsTest, DclImplodeWritesMethod10InEveryModeAndReadsItBack) {
  for (const auto& [name, bytes] : samples()) dir.write("in/" + name, bytes);
  const std::string options[] = {"-dclimplode", "-dclimplode=binary,1024", "-dclimplode=ascii,2048",
                                 "-dclimplode=binary,4096"};
  for (size_t i = 0; i < std::size(options); ++i) {
    const std::string& option = options[i];
    const std::string archive = "dcl" + std::to_string(i) + ".zip";
    RunResult add = run({"-add", option, archive, "in/*.*"});
    ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
    EXPECT_THAT(add.out, HasSubstr("DCL Imploding")) << option;
    RunResult view = run({"-view=details", archive});
    EXPECT_THAT(view.out, HasSubstr("Imp-DCL")) << view.out;
    expectExtractsByteForByte(archive);
  }
}

TEST_F(LegacyMethodsTest, DamagedLegacyMembersAreReportedAndReallyUnknownMethodsStillGiveW18) {
  const auto text = bytesOf(textSample(5000));
  auto imploded = implodeForTest(text, false, true);
  imploded[0] = 0;  // one description byte cannot give 256 literal lengths
  auto badLengths = implodeForTest(text, false, false);
  badLengths[0] = 64;  // a length tree cannot have 65 description bytes
  writeArchive("bad.zip", {member("ok", text, text, 0), member("lit", text, imploded, 6, 4),
                           member("len", text, badLengths, 6),
                           member("dcl", text, {0x00, 0x07, 0x00, 0x00, 0x00, 0x00}, 10),
                           member("m12", text, {1, 2, 3}, 12)});
  RunResult r = run({"-test", "bad.zip"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("(W15)"));
  EXPECT_THAT(r.err, HasSubstr("(W14)"));
  EXPECT_THAT(r.err, HasSubstr("(W18)"));
  EXPECT_THAT(r.err, HasSubstr("m12"));
  // Only the stored member passes.
  EXPECT_EQ(r.out.find("passed"), r.out.rfind("passed")) << r.out;
  EXPECT_THAT(r.out, HasSubstr("passed")) << r.out;
}

}  // namespace
}  // namespace qarvo::test
