// Enhanced deflate (ZIP method 9) round trips: the streams are wrapped in a
// ZIP archive and extracted by 7-Zip, an independent decoder of the method.
#include <gtest/gtest.h>

#include "codec/deflate_test_support.h"
#include "support/archive_builder.h"
#include "support/peers.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

// All inputs at all nine levels go into one archive, so 7-Zip runs once and each member is then
// compared with its input under the same name and level.
TEST(DeflateMethod9, SevenZipExtractsEveryLevel) {
  REQUIRE_PEER(kSevenZip);
  const std::pair<const char*, Bytes> inputs[] = {
      {"empty", {}},
      {"run", Bytes(300000, 'A')},   // matches far longer than 258
      {"text", textBytes(200000, 33)},
      {"far", farRepeats(300000, 34)},   // distances beyond 32 KiB
      {"runs", runBytes(200000, 35)},
      {"longrun", longRunAmongLiterals()},
  };
  TempDir dir;
  std::vector<TestMember> members;
  for (const auto& [name, input] : inputs) {
    for (int level = 1; level <= 9; ++level) {
      // The member data is the finished stream, while size and CRC come from the original input.
      // 7-Zip therefore checks its own output against them before the comparison below does so
      // again.
      members.push_back({.name = std::string(name) + "_" + std::to_string(level),
                         .data = asText(deflateBytes(input, level, false).stream),
                         .method = 9,
                         .versionNeeded = 21,
                         .uncompressedSize = static_cast<uint32_t>(input.size()),
                         .crc = dataCrc(asText(input))});
    }
  }
  dir.write("method9.zip", buildArchive(members));
  // The program runs inside the temporary directory, so both the archive name and the output
  // folder "out" are relative to it. -y answers any prompt, which would otherwise stall the test.
  const RunResult run = runProgram(kSevenZip, {"x", "-y", "-oout", "method9.zip"}, {.cwd = dir.path()});
  ASSERT_EQ(run.exitCode, 0) << run;
  for (const auto& [name, input] : inputs) {
    for (int level = 1; level <= 9; ++level) {
      const std::string member = std::string(name) + "_" + std::to_string(level);
      EXPECT_TRUE(toBytes(dir.read("out/" + member)) == input) << member;
    }
  }
}

// Method 8 matches end at 258 bytes, so this run needs at least 1163 of them. Method 9 can cover
// it with a handful, which is why a factor of five is a modest demand.
TEST(DeflateMethod9, LongMatchesUseTheLongLengthForm) {
  const Bytes input(300000, 'A');
  const size_t method8 = deflateBytes(input, 6, true).stream.size();
  const size_t method9 = deflateBytes(input, 6, false).stream.size();
  EXPECT_LT(method9 * 5, method8);
}

}  // namespace
}  // namespace qarvo::test
