// Inflate: round trips against zlib and 7-Zip's deflate64, every failure
// code from a minimal hand-made stream, the end-of-input rule, the way
// output reaches the sink, and damaged input that must fail cleanly.
#include <gtest/gtest.h>

#include <optional>

#include "codec/inflate.h"
#include "inflate_helpers.h"
#include "support/archive_builder.h"
#include "support/fixtures.h"

namespace qarvo::test {
namespace {

// Every full run is 65536 bytes, only the last may be shorter, and no run
// is empty.
void expectWholeRuns(const std::vector<size_t>& runs) {
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i + 1 < runs.size()) {
      EXPECT_EQ(runs[i], 65536u) << "run " << i;
    }
    EXPECT_GT(runs[i], 0u) << "run " << i;
  }
}

TEST(InflateRoundTrip, MatchesZlibAtEveryLevelStrategyAndInputBlockSize) {
  struct Sample {
    const char* name;
    Bytes data;
  };
  const Sample samples[] = {
      {"empty", {}},
      {"one byte", {'q'}},
      {"65536 bytes", sampleText(65536, 3)},
      {"text", sampleText(300000)},
      {"incompressible", randomBytes(100000, 7)},
      {"long runs", [] {
         Bytes b(150000, 'a');
         std::fill(b.begin() + 70000, b.begin() + 70100, 'b');
         return b;
       }()},
  };
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
  // 1-byte blocks keep the decoder off its fast path all the time; 4097
  // makes it cross block ends mid-symbol.
  const std::vector<size_t> blockSizes[] = {{61440}, {1}, {4097}};
  for (const Sample& sample : samples) {
    for (int level = 0; level <= 9; ++level) {
      for (int strategy : strategies) {
        const Bytes stream = zlibDeflate(sample.data, level, strategy);
        for (const auto& blocks : blockSizes) {
          for (const InflateLoop loop : {InflateLoop::Fastest, InflateLoop::Portable}) {
            SCOPED_TRACE(testing::Message() << sample.name << " level " << level << " strategy " << strategy
                                            << " block " << blocks[0] << " loop " << static_cast<int>(loop));
            const Decoded d = decode(stream, true, blocks, loop);
            ASSERT_EQ(d.result, kInflateOk);
            ASSERT_EQ(d.bytes, sample.data);
            expectWholeRuns(d.runs);
          }
        }
      }
    }
  }
}

// A fixed block: a literal, then one match (length symbol with its extra
// bits, distance code with its extra bits), then the end of the block.
Bytes literalThenMatch(unsigned lengthSymbol, uint32_t lengthExtra, unsigned lengthExtraBits,
                       unsigned distanceCode) {
  BitWriter w;
  w.header(true, 1);
  w.fixedSymbol('a');
  w.fixedSymbol(lengthSymbol);
  w.bits(lengthExtra, lengthExtraBits);
  w.fixedDistance(distanceCode);
  w.fixedSymbol(256);
  return w.bytes();
}

TEST(InflateRoundTrip, ReusedInflaterStartsEveryStreamWithAnEmptyWindow) {
  Inflater inflater;
  const Bytes first = sampleText(200000, 5);
  {
    MemorySource source(zlibDeflate(first, 6));
    MemorySink sink;
    ASSERT_EQ(inflater.decode(source, sink, true), kInflateOk);
    ASSERT_EQ(sink.bytes, first);
  }
  // Fixed blocks mean different lengths for symbol 285 in the two methods.
  for (const bool method8 : {false, true, false}) {
    MemorySource source(method8 ? literalThenMatch(285, 0, 0, 0) : literalThenMatch(285, 0, 16, 0));
    MemorySink sink;
    ASSERT_EQ(inflater.decode(source, sink, method8), kInflateOk);
    EXPECT_EQ(sink.bytes, Bytes(method8 ? 259 : 4, 'a'));
  }
  // A match as the very first symbol would copy bytes of the last stream.
  BitWriter w;
  w.header(true, 1);
  w.fixedSymbol(257);
  w.fixedDistance(0);
  w.fixedSymbol(256);
  {
    MemorySource source(w.bytes());
    MemorySink sink;
    EXPECT_EQ(inflater.decode(source, sink, true), kInflateBadTable);
    EXPECT_TRUE(sink.bytes.empty());
  }
  const Bytes second = sampleText(70000, 9);
  MemorySource source(zlibDeflate(second, 9));
  MemorySink sink;
  ASSERT_EQ(inflater.decode(source, sink, true), kInflateOk);
  EXPECT_EQ(sink.bytes, second);
}

// Streams that 7-Zip wrote: the text sample crosses the 64 KiB window,
// and in the far sample each random block comes back from beyond 32 KiB.
TEST(InflateDeflate64, DecodesStreamsMadeBySevenZip) {
  const Bytes near = randomBytes(1000, 11);
  const Bytes far = randomBytes(1000, 12);
  Bytes farRepeats = near;
  for (const Bytes& part : {far, Bytes(39000, 0), near, Bytes(12000, 0), far})
    farRepeats.insert(farRepeats.end(), part.begin(), part.end());
  const struct {
    const char* fixture;
    Bytes data;
  } samples[] = {{"codec/fixtures/deflate64-text.zip.b64", sampleText(50000, 2)},
                 {"codec/fixtures/deflate64-far.zip.b64", farRepeats},
                 {"codec/fixtures/deflate64-zeros.zip.b64", Bytes(300000, 0)}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.fixture);
    const Bytes archive = toBytes(fixture(sample.fixture));
    const std::optional<ArchiveMember> member = firstMember(archive);
    ASSERT_TRUE(member);
    ASSERT_EQ(member->central.method(), 9);
    const Bytes stream(member->data.begin(), member->data.end());
    for (const auto& blocks : {std::vector<size_t>{61440}, std::vector<size_t>{1}}) {
      for (const InflateLoop loop : {InflateLoop::Fastest, InflateLoop::Portable}) {
        const Decoded d = decode(stream, false, blocks, loop);
        ASSERT_EQ(d.result, kInflateOk);
        EXPECT_EQ(d.bytes, sample.data);
      }
    }
  }
}

struct HandMade {
  const char* name;
  Bytes stream;
  bool method8;
  int result;
  Bytes output;
};

std::vector<HandMade> handMadeStreams() {
  std::vector<HandMade> cases;
  cases.push_back({"empty input", {}, true, kInflateOk, {}});
  {
    BitWriter w;
    w.storedBlock(true, {});
    cases.push_back({"stored LEN 0 NLEN FFFF", w.bytes(), true, kInflateOk, {}});
  }
  {
    BitWriter w;
    w.header(true, 0);
    w.alignToByte();
    w.bits(1, 16);
    w.bits(0, 16);
    w.byte('x');
    cases.push_back({"stored LEN not ~NLEN", w.bytes(), true, kInflateBadTable, {}});
  }
  {
    BitWriter w;
    w.storedBlock(true, toBytes("hello"));
    Bytes cut = w.bytes();
    cut.resize(cut.size() - 2);
    cases.push_back({"stored block cut short", cut, true, kInflateUnexpectedEnd, {}});
  }
  {
    BitWriter w;
    w.storedBlock(false, toBytes("kept"));
    w.header(true, 3);
    cases.push_back({"block type 3", w.bytes(), true, kInflateBadBlockType, {}});
  }
  {
    // Two zero runs of 138 where 258 lengths are declared.
    BitWriter w;
    std::vector<uint8_t> cl(19, 0);
    cl[0] = cl[18] = 1;
    dynamicHeader(w, true, 257, 1, cl, {{18, 127}, {18, 127}});
    cases.push_back({"code-length run past the count", w.bytes(), true, kInflateBadTable, {}});
  }
  {
    BitWriter w;
    std::vector<uint8_t> cl(19, 0);
    cl[0] = cl[18] = 2;
    dynamicHeader(w, true, 257, 1, cl, {});
    cases.push_back({"incomplete code of two symbols", w.bytes(), true, kInflateBadTable, {}});
  }
  // Literal-only blocks ("AA") whose distance code, never used, is not a
  // prefix code. Four 1-bit codes fill the code space exactly twice over.
  for (const auto& [name, distanceLengths] :
       {std::pair<const char*, std::vector<uint8_t>>{"incomplete distance code", {2, 2}},
        {"over-subscribed distance code", {1, 1, 1}},
        {"distance code filling the code space twice", {1, 1, 1, 1}}}) {
    std::vector<uint8_t> lit(257, 0);
    lit['A'] = lit[256] = 1;
    BitWriter w;
    dynamicHeader(w, true, lit, distanceLengths);
    w.bits(0b100, 3);
    cases.push_back({name, w.bytes(), true, kInflateBadTable, {}});
  }
  {
    BitWriter w;
    w.header(true, 1);
    w.fixedSymbol(257);
    w.fixedDistance(0);
    w.fixedSymbol(256);
    cases.push_back({"match before any output", w.bytes(), true, kInflateBadTable, {}});
  }
  {
    BitWriter w;
    w.header(true, 1);
    for (char c : std::string("abc")) w.fixedSymbol(static_cast<uint8_t>(c));
    w.fixedSymbol(257);
    w.fixedDistance(3);  // distance 4
    w.fixedSymbol(256);
    cases.push_back({"distance past the stream start", w.bytes(), true, kInflateBadTable, {}});
  }
  {
    // The same with plenty of input after it, for the fast loop.
    BitWriter w;
    w.header(true, 1);
    for (char c : std::string("abc")) w.fixedSymbol(static_cast<uint8_t>(c));
    w.fixedSymbol(257);
    w.fixedDistance(3);
    for (int i = 0; i < 100; ++i) w.fixedSymbol('z');
    w.fixedSymbol(256);
    cases.push_back({"distance past the start, fast loop", w.bytes(), true, kInflateBadTable, {}});
  }
  cases.push_back({"method 8: symbol 285 is length 258", literalThenMatch(285, 0, 0, 0), true,
                   kInflateOk, Bytes(259, 'a')});
  cases.push_back({"method 9: symbol 285 with extra 255 is length 258",
                   literalThenMatch(285, 255, 16, 0), false, kInflateOk, Bytes(259, 'a')});
  cases.push_back({"method 9: symbol 285 with extra 0 is length 3",
                   literalThenMatch(285, 0, 16, 0), false, kInflateOk, Bytes(4, 'a')});
  cases.push_back({"symbol 286 follows the length rule (323)", literalThenMatch(286, 0, 6, 0),
                   true, kInflateOk, Bytes(324, 'a')});
  {
    // Literal/length code: 'A' "0", end of block "10", length 3 "11";
    // distance code: one symbol (distance 1) of one bit.
    std::vector<uint8_t> lit(258, 0);
    lit['A'] = 1;
    lit[256] = lit[257] = 2;
    BitWriter w;
    dynamicHeader(w, true, lit, {1});
    w.code(0, 1);
    w.code(3, 2);
    w.code(0, 1);
    w.code(2, 2);
    cases.push_back({"single distance code of one bit", w.bytes(), true, kInflateOk, toBytes("AAAA")});
  }
  {
    // A literal/length code of one symbol: the bit pattern without a code
    // ends the block and is read again as the next block header.
    std::vector<uint8_t> lit(257, 0);
    lit['A'] = 1;
    BitWriter w;
    dynamicHeader(w, false, lit, {0});
    w.bits(0, 3);           // "AAA"
    w.header(true, 1);      // its first bit is the pattern without a code
    w.fixedSymbol(256);
    cases.push_back({"pattern without a code ends the block", w.bytes(), true, kInflateOk,
                     toBytes("AAA")});
  }
  {
    // A repeat code first repeats a length of 0. Lengths: 3 zeros (the
    // repeat), 62 zeros, 'A' = 1, 190 zeros, end of block = 1, distance 0.
    std::vector<uint8_t> cl(19, 0);
    cl[0] = cl[1] = cl[16] = cl[18] = 2;
    BitWriter w;
    dynamicHeader(w, true, 257, 1, cl,
                  {{16, 0}, {18, 51}, {1}, {18, 127}, {18, 41}, {1}, {0}});
    w.code(0, 1);
    w.code(0, 1);
    w.code(1, 1);
    cases.push_back({"repeat code first repeats 0", w.bytes(), true, kInflateOk, toBytes("AA")});
  }
  return cases;
}

TEST(InflateHandMade, GivesTheExpectedResultAndOutput) {
  for (const HandMade& c : handMadeStreams()) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.stream, c.method8);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.bytes, c.output);
  }
}

TEST(InflateHandMade, Distance65536CopiesFromOneFullWindowBack) {
  const Bytes window = randomBytes(65536, 4);
  BitWriter w;
  w.storedBlock(false, Bytes(window.begin(), window.begin() + 40000));
  w.storedBlock(false, Bytes(window.begin() + 40000, window.end()));
  w.header(true, 1);
  w.fixedSymbol(285);
  w.bits(255, 16);  // length 258
  w.fixedDistance(31);
  w.bits(16383, 14);  // distance 65536
  w.fixedSymbol(256);
  const Decoded d = decode(w.bytes(), false);
  ASSERT_EQ(d.result, kInflateOk);
  Bytes expected = window;
  expected.insert(expected.end(), window.begin(), window.begin() + 258);
  EXPECT_EQ(d.bytes, expected);
  EXPECT_EQ(d.runs, (std::vector<size_t>{65536, 258}));
}

// Past the end of its input the decoder reads copies of the first byte of
// the last block the source delivered. Here that byte is 0xFF and the
// stream's own tail is all one bits, so the truncated stream reads exactly
// as the whole one; it must still fail once the end-of-block code starts
// more than 40 bits (five bytes) past the end.
TEST(InflateEndOfInput, ToleratesUpToSixFillerBytes) {
  struct Case {
    unsigned distanceCodeLength;  // bits of the filler taken before the end of block: 29 + this
    size_t realBytesAfterCut;
    bool succeeds;
  };
  for (const Case c : {Case{11, 0, true}, Case{12, 0, false}, Case{12, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "distance code length " << c.distanceCodeLength
                                    << ", real bytes " << c.realBytesAfterCut);
    Bytes stored = randomBytes(32768, 8);
    stored[0] = 0xFF;
    // Literal/length code: 285 "0", 'A' "10", 'B' "110", end of block "111".
    std::vector<uint8_t> lit(286, 0);
    lit[285] = 1;
    lit['A'] = 2;
    lit['B'] = lit[256] = 3;
    // Distance code: lengths 1, 2, ... and two of the longest, of which
    // code 29 (13 extra bits) gets the all-ones code.
    const unsigned k = c.distanceCodeLength;
    std::vector<uint8_t> dist(30, 0);
    for (unsigned s = 0; s + 1 < k; ++s) dist[s] = static_cast<uint8_t>(s + 1);
    dist[k - 1] = dist[29] = static_cast<uint8_t>(k);

    BitWriter w;
    w.storedBlock(false, stored);
    dynamicHeader(w, true, lit, dist);
    Bytes expected = stored;
    w.code(2, 2);
    expected.push_back('A');
    if (w.bitPosition() % 2 == 0) {
      w.code(6, 3);
      expected.push_back('B');
    }
    while (w.bitPosition() % 8 != 7) {
      w.code(2, 2);
      expected.push_back('A');
    }
    w.code(0, 1);  // 285, ending on a byte boundary; all that follows is ones
    const size_t cut = w.bitPosition() / 8 + c.realBytesAfterCut;
    w.bits(0xFFFF, 16);  // length 65538
    w.code((1u << k) - 1, k);
    w.bits(0x1FFF, 13);  // distance 32768
    w.code(7, 3);
    const Bytes whole = w.bytes(1);

    const size_t start = expected.size() - 32768;
    for (size_t i = 0; i < 65538; ++i) expected.push_back(expected[start + i]);
    const Decoded full = decode(whole, false);
    ASSERT_EQ(full.result, kInflateOk);
    ASSERT_EQ(full.bytes, expected);
    const Bytes truncated(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    // The stored data (starting with 0xFF) begins the last block delivered.
    const Decoded d = decode(truncated, false, {5, 61440});
    if (c.succeeds) {
      EXPECT_EQ(d.result, kInflateOk);
      EXPECT_EQ(d.bytes, full.bytes);
    } else {
      EXPECT_EQ(d.result, kInflateUnexpectedEnd);
    }
  }
}

// A cut stream fails, except where the filler bytes happen to complete its
// last code: then it "succeeds" with output that is not the original, and
// the member's CRC check catches it.
TEST(InflateEndOfInput, NoTruncationOfAStreamDecodesAsTheWhole) {
  const Bytes text = sampleText(20000, 12);
  const Bytes shortText = sampleText(3000, 13);
  const struct {
    const char* name;
    const Bytes& data;
    Bytes stream;
  } samples[] = {{"stored", shortText, zlibDeflate(shortText, 0)},
                 {"fixed", text, zlibDeflate(text, 6, Z_FIXED)},
                 {"dynamic", text, zlibDeflate(text, 9)}};
  Inflater inflater;
  for (const auto& sample : samples) {
    for (size_t n = 1; n < sample.stream.size(); ++n) {
      MemorySource source(Bytes(sample.stream.begin(), sample.stream.begin() + static_cast<ptrdiff_t>(n)));
      MemorySink sink;
      const int result = inflater.decode(source, sink, true);
      ASSERT_TRUE(result != kInflateOk || sink.bytes != Bytes(sample.data))
          << sample.name << " cut to " << n << " bytes";
      if (sample.name != std::string("dynamic")) {
        ASSERT_NE(result, kInflateOk) << sample.name << " cut to " << n << " bytes";
      }
    }
  }
}

TEST(InflateOutput, AnErrorKeepsOnlyTheCompleteWindowsWritten) {
  const Bytes data = randomBytes(70000, 6);
  BitWriter w;
  w.storedBlock(false, Bytes(data.begin(), data.begin() + 40000));
  w.storedBlock(false, Bytes(data.begin() + 40000, data.end()));
  w.header(true, 3);
  const Decoded d = decode(w.bytes());
  EXPECT_EQ(d.result, kInflateBadBlockType);
  EXPECT_EQ(d.bytes, Bytes(data.begin(), data.begin() + 65536));
}

TEST(InflateOutput, TheSinkClipsWithoutStoppingTheDecoder) {
  const Bytes data = sampleText(150000, 21);
  MemorySource source(zlibDeflate(data, 6));
  MemorySink sink;
  sink.limit = 1000;
  EXPECT_EQ(inflate(source, sink, true), kInflateOk);
  EXPECT_EQ(sink.bytes, Bytes(data.begin(), data.begin() + 1000));
  EXPECT_EQ(sink.runs, (std::vector<size_t>{65536, 65536, 150000 - 131072}));
}

TEST(InflateOutput, AFailingSinkStopsTheDecoder) {
  const Bytes data = sampleText(300000, 22);
  MemorySource source(zlibDeflate(data, 6));
  MemorySink sink;
  sink.acceptedWrites = 1;
  EXPECT_EQ(inflate(source, sink, true), kInflateSinkFailed);
  EXPECT_EQ(sink.runs.size(), 2u);
}

}  // namespace
}  // namespace qarvo::test
