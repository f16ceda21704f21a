// Test encoders for the two old methods no installable tool writes any
// more: shrinking (method 1) and imploding (method 6). They exist only so
// that the decoders can be checked against streams made without them; the
// peers' own tests (unzip -t, 7zz t) vouch for what they produce.
//
// Both keep to the plainest choices: greedy matching, Huffman code lengths
// as the imploded trees, and for shrinking a partial clear only when the
// table is full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>


namespace qarvo::test {

class LsbBitWriter {
 public:
  void put(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (bit_ == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  std::vector<uint8_t> bytes;

 private:
  unsigned bit_ = 0;
};

// ---- Shrinking --------------------------------------------------------------

// A partial clear comes only when the table is full, so no freed code is
// left over from an earlier clear. The code after a clear still defines a
// new code on the one sent before it; when that one was freed, the new code
// is left unused.
inline std::vector<uint8_t> shrinkForTest(const std::vector<uint8_t>& data) {
  LsbBitWriter out;
  if (data.empty()) return out.bytes;
  std::vector<uint16_t> prefix(8192, 0);
  std::vector<uint8_t> suffix(8192, 0);
  std::vector<bool> inUse(8192, false);
  std::unordered_map<uint32_t, uint16_t> codeOf;
  unsigned codeSize = 9, freeSearch = 257;
  auto emit = [&](uint32_t code) {
    while (code >= (1u << codeSize)) {
      out.put(256, codeSize);
      out.put(1, codeSize);
      ++codeSize;
    }
    out.put(code, codeSize);
  };
  auto partialClear = [&] {
    out.put(256, codeSize);
    out.put(2, codeSize);
    for (unsigned c = 257; c < 8192; ++c) inUse[c] = false;
    for (unsigned c = 257; c < 8192; ++c)
      if (prefix[c] >= 257) inUse[prefix[c]] = true;
    codeOf.clear();
    for (unsigned c = 257; c < 8192; ++c)
      if (inUse[c]) codeOf[prefix[c] << 8 | suffix[c]] = static_cast<uint16_t>(c);
    freeSearch = 257;
  };
  uint32_t w = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    const uint32_t key = w << 8 | data[i];
    if (auto found = codeOf.find(key); found != codeOf.end()) {
      w = found->second;
      continue;
    }
    emit(w);
    while (freeSearch < 8192 && inUse[freeSearch]) ++freeSearch;
    if (freeSearch == 8192) {
      partialClear();
      while (inUse[freeSearch]) ++freeSearch;
    }
    inUse[freeSearch] = true;
    prefix[freeSearch] = static_cast<uint16_t>(w);
    suffix[freeSearch] = data[i];
    if (w < 256 || inUse[w]) codeOf[key] = static_cast<uint16_t>(freeSearch);
    ++freeSearch;
    w = data[i];
  }
  emit(w);
  return out.bytes;
}

// ---- Imploding --------------------------------------------------------------

// Huffman code lengths of at most 16 bits for every symbol (each counts as
// seen at least once, so every symbol has a code and the code is complete).
inline std::vector<uint8_t> codeLengths(std::vector<uint32_t> counts) {
  for (;;) {
    const size_t n = counts.size();
    std::vector<uint32_t> parent(2 * n, 0);
    using Node = std::pair<uint64_t, uint32_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (uint32_t s = 0; s < n; ++s) queue.push({counts[s] + 1ull, s});
    uint32_t next = static_cast<uint32_t>(n);
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    std::vector<uint8_t> lengths(n);
    bool fits = true;
    for (uint32_t s = 0; s < n; ++s) {
      unsigned depth = 0;
      for (uint32_t node = s; node != next - 1; node = parent[node]) ++depth;
      lengths[s] = static_cast<uint8_t>(depth);
      fits = fits && depth <= 16;
    }
    if (fits) return lengths;
    for (auto& c : counts) c /= 2;
  }
}

// The codes the decoder derives from the lengths, bit-reversed for sending.
inline std::vector<uint32_t> shannonFanoCodes(const std::vector<uint8_t>& lengths) {
  const size_t n = lengths.size();
  std::vector<uint32_t> order(n);
  for (uint32_t s = 0; s < n; ++s) order[s] = s;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
  std::vector<uint32_t> codes(n);
  uint32_t code = 0;
  for (size_t i = n; i-- > 0;) {
    if (i + 1 < n) code += 1u << (16 - lengths[order[i + 1]]);
    uint32_t reversed = 0;
    for (unsigned b = 0; b < 16; ++b) reversed |= ((code >> b) & 1) << (15 - b);
    codes[order[i]] = reversed;
  }
  return codes;
}

inline void putTree(std::vector<uint8_t>& out, const std::vector<uint8_t>& lengths) {
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
    runs.push_back(static_cast<uint8_t>((run - 1) << 4 | (lengths[i] - 1)));
    i += run;
  }
  out.push_back(static_cast<uint8_t>(runs.size() - 1));
  out.insert(out.end(), runs.begin(), runs.end());
}

// The general purpose flag bits of the result: 2 for the large dictionary,
// 4 for the literal tree.
inline std::vector<uint8_t> implodeForTest(const std::vector<uint8_t>& data, bool largeDictionary, bool literalTree) {
  const uint32_t shortest = literalTree ? 3 : 2, longest = shortest + 63 + 255;
  const uint32_t window = largeDictionary ? 8192 : 4096, lowBits = largeDictionary ? 7 : 6;
  struct Token {
    uint32_t length, distance;  // length 0: a literal, distance is the byte
  };
  std::vector<Token> tokens;
  std::unordered_map<uint32_t, std::vector<uint32_t>> seen;  // three-byte prefixes
  auto key = [&](size_t p) { return uint32_t{data[p]} | data[p + 1] << 8 | data[p + 2] << 16; };
  for (size_t p = 0; p < data.size();) {
    uint32_t bestLength = 0, bestDistance = 0;
    if (p + 3 <= data.size()) {
      auto& chain = seen[key(p)];
      for (size_t i = chain.size(); i-- > 0 && chain.size() - i <= 32;) {
        const size_t from = chain[i];
        if (p - from > window) break;
        uint32_t length = 0;
        while (length < longest && p + length < data.size() && data[from + length] == data[p + length]) ++length;
        if (length > bestLength) bestLength = length, bestDistance = static_cast<uint32_t>(p - from);
      }
    }
    const uint32_t step = bestLength >= shortest ? bestLength : 1;
    tokens.push_back(step > 1 ? Token{bestLength, bestDistance} : Token{0, data[p]});
    for (uint32_t i = 0; i < step; ++i, ++p)
      if (p + 3 <= data.size()) seen[key(p)].push_back(static_cast<uint32_t>(p));
  }
  std::vector<uint32_t> literalCounts(256), lengthCounts(64), distanceCounts(64);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++literalCounts[t.distance];
    } else {
      ++lengthCounts[std::min(t.length - shortest, 63u)];
      ++distanceCounts[(t.distance - 1) >> lowBits];
    }
  }
  const auto literalLengths = codeLengths(literalCounts), lengthLengths = codeLengths(lengthCounts),
             distanceLengths = codeLengths(distanceCounts);
  const auto literalCodes = shannonFanoCodes(literalLengths), lengthCodes = shannonFanoCodes(lengthLengths),
             distanceCodes = shannonFanoCodes(distanceLengths);
  std::vector<uint8_t> out;
  if (literalTree) putTree(out, literalLengths);
  putTree(out, lengthLengths);
  putTree(out, distanceLengths);
  LsbBitWriter bits;
  for (const Token& t : tokens) {
    if (t.length == 0) {
      bits.put(1, 1);
      if (literalTree)
        bits.put(literalCodes[t.distance], literalLengths[t.distance]);
      else
        bits.put(t.distance, 8);
      continue;
    }
    const uint32_t high = (t.distance - 1) >> lowBits, symbol = std::min(t.length - shortest, 63u);
    bits.put(0, 1);
    bits.put((t.distance - 1) & ((1u << lowBits) - 1), lowBits);
    bits.put(distanceCodes[high], distanceLengths[high]);
    bits.put(lengthCodes[symbol], lengthLengths[symbol]);
    if (symbol == 63) bits.put(t.length - shortest - 63, 8);
  }
  out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
  return out;
}

}  // namespace qarvo::test
