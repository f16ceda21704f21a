// Round trips of the deflate compressor at every level, over inputs that
// reach each path of the match finders and of the block writer: nothing, a
// byte, exactly 64 KiB, incompressible data, long runs, text, and inputs
// several windows long. Method 8 streams are decoded by zlib, method 9
// (enhanced deflate) streams by our own inflate.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codec/deflate_test_support.h"
#include "codec/inflate.h"

namespace qarvo::test {
namespace {

struct Input {
  const char* name;
  std::function<Bytes()> make;
};

const Input kInputs[] = {
    {"Empty", [] { return Bytes{}; }},
    {"OneByte", [] { return Bytes{'x'}; }},
    {"TwoBytes", [] { return Bytes{'a', 'a'}; }},
    {"Exactly64KiB", [] { return textBytes(65536, 1); }},
    {"Random", [] { return randomBytes(150000, 2); }},
    {"LongRuns", [] { return runBytes(400000, 3); }},
    {"OneByteRepeated", [] { return Bytes(300000, 0x41); }},
    {"Text", [] { return textBytes(300000, 4); }},
    {"FarRepeatsBeyondWindow", [] { return farRepeats(500000, 5); }},
    {"LongRunAmongLiterals", [] { return longRunAmongLiterals(); }},
    {"MixedBeyondWindow",
     [] {
       Bytes out = textBytes(120000, 6);
       for (const Bytes& part : {randomBytes(70000, 7), runBytes(90000, 8), textBytes(130000, 9)}) {
         out.insert(out.end(), part.begin(), part.end());
       }
       return out;
     }},
};

std::optional<Bytes> ourInflate(const Bytes& stream, bool method8) {
  MemorySource source(stream);
  MemorySink sink;
  if (inflate(source, sink, method8) != kInflateOk) return std::nullopt;
  return sink.bytes;
}

class DeflateRoundTrip : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(DeflateRoundTrip, InflatesToTheOriginal) {
  const auto [inputIndex, level, method8] = GetParam();
  const Bytes input = kInputs[inputIndex].make();
  const Deflated deflated = deflateBytes(input, level, method8);
  const std::optional<Bytes> back = method8 ? zlibInflate(deflated.stream) : ourInflate(deflated.stream, false);
  ASSERT_TRUE(back.has_value()) << "the decoder rejected the stream";
  ASSERT_EQ(back->size(), input.size());
  EXPECT_TRUE(*back == input);
  const int expectedRatio = input.empty() || deflated.stream.size() > input.size()
                                ? 0
                                : static_cast<int>(1000 - deflated.stream.size() * 1000 / input.size());
  EXPECT_EQ(deflated.ratio, expectedRatio);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, DeflateRoundTrip,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kInputs))),
                                            ::testing::Range(1, 10), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(kInputs[std::get<0>(info.param)].name) + "_Level" +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "_Method8" : "_Method9");
                         });

// The output may depend on nothing but the input bytes: not on how the
// source splits them, nor on what an earlier run left in the work area.
TEST(DeflateDeterminism, SameBytesWhateverTheReadSizesAndEarlierRuns) {
  const Bytes input = farRepeats(260000, 11);
  for (int level : {1, 2, 6, 9}) {
    const Bytes whole = deflateBytes(input, level).stream;
    deflateBytes(randomBytes(200000, 12), level);
    EXPECT_EQ(deflateBytes(input, level, true, 7).stream, whole) << "level " << level;
    EXPECT_EQ(deflateBytes(input, level, true, 4096).stream, whole) << "level " << level;
  }
}

// Level 1 takes its candidates from two slots per bucket; an empty slot is
// no candidate, even when the bytes at the window's start would match. Here
// "abcdY" hashes apart from "abcdX", so its bucket is empty while its first
// four bytes equal those at offset 0: the stream must be ten literals in a
// fixed block (3 + 10 x 8 + 7 bits, 12 bytes). A true repeat does match.
TEST(DeflateFastParse, EmptyBucketSlotIsNoCandidate) {
  const auto bytes = [](const char* text) { return Bytes(text, text + std::strlen(text)); };
  const Bytes lookalike = deflateBytes(bytes("abcdXabcdY"), 1).stream;
  EXPECT_EQ(lookalike.size(), 12u);
  EXPECT_EQ(zlibInflate(lookalike), bytes("abcdXabcdY"));
  EXPECT_LT(deflateBytes(bytes("abcdXabcdX"), 1).stream.size(), 12u);
}

TEST(DeflateRatio, CompressibleInputsShrinkAndLevelsOrderSensibly) {
  const Bytes text = textBytes(300000, 13);
  const size_t fast = deflateBytes(text, 1).stream.size();
  const size_t best = deflateBytes(text, 9).stream.size();
  EXPECT_LT(fast, text.size() / 2);
  EXPECT_LE(best, fast);
  EXPECT_LT(deflateBytes(Bytes(300000, 0), 6).stream.size(), 2000u);
}

TEST(DeflateSink, StopsAtOnceWhenTheSinkFails) {
  Deflater deflater;
  const Bytes input = randomBytes(1000000, 14);
  for (int level : {1, 6}) {
    MemorySource source(input);
    MemorySink sink(1);
    deflater.encode(source, sink, {.level = level, .inputSize = input.size()});
    EXPECT_EQ(sink.runs.size(), 2u) << "level " << level;
  }
}

TEST(DeflateProgress, ReportsRisingPercentagesBelow100) {
  Deflater deflater;
  const Bytes input = textBytes(600000, 15);
  for (int level : {1, 5}) {
    std::vector<unsigned> seen;
    MemorySource source(input);
    MemorySink sink;
    deflater.encode(source, sink,
                    {.level = level,
                     .inputSize = input.size(),
                     .progress = [](void* context, unsigned percent) {
                       static_cast<std::vector<unsigned>*>(context)->push_back(percent);
                     },
                     .progressContext = &seen});
    ASSERT_FALSE(seen.empty()) << "level " << level;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 99u);
  }
}

}  // namespace
}  // namespace qarvo::test
