// The compressor's exact output, pinned: size and CRC-32 of the stream of
// a few inputs at every level, for both methods. Archives written by one
// build must come out byte for byte the same from the next, so any change
// of these figures is a change of behaviour, never a refactoring or a
// speed-up. The inputs reach the empty and one-byte streams, the
// fixed-code block, text and binary parsing, stored blocks, the longest
// matches, a window filled by one byte more than it holds, window slides
// and method 9's long matches.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/deflate_test_support.h"

namespace qarvo::test {
namespace {

// The CRC detects a changed stream of equal length; the size shows at a glance whether a change
// made the output larger or smaller.
struct Pin {
  size_t size;
  uint32_t crc;
};

// make is a function rather than a finished buffer, so each input is built only when its own test
// runs. In both arrays entry 0 belongs to level 1.
struct PinnedInput {
  const char* name;
  std::function<Bytes()> make;
  Pin method8[9];   // levels 1 to 9
  Pin method9[9];
};

// Joins 70000, 90000 and 100000 bytes of three kinds into one input of 260000. Their order and the
// generator arguments are part of what is pinned, since changing them changes the stream. The far
// repeats lie beyond method 8's window, which is why method 9 comes out much smaller here.
Bytes mixedBinary() {
  Bytes out = randomBytes(70000, 31);
  for (const Bytes& part : {runBytes(90000, 32), farRepeats(100000, 33)}) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

Bytes repetitive(size_t size) {
  const std::string phrase = "central directory record ";
  Bytes out;
  while (out.size() < size) out.insert(out.end(), phrase.begin(), phrase.end());
  // The loop appends whole phrases and can overshoot, so the surplus is cut off. For 300000 bytes
  // nothing is cut, because the 25-byte phrase fits exactly 12000 times.
  out.resize(size);
  return out;
}

// Equal figures at neighbouring levels are expected where a deeper search finds nothing better. A
// higher level is not always smaller either: Repetitive takes 52 bytes at level 4 of method 9 but
// 54 from level 5 on, and MixedBinary grows from 110583 to 110611 between levels 7 and 8. Random
// input grows by 20 bytes at every level, since it can only be stored.
const PinnedInput kPinned[] = {
    {"Empty",
     [] { return Bytes{}; },
     {{2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c},
      {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}},
     {{2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c},
      {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}, {2, 0x6af4413c}}},
    {"OneByte",
     [] { return Bytes{'x'}; },
     {{3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93},
      {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}},
     {{3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93},
      {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}, {3, 0x2a6c6b93}}},
    {"Random",
     [] { return randomBytes(70000, 35); },
     {{70020, 0x173923be}, {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734},
      {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734}},
     {{70020, 0x173923be}, {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734},
      {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734}, {70020, 0xd8f14734}}},
    {"Repetitive",
     [] { return repetitive(300000); },
     {{1940, 0x7834cf37}, {769, 0xe1584524}, {769, 0xe1584524}, {769, 0xe1584524}, {769, 0xe1584524},
      {769, 0xe1584524}, {769, 0xe1584524}, {769, 0xe1584524}, {769, 0xe1584524}},
     {{123, 0x5ee4a1df}, {57, 0xe75f9e72}, {57, 0xe75f9e72}, {52, 0xf7e5275d}, {54, 0xcf4fadc3},
      {54, 0xcf4fadc3}, {54, 0xcf4fadc3}, {54, 0xcf4fadc3}, {54, 0xcf4fadc3}}},
    {"JustOverWindow",
     [] { return textBytes(32769, 36); },
     {{8355, 0x9923a34d}, {7254, 0x0792af45}, {7006, 0xa3a44de9}, {6653, 0x2c29f23b}, {6547, 0xbeb59c6f},
      {6482, 0xa9945de3}, {6469, 0xc2b8e835}, {6463, 0x869936fa}, {6463, 0x869936fa}},
     {{8355, 0x9923a34d}, {7254, 0x0792af45}, {7006, 0xa3a44de9}, {6653, 0x2c29f23b}, {6547, 0xbeb59c6f},
      {6482, 0xa9945de3}, {6469, 0xc2b8e835}, {6463, 0x869936fa}, {6463, 0x869936fa}}},
    {"ShortText",
     [] { return textBytes(250, 30); },
     {{172, 0xb964e5ce}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1},
      {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}},
     {{172, 0xb964e5ce}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1},
      {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}, {161, 0xe3ce71e1}}},
    {"Text",
     [] { return textBytes(200000, 34); },
     {{49994, 0x70961041}, {42996, 0xf12d16fe}, {41501, 0xf0fd2dc0}, {38733, 0xd023bfee}, {37700, 0x3706e32b},
      {36920, 0x086ea5e5}, {36683, 0xa8992117}, {36207, 0xe2f8af49}, {36207, 0xe2f8af49}},
     {{50019, 0x72733f79}, {43023, 0xfa0e8a28}, {41582, 0xc593a66a}, {38861, 0xff538cdb}, {37800, 0x6c2088dc},
      {36915, 0xd242e713}, {36636, 0x9affd4e3}, {35684, 0x7cb21ada}, {35663, 0xdef17999}}},
    {"MixedBinary",
     mixedBinary,
     {{171304, 0xd8c41d9f}, {170900, 0xd28682f6}, {170896, 0x9e32b4f0}, {170872, 0xff264221},
      {170839, 0xcf3f56e9}, {170827, 0x829c1a1b}, {170808, 0xa7511716}, {170796, 0x780022b5},
      {170796, 0x780022b5}},
     {{129780, 0x88bb439f}, {114528, 0x77606779}, {114521, 0x424d2333}, {110646, 0x798191b4},
      {110624, 0x668e74f5}, {110613, 0x573d518c}, {110583, 0xb06f4e44}, {110611, 0x9d46bc8c},
      {110612, 0x6cece850}}},
    {"LongRunAmongLiterals",
     longRunAmongLiterals,
     {{40446, 0x6be58d50}, {40270, 0x28dd339a}, {40270, 0x28dd339a}, {40270, 0x28dd339a}, {40270, 0x28dd339a},
      {40270, 0x28dd339a}, {40270, 0x28dd339a}, {40270, 0x28dd339a}, {40270, 0x28dd339a}},
     {{40047, 0x8bff4c1e}, {40050, 0x6c3a23e2}, {40050, 0x6c3a23e2}, {40050, 0x6c3a23e2}, {40050, 0x6c3a23e2},
      {40050, 0x6c3a23e2}, {40050, 0x6c3a23e2}, {40050, 0x6c3a23e2}, {40050, 0x6c3a23e2}}},
};

// The parameter is an index into kPinned, so every input becomes a test of its own that can be run
// or fail separately.
class DeflatePinned : public ::testing::TestWithParam<size_t> {};

TEST_P(DeflatePinned, SameStreamAtEveryLevel) {
  const PinnedInput& pinned = kPinned[GetParam()];
  // Built once and shared by all 18 streams, so a difference between levels or methods cannot come
  // from the input.
  const Bytes input = pinned.make();
  for (int level = 1; level <= 9; ++level) {
    for (const bool method8 : {true, false}) {
      const Bytes stream = deflateBytes(input, level, method8).stream;
      // Picks the array for the method first, then the level; levels count from 1 and the array
      // from 0.
      const Pin& pin = (method8 ? pinned.method8 : pinned.method9)[level - 1];
      // zlib returns the CRC in an unsigned long, which has 64 bits on some platforms, so it is
      // narrowed to match the pinned 32-bit value.
      const uint32_t crc = static_cast<uint32_t>(crc32(0, stream.data(), static_cast<uInt>(stream.size())));
      // Neither check stops the loop, so one run reports every level and method that changed, and
      // the message says which.
      EXPECT_EQ(stream.size(), pin.size) << "level " << level << (method8 ? " method 8" : " method 9");
      EXPECT_EQ(crc, pin.crc) << "level " << level << (method8 ? " method 8" : " method 9");
    }
  }
}

// Range leaves out its end, so the indexes run from 0 to the last row, and a row added to kPinned
// is tested without any change here. The row's name becomes part of the test name, so it must be
// unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Inputs, DeflatePinned, ::testing::Range<size_t>(0, std::size(kPinned)),
                         [](const auto& info) { return std::string(kPinned[info.param].name); });

}  // namespace
}  // namespace qarvo::test
