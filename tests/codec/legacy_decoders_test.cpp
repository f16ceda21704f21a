// Explode and unshrink on hand-made streams: the cases that streams from
// real encoders rarely show (the longest match, a distance before the first
// byte, the output cut at the member's size, bad trees; the code that is
// being defined, partial clearing, a full table, bad control codes). The
// round trips through the test encoders and the peers are in tests/e2e.
#include <gtest/gtest.h>

#include "codec/explode.h"
#include "codec/unshrink.h"
#include "inflate_helpers.h"
#include "support/legacy_encoders.h"

namespace qarvo::test {
namespace {

struct Result {
  int code;
  Bytes bytes;
};

Result runExplode(const Bytes& data, uint16_t flags, uint64_t limit) {
  MemorySource source(data, {3});
  MemorySink sink;
  const int code = explode(source, sink, flags, limit);
  return {code, sink.bytes};
}

Result runUnshrink(const Bytes& data, uint64_t limit = 1 << 20) {
  MemorySource source(data, {5});
  MemorySink sink;
  const int code = unshrink(source, sink, limit);
  return {code, sink.bytes};
}

// A member without a literal tree whose length and distance trees give
// every symbol 6 bits: literals are 8 raw bits, lengths start at 2.
class FlatTrees {
 public:
  FlatTrees() : codes_(shannonFanoCodes(std::vector<uint8_t>(64, 6))) {}
  void literal(uint8_t byte) {
    bits_.put(1, 1);
    bits_.put(byte, 8);
  }
  void match(unsigned length, unsigned distance) {
    const unsigned symbol = std::min(length - 2, 63u);
    bits_.put(0, 1);
    bits_.put((distance - 1) & 63, 6);
    bits_.put(codes_[(distance - 1) >> 6], 6);
    bits_.put(codes_[symbol], 6);
    if (symbol == 63) bits_.put(length - 2 - 63, 8);
  }
  Bytes stream() const {
    static constexpr uint8_t kTrees[] = {0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0x03, 0xF5, 0xF5, 0xF5, 0xF5};
    Bytes out(std::begin(kTrees), std::end(kTrees));
    for (uint8_t byte : bits_.bytes) out.push_back(byte);
    return out;
  }

 private:
  std::vector<uint32_t> codes_;
  LsbBitWriter bits_;
};

TEST(Explode, LongestMatchZerosBeforeTheStartAndTheCutAtTheMembersSize) {
  FlatTrees longest;
  longest.literal('x');
  longest.match(2 + 63 + 255, 1);
  EXPECT_EQ(runExplode(longest.stream(), 0, 1000).bytes, Bytes(321, 'x'));
  EXPECT_EQ(runExplode(longest.stream(), 0, 100).bytes, Bytes(100, 'x')) << "cut at the member's size";

  FlatTrees early;
  early.literal('a');
  early.match(4, 3);  // two bytes before the first one, then 'a', then 'a' again
  EXPECT_EQ(runExplode(early.stream(), 0, 1000).bytes, (Bytes{'a', 0, 0, 'a', 0}));
}

TEST(Explode, BadTreesGiveTheirCodesBeforeAnyOutput) {
  struct Case {
    const char* name;
    uint16_t flags;
    Bytes data;
    int expected;
  };
  const Case cases[] = {
      {"no data, literal tree", kExplodeLiteralTree, {}, kExplodeBadLiteralTable},
      {"no data", 0, {}, kExplodeBadTable},
      {"literal tree too short", kExplodeLiteralTree, {0x00, 0xF7}, kExplodeBadLiteralTable},
      {"count byte of 64 for 64 symbols", 0, {0x40}, kExplodeBadTable},
      {"description passes 64 symbols", 0, {0x04, 0xF5, 0xF5, 0xF5, 0xE5, 0x15}, kExplodeBadTable},
      {"description cut off", 0, {0x03, 0xF5, 0xF5}, kExplodeBadTable},
      {"distance tree missing", 0, {0x03, 0xF5, 0xF5, 0xF5, 0xF5}, kExplodeBadTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = runExplode(c.data, c.flags, 1000);
    EXPECT_EQ(r.code, c.expected);
    EXPECT_TRUE(r.bytes.empty());
  }
}

// Four symbols of 16 bits (description byte 0x3F) decode like any others.
TEST(Explode, CodesOfSixteenBitsDecode) {
  // A complete code: one of 3 bits, one each of 4 to 14, 48 of 6, 4 of 16.
  std::vector<uint8_t> lengths(64, 6);
  lengths[0] = 3;
  for (int s = 1; s <= 11; ++s) lengths[s] = static_cast<uint8_t>(s + 3);
  for (int s = 60; s < 64; ++s) lengths[s] = 16;
  Bytes stream;
  putTree(stream, lengths);
  ASSERT_EQ(stream.back(), 0x3F);
  putTree(stream, std::vector<uint8_t>(64, 6));
  const auto lengthCodes = shannonFanoCodes(lengths), distanceCodes = shannonFanoCodes(std::vector<uint8_t>(64, 6));
  LsbBitWriter bits;
  bits.put(1, 1);
  bits.put('k', 8);
  bits.put(0, 1);
  bits.put(0, 6);
  bits.put(distanceCodes[0], 6);
  bits.put(lengthCodes[62], 16);  // length 64
  stream.insert(stream.end(), bits.bytes.begin(), bits.bytes.end());
  EXPECT_EQ(runExplode(stream, 0, 65).bytes, Bytes(65, 'k'));
}

// Codes of 9 bits (or more after requests) for a hand-made shrunk stream.
class Codes {
 public:
  Codes& operator()(uint32_t code) {
    bits_.put(code, size_);
    return *this;
  }
  Codes& grow() {
    (*this)(256)(1);
    ++size_;
    return *this;
  }
  Bytes bytes() const { return bits_.bytes; }

 private:
  unsigned size_ = 9;
  LsbBitWriter bits_;
};

TEST(Unshrink, DecodesHandMadeStreams) {
  struct Case {
    const char* name;
    Bytes stream;
    std::string expected;
  };
  const Case cases[] = {
      {"one code", Codes()('q').bytes(), "q"},
      {"the code being defined", Codes()('a')(257)(258).bytes(), "aaaaaa"},
      // 257 = ab, 258 = ba, 259 = ab+a; the clear keeps 257 (the prefix of
      // 259) and frees the rest: 258 is then (259, a) and 259 is ab+c.
      {"partial clear", Codes()('a')('b')(257)(259)(256)(2)(257)('c')(259).bytes(), "abababaabcabc"},
      {"growth past 13 bits is ignored", Codes()('x').grow().grow().grow().grow()(256)(1)('y').bytes(), "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = runUnshrink(c.stream);
    EXPECT_EQ(r.code, kUnshrinkOk);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.expected);
  }
}

TEST(Unshrink, FailsOnBadControlsAndAFullTable) {
  Codes full;
  full('z').grow().grow().grow().grow();
  for (int i = 0; i < 8192 - 257 + 1; ++i) full('z');
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"control sub-code 3", Codes()('a')(256)(3)('b').bytes()},
      {"control cut off", Codes()('a')('b')(256).bytes()},
      {"no free code left", full.bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runUnshrink(c.stream).code, kUnshrinkFailed);
  }
}

TEST(Unshrink, StopsAtTheMembersSize) {
  Codes endless;
  endless('a');
  for (uint32_t code = 257; code < 4000; ++code) {
    if (code == 512 || code == 1024 || code == 2048) endless.grow();
    endless(code);
  }
  const Result r = runUnshrink(endless.bytes(), 5000);
  EXPECT_EQ(r.code, kUnshrinkOk);
  EXPECT_EQ(r.bytes, Bytes(5000, 'a'));
}

}  // namespace
}  // namespace qarvo::test
