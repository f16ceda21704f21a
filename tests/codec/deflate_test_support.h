// Helpers of the deflate tests: one stream compressed from memory, and
// seeded makers of test data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/byte_io.h"
#include "codec/deflate.h"
#include "support/test_bytes.h"
#include "support/zlib_inflate.h"

namespace qarvo::test {

struct Deflated {
  Bytes stream;
  int ratio = 0;
};

// One Deflater for every call, so each stream follows others through it.
inline Deflated deflateBytes(const Bytes& input, int level, bool method8 = true, size_t piece = SIZE_MAX) {
  static Deflater deflater;
  MemorySource source(input, {piece});
  MemorySink sink;
  Deflated result;
  result.ratio = deflater.encode(source, sink, {.level = level, .method8 = method8, .inputSize = input.size()});
  result.stream = std::move(sink.bytes);
  return result;
}

// Word salad over a small vocabulary, with line breaks: compresses like prose.
inline Bytes textBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",    "archive", "member",  "file",    "of",     "and",   "compressed", "data",
      "window", "match",   "length",  "distance", "block", "code",  "table",      "is",
      "a",      "to",      "with",    "header",  "central", "directory", "input", "output"};
  std::mt19937 generator(seed);
  Bytes out;
  out.reserve(size + 16);
  size_t column = 0;
  while (out.size() < size) {
    const std::string word = kWords[generator() % std::size(kWords)];
    out.insert(out.end(), word.begin(), word.end());
    column += word.size() + 1;
    out.push_back(column > 70 ? '\n' : ' ');
    if (column > 70) column = 0;
  }
  out.resize(size);
  return out;
}

// Runs of one byte value with lengths from 1 to several thousand.
inline Bytes runBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes out;
  while (out.size() < size) {
    // Drawn in separate statements: within one expression the order of the
    // two calls is unspecified, and a sanitizer build takes the other one.
    const uint32_t length = generator();
    const uint32_t scale = generator();
    const size_t run = 1 + length % (scale % 4 == 0 ? 5000 : 40);
    out.insert(out.end(), run, static_cast<uint8_t>(generator() % 4));
  }
  out.resize(size);
  return out;
}

// A random block repeated at distances beyond the 32 KiB window, with a
// little noise, so far matches are there to be (wrongly) taken.
inline Bytes farRepeats(size_t size, uint32_t seed) {
  const Bytes block = randomBytes(40000, seed);
  std::mt19937 generator(seed + 1);
  Bytes out;
  while (out.size() < size) {
    out.insert(out.end(), block.begin(), block.end());
    out[out.size() - 1 - generator() % block.size()] ^= 0x55;
  }
  out.resize(size);
  return out;
}

// Bytes in which no three-byte string repeats: consecutive bytes of a
// maximal-length 24-bit shift register, so nothing but a planted run matches.
inline Bytes matchlessBytes(size_t size, uint32_t& shiftRegister) {
  Bytes out(size);
  for (auto& byte : out) {
    for (int bit = 0; bit < 8; ++bit) {
      const uint32_t low = shiftRegister & 1;
      shiftRegister >>= 1;
      if (low) shiftRegister ^= 0xE10000;
      byte = static_cast<uint8_t>(byte << 1 | low);
    }
  }
  return out;
}

// One very long run among many literals: a block with a single match of
// tens of kilobytes. Stored, its length would not fit the 16-bit field and
// its first bytes would have left the window. Method 9 only: method 8
// matches stop at 258 bytes.
inline Bytes longRunAmongLiterals() {
  uint32_t shiftRegister = 1;
  const Bytes head = matchlessBytes(10000, shiftRegister);
  const Bytes tail = matchlessBytes(30000, shiftRegister);
  Bytes out(head.size() + 50000 + tail.size(), 0);
  std::copy(head.begin(), head.end(), out.begin());
  std::copy(tail.begin(), tail.end(), out.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return out;
}

}  // namespace qarvo::test
