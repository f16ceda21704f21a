// Helpers of the deflate tests: a memory source that can hand out its bytes
// in small pieces, a sink that keeps everything (or fails on demand), zlib's
// raw inflate as an independent decoder, and seeded makers of test data.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/byte_io.h"
#include "codec/deflate.h"

namespace qarvo::test {

using Bytes = std::vector<uint8_t>;

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(const Bytes& data, size_t piece = SIZE_MAX) : data_(data), piece_(piece) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min({count, piece_, data_.size() - position_});
    std::copy_n(data_.data() + position_, n, buffer);
    position_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t piece_;
  size_t position_ = 0;
};

class MemorySink : public ByteSink {
 public:
  explicit MemorySink(size_t acceptedWrites = SIZE_MAX) : acceptedWrites_(acceptedWrites) {}
  bool write(const uint8_t* data, size_t count) override {
    ++writes;
    if (writes > acceptedWrites_) return false;
    bytes.insert(bytes.end(), data, data + count);
    return true;
  }
  Bytes bytes;
  size_t writes = 0;

 private:
  size_t acceptedWrites_;
};

struct Deflated {
  Bytes stream;
  int ratio = 0;
};

// One Deflater for every call, so each stream follows others through it.
inline Deflated deflateBytes(const Bytes& input, int level, bool method8 = true, size_t piece = SIZE_MAX) {
  static Deflater deflater;
  MemorySource source(input, piece);
  MemorySink sink;
  Deflated result;
  result.ratio = deflater.encode(source, sink, {.level = level, .method8 = method8, .inputSize = input.size()});
  result.stream = std::move(sink.bytes);
  return result;
}

// zlib's raw inflate; nullopt when zlib rejects the stream or finds bytes
// after its end.
inline std::optional<Bytes> zlibInflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out;
  Bytes chunk(1 << 16);
  z.next_in = const_cast<Bytes::value_type*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.data(), z.next_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const bool clean = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!clean) return std::nullopt;
  return out;
}

inline Bytes randomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(generator());
  return out;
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
    const size_t run = 1 + generator() % (generator() % 4 == 0 ? 5000 : 40);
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
