// DCL implode and explode: round trips with StormLib (an independent
// implementation of the same stream format) in both directions for both
// literal modes and all three dictionary sizes; the fixed tables as
// complete prefix codes; the decoder's failure codes on hand-made streams;
// and the bound the member's size puts on a stream that never ends.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/dcl.h"
#include "codec/dcl_tables.h"
#include "inflate_helpers.h"
#include "support/legacy_encoders.h"

// StormLib's own entry points for this stream format.
extern "C" {
unsigned int implode(unsigned int (*read)(char*, unsigned int*, void*), void (*write)(char*, unsigned int*, void*),
                     char* work, void* param, unsigned int* type, unsigned int* dictionarySize);
unsigned int explode(unsigned int (*read)(char*, unsigned int*, void*), void (*write)(char*, unsigned int*, void*),
                     char* work, void* param);
}

namespace qarvo::test {
namespace {

struct StormIo {
  const Bytes* in;
  size_t position = 0;
  Bytes out;
};

unsigned int stormRead(char* buffer, unsigned int* size, void* param) {
  auto* io = static_cast<StormIo*>(param);
  const size_t n = std::min<size_t>(*size, io->in->size() - io->position);
  if (n > 0) std::memcpy(buffer, io->in->data() + io->position, n);
  io->position += n;
  return static_cast<unsigned int>(n);
}

void stormWrite(char* buffer, unsigned int* size, void* param) {
  auto* io = static_cast<StormIo*>(param);
  io->out.insert(io->out.end(), buffer, buffer + *size);
}

Bytes stormImplode(const Bytes& data, bool ascii, unsigned dictionarySize) {
  StormIo io{&data, 0, {}};
  std::vector<char> work(1 << 16);
  unsigned int type = ascii ? 1 : 0, size = dictionarySize;
  EXPECT_EQ(implode(stormRead, stormWrite, work.data(), &io, &type, &size), 0u);
  return io.out;
}

Bytes stormExplode(const Bytes& stream) {
  StormIo io{&stream, 0, {}};
  std::vector<char> work(1 << 16);
  explode(stormRead, stormWrite, work.data(), &io);
  return io.out;
}

Bytes ourImplode(const Bytes& data, int mode, unsigned dictionarySize, std::vector<size_t> chunks = {4096}) {
  MemorySource source(data, std::move(chunks));
  MemorySink sink;
  EXPECT_EQ(dclImplode(source, sink, {.mode = mode, .dictionarySize = dictionarySize}), kDclOk);
  return sink.bytes;
}

struct Exploded {
  int result;
  Bytes bytes;
};

Exploded ourExplode(const Bytes& stream, uint64_t limit = UINT32_MAX, std::vector<size_t> chunks = {61440}) {
  MemorySource source(stream, std::move(chunks));
  MemorySink sink;
  const int result = dclExplode(source, sink, limit);
  return {result, sink.bytes};
}

struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> samples() {
  Bytes runs(20000, 'a');
  std::fill(runs.begin() + 9000, runs.begin() + 9003, 'b');
  return {
      {"empty", {}},
      {"one byte", {'z'}},
      {"exactly one chunk", sampleText(4096, 2)},
      {"text", sampleText(200000)},
      {"incompressible", randomBytes(30000, 1)},
      {"runs", runs},
      {"every byte value", [] {
         Bytes b;
         for (int i = 0; i < 3000; ++i) b.push_back(static_cast<uint8_t>(i * 7));
         return b;
       }()},
  };
}

TEST(DclRoundTrip, OurStreamsDecodeWithStormLibAndTheirsWithOurs) {
  for (const Sample& s : samples()) {
    for (int mode : {kDclBinary, kDclAscii}) {
      for (unsigned dictionary : {1024u, 2048u, 4096u}) {
        SCOPED_TRACE(std::string(s.name) + (mode == kDclBinary ? " binary " : " ascii ") + std::to_string(dictionary));
        // The 4-byte stream of an empty input is refused as too short (the
        // add command stores such a member instead).
        const int expected = s.data.empty() ? kDclTooShort : kDclOk;
        const Bytes ours = ourImplode(s.data, mode, dictionary);
        EXPECT_EQ(stormExplode(ours), s.data);
        const Exploded back = ourExplode(ours);
        EXPECT_EQ(back.result, expected);
        EXPECT_EQ(back.bytes, s.data);

        const Bytes theirs = stormImplode(s.data, mode == kDclAscii, dictionary);
        const Exploded decoded = ourExplode(theirs, UINT32_MAX, {1});
        EXPECT_EQ(decoded.result, expected);
        EXPECT_EQ(decoded.bytes, s.data);
      }
    }
  }
}

TEST(DclImplode, OutputDoesNotDependOnHowTheInputArrives) {
  const Bytes data = sampleText(50000, 5);
  EXPECT_EQ(ourImplode(data, kDclAscii, 2048, {1}), ourImplode(data, kDclAscii, 2048, {4096}));
  EXPECT_EQ(ourImplode(data, kDclAscii, 2048, {777}), ourImplode(data, kDclAscii, 2048, {61440}));
}

// The compressor's exact output, pinned as size and CRC-32 of each sample's
// stream in both modes at all three dictionary sizes (binary 1024, 2048,
// 4096, then ASCII): it shares its match extension with deflate, so speed
// work there must leave these figures alone.
TEST(DclImplode, OutputIsPinned) {
  struct Pin {
    size_t size;
    uint32_t crc;
  };
  const Pin pins[][6] = {
      {{4, 0x1254a90c}, {4, 0x1396c33b}, {4, 0x11d07d62}, {4, 0xaae8ce69}, {4, 0xab2aa45e}, {4, 0xa96c1a07}},
      {{6, 0xb3faae58}, {6, 0x8e9a87e8}, {6, 0xc93afd38}, {6, 0x65f516bd}, {6, 0x58953f0d}, {6, 0x1f3545dd}},
      {{1057, 0x997b8868}, {1032, 0x20bbc2b7}, {1035, 0x8f196e17}, {1217, 0x74903717}, {1194, 0xd5df5ef0},
       {1198, 0x1e5f80b1}},
      {{44260, 0xe2fd7a5d}, {42549, 0xa2520e3b}, {41642, 0xca58083a}, {51639, 0x96aa8642}, {50103, 0xb612d851},
       {49201, 0xd57fd690}},
      {{33678, 0x766c8746}, {33674, 0x6fffcb00}, {33669, 0xa0f738ca}, {43644, 0xeaca7feb}, {43636, 0x7c9b5c1c},
       {43628, 0xa4b42807}},
      {{147, 0x558e90df}, {152, 0x232fecf6}, {157, 0xf43dfa07}, {146, 0xe350b99c}, {151, 0xf5e1e336},
       {155, 0xd68246e1}},
  };
  const std::vector<Sample> all = samples();
  for (size_t i = 0; i < std::size(pins); ++i) {
    size_t column = 0;
    for (int mode : {kDclBinary, kDclAscii}) {
      for (unsigned dictionary : {1024u, 2048u, 4096u}) {
        SCOPED_TRACE(std::string(all[i].name) + " mode " + std::to_string(mode) + " " + std::to_string(dictionary));
        const Bytes stream = ourImplode(all[i].data, mode, dictionary);
        EXPECT_EQ(stream.size(), pins[i][column].size);
        EXPECT_EQ(crc32(0, stream.data(), static_cast<uInt>(stream.size())), pins[i][column].crc);
        ++column;
      }
    }
  }
}

TEST(DclImplode, HeaderAndCompressionMatchTheSettings) {
  const Bytes text = sampleText(60000, 9);
  EXPECT_EQ(Bytes(ourImplode({}, kDclBinary, 1024)), (Bytes{0x00, 0x04, 0x01, 0xFF}));
  EXPECT_EQ(ourImplode(text, kDclAscii, 1024)[0], 0x01);
  EXPECT_EQ(ourImplode(text, kDclAscii, 1024)[1], 0x04);
  EXPECT_EQ(ourImplode(text, 0, 2048)[0], 0x01) << "mode 0 counts as ASCII";
  EXPECT_EQ(ourImplode(text, kDclBinary, 4096)[1], 0x06);
  EXPECT_LT(ourImplode(text, kDclBinary, 4096).size(), text.size() / 2);
}

TEST(DclImplode, RefusesBadSettingsWithoutWriting) {
  for (auto [mode, dictionary, expected] : {std::tuple{kDclBinary, 512u, kDclBadDictionary},
                                            std::tuple{3, 4096u, kDclBadMode}}) {
    MemorySource source(Bytes(100, 'x'));
    MemorySink sink;
    EXPECT_EQ(dclImplode(source, sink, {.mode = mode, .dictionarySize = dictionary}), expected);
    EXPECT_TRUE(sink.runs.empty());
  }
}

// A run of one byte: two literals, then a match at distance 2 (the nearest
// candidate the search takes). Matches stop at 516 bytes, and the first
// candidate to reach that length (the oldest) is taken; a shorter match at
// the end of the data goes to the most recent of the equally long ones.
TEST(DclImplode, RunOfOneByteStartsWithTwoLiteralsAndUsesMatchesOf516AtMost) {
  const Bytes run(1200, 'q');
  LsbBitWriter expected;
  expected.put(0, 8);
  expected.put(6, 8);
  for (int i = 0; i < 2; ++i) expected.put(uint32_t{'q'} << 1, 9);
  const std::pair<unsigned, unsigned> matches[] = {{516, 2}, {516, 518}, {166, 2}};
  for (auto [length, distance] : matches) {
    unsigned code = 15;
    while (dcl::kLengthBase[code] + 2u > length) --code;
    expected.put(1, 1);
    expected.put(dcl::kLengthCode[code], dcl::kLengthBits[code]);
    expected.put(length - 2 - dcl::kLengthBase[code], dcl::kLengthExtraBits[code]);
    expected.put(dcl::kDistanceCode[(distance - 1) >> 6], dcl::kDistanceBits[(distance - 1) >> 6]);
    expected.put((distance - 1) & 63, 6);
  }
  expected.put(1 | dcl::kLengthCode[15] << 1 | 0xFF << 8, 16);
  EXPECT_EQ(ourImplode(run, kDclBinary, 4096), expected.bytes);
}

// Every table is a prefix code that fills its code space exactly, so any
// bit pattern starts exactly one code.
TEST(DclTables, AreCompletePrefixCodes) {
  auto check = [](const char* name, const auto& codes, const auto& bits, size_t n) {
    SCOPED_TRACE(name);
    double space = 0;
    for (size_t a = 0; a < n; ++a) {
      space += 1.0 / (1u << bits[a]);
      for (size_t b = 0; b < n; ++b) {
        if (a == b || bits[a] > bits[b]) continue;
        EXPECT_NE(codes[a], codes[b] & ((1u << bits[a]) - 1)) << a << " is a prefix of " << b;
      }
    }
    EXPECT_DOUBLE_EQ(space, 1.0);
  };
  check("lengths", dcl::kLengthCode, dcl::kLengthBits, dcl::kLengthCodes);
  check("distances", dcl::kDistanceCode, dcl::kDistanceBits, dcl::kDistanceCodes);
  check("literals", dcl::kLiteralCode, dcl::kLiteralBits, 256);
}

TEST(DclExplode, FailsOnBadHeadersAndCutStreams) {
  const Bytes good = ourImplode(sampleText(3000), kDclAscii, 4096);
  struct Case {
    const char* name;
    Bytes stream;
    int expected;
  };
  const Case cases[] = {
      {"mode 2", {0x02, 0x06, 0x00, 0x00, 0x00, 0x00}, kDclBadMode},
      {"dictionary bits 7", {0x00, 0x07, 0x00, 0x00, 0x00, 0x00}, kDclBadDictionary},
      {"dictionary bits 3", {0x01, 0x03, 0x00, 0x00, 0x00, 0x00}, kDclBadDictionary},
      {"the 4-byte stream of an empty input", {0x00, 0x04, 0x01, 0xFF}, kDclTooShort},
      {"cut before the end marker", Bytes(good.begin(), good.end() - 2), kDclDataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ourExplode(c.stream).result, c.expected);
  }
}

// A hand-made stream: a length-2 match reads 2 low distance bits whatever
// the dictionary, and a distance before the first byte copies zeros.
TEST(DclExplode, DecodesHandMadeStreams) {
  LsbBitWriter s;
  s.put(0, 8);
  s.put(6, 8);
  s.put(uint32_t{'A'} << 1, 9);
  s.put(uint32_t{'B'} << 1, 9);
  // Length 2 (code 0, no extra), distance 2: high part 0, low bits 01.
  s.put(1 | dcl::kLengthCode[0] << 1, 1 + dcl::kLengthBits[0]);
  s.put(dcl::kDistanceCode[0], dcl::kDistanceBits[0]);
  s.put(1, 2);
  // Length 3, distance 8: reaches 4 bytes before the first one.
  s.put(1 | dcl::kLengthCode[1] << 1, 1 + dcl::kLengthBits[1]);
  s.put(dcl::kDistanceCode[0], dcl::kDistanceBits[0]);
  s.put(7, 6);
  s.put(1 | dcl::kLengthCode[15] << 1 | 0xFF << 8, 16);
  const Exploded e = ourExplode(s.bytes);
  EXPECT_EQ(e.result, kDclOk);
  EXPECT_EQ(e.bytes, (Bytes{'A', 'B', 'A', 'B', 0, 0, 0}));
}

TEST(DclExplode, AStreamThatNeverEndsStopsAtTheMembersSize) {
  // A literal and then matches of 516 at distance 1, with no end marker.
  LsbBitWriter s;
  s.put(0, 8);
  s.put(4, 8);
  s.put(0, 9);
  for (int i = 0; i < 20000; ++i) {
    s.put(1 | dcl::kLengthCode[15] << 1 | (516 - 2 - 262) << 8, 16);
    s.put(dcl::kDistanceCode[0], dcl::kDistanceBits[0]);
    s.put(0, 4);
  }
  const Exploded e = ourExplode(s.bytes, 100000);
  EXPECT_EQ(e.result, kDclOk);
  EXPECT_GE(e.bytes.size(), 100000u);
  EXPECT_LE(e.bytes.size(), 100000u + 516) << "decoding went on past the member's size";
}

}  // namespace
}  // namespace qarvo::test
