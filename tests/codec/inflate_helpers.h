// Helpers for the inflate tests: one stream decoded from a memory source
// that hands out its bytes in blocks of chosen sizes, zlib as the reference
// compressor, text-like data, and a bit writer for hand-made streams.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/byte_io.h"
#include "codec/inflate.h"
#include "support/test_bytes.h"

namespace qarvo::test {

struct Decoded {
  int result;
  Bytes bytes;
  std::vector<size_t> runs;
};

inline Decoded decode(const Bytes& stream, bool method8 = true, std::vector<size_t> chunks = {61440},
                      InflateLoop loop = InflateLoop::Fastest) {
  MemorySource source(stream, std::move(chunks));
  MemorySink sink;
  Inflater inflater(loop);
  const int result = inflater.decode(source, sink, method8);
  return {result, std::move(sink.bytes), std::move(sink.runs)};
}

inline Bytes zlibDeflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text-like data: words, some long runs and some noise, from a fixed seed.
inline Bytes sampleText(size_t size, unsigned seed = 1) {
  static const char* const kWords[] = {"the ", "archive ", "member ", "deflate ", "window ",
                                       "of ", "and ", "header\n", "extract ", "zip "};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const std::string word = kWords[rng() % 10];
    out.insert(out.end(), word.begin(), word.end());
    if (rng() % 64 == 0) out.insert(out.end(), 200 + rng() % 400, 'x');
    if (rng() % 48 == 0) {
      for (int i = 0; i < 80; ++i) out.push_back(static_cast<uint8_t>(rng()));
    }
  }
  out.resize(size);
  return out;
}

// Writes a deflate bit stream: plain fields least significant bit first,
// Huffman codes most significant bit first, as the format stores them.
class BitWriter {
 public:
  void bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((code >> i) & 1);
  }
  void alignToByte() {
    while (bitCount_ % 8 != 0) put(0);
  }
  void byte(uint8_t value) { bits(value, 8); }
  size_t bitPosition() const { return bitCount_; }
  // The stream, its last byte padded with `fill` bits.
  Bytes bytes(int fill = 0) const {
    Bytes out = bytes_;
    if (bitCount_ % 8 != 0 && fill) out.back() |= static_cast<uint8_t>(0xFF << (bitCount_ % 8));
    return out;
  }

  // Block pieces.
  void header(bool last, unsigned type) {
    bits(last, 1);
    bits(type, 2);
  }
  void storedBlock(bool last, const Bytes& data) {
    header(last, 0);
    alignToByte();
    bits(static_cast<uint32_t>(data.size()), 16);
    bits(static_cast<uint32_t>(~data.size()) & 0xFFFF, 16);
    for (uint8_t b : data) byte(b);
  }
  void fixedSymbol(unsigned symbol) {
    if (symbol < 144) code(0x30 + symbol, 8);
    else if (symbol < 256) code(0x190 + symbol - 144, 9);
    else if (symbol < 280) code(symbol - 256, 7);
    else code(0xC0 + symbol - 280, 8);
  }
  void fixedDistance(unsigned distanceCode) { code(distanceCode, 5); }

 private:
  void put(unsigned bit) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << (bitCount_ % 8));
    ++bitCount_;
  }
  Bytes bytes_;
  size_t bitCount_ = 0;
};

struct Code {
  uint32_t bits;
  unsigned length;
};

// The canonical codes of a set of code lengths.
inline std::vector<Code> canonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<Code> codes(lengths.size(), Code{0, 0});
  uint32_t next = 0;
  for (unsigned length = 1; length <= 15; ++length) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == length) codes[s] = Code{next++, length};
    }
    next <<= 1;
  }
  return codes;
}

inline void writeCode(BitWriter& w, const std::vector<Code>& codes, unsigned symbol) {
  w.code(codes[symbol].bits, codes[symbol].length);
}

// One item of the code-length sequence of a dynamic header: a symbol 0-18
// and, for 16-18, its extra bits.
struct LengthItem {
  unsigned symbol;
  uint32_t extra = 0;
};

inline constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block header with explicit code-length-code lengths and items.
inline void dynamicHeader(BitWriter& w, bool last, unsigned literalCount, unsigned distanceCount,
                          const std::vector<uint8_t>& codeLengthLengths,
                          const std::vector<LengthItem>& items) {
  w.header(last, 2);
  w.bits(literalCount - 257, 5);
  w.bits(distanceCount - 1, 5);
  w.bits(19 - 4, 4);
  for (uint8_t symbol : kCodeLengthOrder) w.bits(codeLengthLengths[symbol], 3);
  const std::vector<Code> codes = canonicalCodes(codeLengthLengths);
  for (const LengthItem& item : items) {
    writeCode(w, codes, item.symbol);
    if (item.symbol == 16) w.bits(item.extra, 2);
    if (item.symbol == 17) w.bits(item.extra, 3);
    if (item.symbol == 18) w.bits(item.extra, 7);
  }
}

// A dynamic block header that lists every length as it is (lengths 0-15
// all get 4-bit codes).
inline void dynamicHeader(BitWriter& w, bool last, const std::vector<uint8_t>& literalLengths,
                          const std::vector<uint8_t>& distanceLengths) {
  std::vector<uint8_t> codeLengthLengths(19, 4);
  codeLengthLengths[16] = codeLengthLengths[17] = codeLengthLengths[18] = 0;
  std::vector<LengthItem> items;
  for (uint8_t l : literalLengths) items.push_back({l});
  for (uint8_t l : distanceLengths) items.push_back({l});
  dynamicHeader(w, last, static_cast<unsigned>(literalLengths.size()),
                static_cast<unsigned>(distanceLengths.size()), codeLengthLengths, items);
}

}  // namespace qarvo::test
