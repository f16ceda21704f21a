// Explode for method 6.
//
// Trees. A tree is stored as run-length pairs of (count, bit length); the
// codes follow from the lengths alone: with the symbols sorted by length
// and then by value, the last (longest) gets code 0, and each earlier one
// the code of the one after it plus 2^(16 - that one's length), kept in 16
// bits; the code is sent from its most significant bit. Lengths reach 16
// bits, so each tree is decoded through one table indexed by as many next
// bits as its longest code has: every code, however long, costs one
// lookup, and no code set can index outside the table. Symbols are entered
// from the highest to the lowest, so where damaged lengths make codes
// overlap the lower symbol wins; a pattern no code starts with ends
// decoding.
//
// The data ends where its bits end: an item that needs a bit beyond them
// is not stored, and decoding stops there.
//
// Output goes to a window of 8192 bytes of history (zeros at the start, so
// a distance reaching before the first byte copies zeros), a run of new
// output, and room for the longest match.
#include "codec/explode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/lsb_bit_reader.h"

namespace qarvo {
namespace {

constexpr unsigned kLongestCode = 16;
constexpr size_t kHistory = 8192;
constexpr size_t kRun = 65536;
constexpr unsigned kLongestMatch = 3 + 63 + 255;
constexpr size_t kWindowSize = kHistory + kRun + kLongestMatch + 8;
constexpr size_t kInputSize = 32768;
constexpr unsigned kLongLengthSymbol = 63;

// One tree's decoding table: entry = symbol | bit count << 8; 0 = no code.
struct Tree {
  uint16_t table[1u << kLongestCode];
  unsigned indexBits = 0;
};

struct Workspace {
  Tree literals, lengths, distances;
  uint8_t input[kInputSize];
  uint8_t window[kWindowSize];
};

// Reads the stored lengths of an n-symbol tree; false when they are bad.
bool readLengths(ByteSource& source, unsigned n, uint8_t* lengths) {
  uint8_t countByte;
  if (source.read(&countByte, 1) != 1 || countByte >= n) return false;
  uint8_t description[256];
  size_t got = 0;
  while (got < countByte + 1u) {
    const size_t more = source.read(description + got, countByte + 1u - got);
    if (more == 0) return false;
    got += more;
  }
  unsigned filled = 0;
  for (size_t i = 0; i < got && filled < n; ++i) {
    const unsigned count = (description[i] >> 4) + 1u;
    if (filled + count > n) return false;
    std::fill_n(lengths + filled, count, static_cast<uint8_t>((description[i] & 15) + 1));
    filled += count;
  }
  return filled == n;
}

uint32_t reverse16(uint32_t code) {
  uint32_t reversed = 0;
  for (unsigned i = 0; i < 16; ++i) reversed |= ((code >> i) & 1) << (15 - i);
  return reversed;
}

void buildTree(const uint8_t* lengths, unsigned n, Tree& tree) {
  unsigned order[256];
  for (unsigned s = 0; s < n; ++s) order[s] = s;
  std::stable_sort(order, order + n, [lengths](unsigned a, unsigned b) { return lengths[a] < lengths[b]; });
  uint16_t codes[256];
  uint32_t code = 0;
  for (unsigned i = n; i-- > 0;) {
    if (i + 1 < n) code = (code + (1u << (kLongestCode - lengths[order[i + 1]]))) & 0xFFFF;
    codes[order[i]] = static_cast<uint16_t>(reverse16(code));
  }
  tree.indexBits = *std::max_element(lengths, lengths + n);
  const uint32_t size = 1u << tree.indexBits;
  std::fill_n(tree.table, size, 0);
  for (unsigned s = n; s-- > 0;) {
    for (uint32_t index = codes[s]; index < size; index += 1u << lengths[s])
      tree.table[index] = static_cast<uint16_t>(s | lengths[s] << 8);
  }
}

// Reads and builds an n-symbol tree; false when its description is bad.
bool readTree(ByteSource& source, unsigned n, Tree& tree) {
  uint8_t lengths[256];
  if (!readLengths(source, n, lengths)) return false;
  buildTree(lengths, n, tree);
  return true;
}

class Exploder {
 public:
  Exploder(ByteSource& source, ByteSink& sink, uint16_t flags, uint64_t limit, Workspace& work)
      : reader_(source, work.input, kInputSize),
        sink_(sink),
        work_(work),
        limit_(limit),
        literalTree_(flags & kExplodeLiteralTree),
        lowDistanceBits_(flags & kExplodeLargeDictionary ? 7 : 6),
        shortestMatch_(literalTree_ ? 3 : 2) {
    std::memset(work_.window, 0, kHistory);
  }

  int run() {
    const bool completed = decode();
    if (!completed) return kExplodeSinkFailed;
    const size_t pending = std::min<uint64_t>(position_ - kHistory, unwritten());
    if (pending > 0 && !sink_.write(work_.window + kHistory, pending)) return kExplodeSinkFailed;
    return kExplodeOk;
  }

 private:
  uint64_t unwritten() const { return limit_ > produced_ ? limit_ - produced_ : 0; }

  bool decodeSymbol(const Tree& tree, uint32_t* symbol) {
    const uint16_t entry = tree.table[reader_.peek(tree.indexBits)];
    *symbol = entry & 0xFF;
    return entry != 0 && reader_.drop(entry >> 8);
  }

  // One literal or match; false at the end of the data.
  bool decodeItem() {
    // The longest item: flag, 7 low bits, two 16-bit codes and 8 extra bits.
    reader_.fill(48);
    uint32_t flag;
    if (!reader_.take(1, &flag)) return false;
    if (flag) {
      uint32_t byte;
      if (literalTree_ ? !decodeSymbol(work_.literals, &byte) : !reader_.take(8, &byte)) return false;
      work_.window[position_++] = static_cast<uint8_t>(byte);
      return true;
    }
    uint32_t low, high, code, extra = 0;
    if (!reader_.take(lowDistanceBits_, &low) || !decodeSymbol(work_.distances, &high) ||
        !decodeSymbol(work_.lengths, &code))
      return false;
    if (code == kLongLengthSymbol && !reader_.take(8, &extra)) return false;
    copyMatch(shortestMatch_ + code + extra, (high << lowDistanceBits_) + low + 1);
    return true;
  }

  void copyMatch(uint32_t length, uint32_t distance) {
    uint8_t* out = work_.window + position_;
    const uint8_t* from = out - distance;
    if (distance >= 8) {
      for (uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
    } else {
      for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
    }
    position_ += length;
  }

  // Decodes until the data or the member ends; false when the sink failed.
  bool decode() {
    while (position_ - kHistory < unwritten() && decodeItem()) {
      if (position_ < kHistory + kRun) continue;
      const size_t count = std::min<uint64_t>(kRun, unwritten());
      if (!sink_.write(work_.window + kHistory, count)) return false;
      produced_ += kRun;
      std::memmove(work_.window, work_.window + kRun, position_ - kRun);
      position_ -= kRun;
    }
    return true;
  }

  LsbBitReader reader_;
  ByteSink& sink_;
  Workspace& work_;
  const uint64_t limit_;
  const bool literalTree_;
  const unsigned lowDistanceBits_;
  const unsigned shortestMatch_;
  uint64_t produced_ = 0;
  size_t position_ = kHistory;
};

}  // namespace

int explode(ByteSource& source, ByteSink& sink, uint16_t flags, uint64_t outputLimit) {
  auto work = std::make_unique_for_overwrite<Workspace>();
  if ((flags & kExplodeLiteralTree) && !readTree(source, 256, work->literals)) return kExplodeBadLiteralTable;
  if (!readTree(source, 64, work->lengths) || !readTree(source, 64, work->distances)) return kExplodeBadTable;
  Exploder exploder(source, sink, flags, outputLimit, *work);
  return exploder.run();
}

}  // namespace qarvo
