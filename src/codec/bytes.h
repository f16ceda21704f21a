// Little-endian loads and stores of 16, 32 and 64 bits at any address: the
// byte order of ZIP records, of deflate's bit stream and of the CRC-32's
// eight-byte steps. Every reader and writer of such values uses these, so
// the program gives the same bytes on a big-endian machine as on a
// little-endian one. The copy through memcpy is one unaligned load or store
// once optimised; a big-endian build adds one byte swap.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qarvo {

namespace bytes_detail {

constexpr bool kSwap = std::endian::native == std::endian::big;
static_assert(std::endian::native == std::endian::little || kSwap, "mixed-endian machines are not supported");

inline uint16_t swapOnBigEndian(uint16_t v) { return kSwap ? __builtin_bswap16(v) : v; }
inline uint32_t swapOnBigEndian(uint32_t v) { return kSwap ? __builtin_bswap32(v) : v; }
inline uint64_t swapOnBigEndian(uint64_t v) { return kSwap ? __builtin_bswap64(v) : v; }

template <typename T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return swapOnBigEndian(v);
}

template <typename T>
inline void store(uint8_t* p, T v) {
  v = swapOnBigEndian(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace bytes_detail

inline uint16_t load16(const uint8_t* p) { return bytes_detail::load<uint16_t>(p); }
inline uint32_t load32(const uint8_t* p) { return bytes_detail::load<uint32_t>(p); }
inline uint64_t load64(const uint8_t* p) { return bytes_detail::load<uint64_t>(p); }
inline void store16(uint8_t* p, uint16_t v) { bytes_detail::store(p, v); }
inline void store32(uint8_t* p, uint32_t v) { bytes_detail::store(p, v); }
inline void store64(uint8_t* p, uint64_t v) { bytes_detail::store(p, v); }

// Length of the common run of a and b from index `from`, at most `limit`;
// the match finders of deflate and DCL implode extend matches with it,
// eight bytes at a time.
inline uint32_t extendMatch(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
  uint32_t i = from;
  while (i + 8 <= limit) {
    const uint64_t difference = load64(a + i) ^ load64(b + i);
    if (difference != 0) return i + static_cast<uint32_t>(std::countr_zero(difference)) / 8;
    i += 8;
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

}  // namespace qarvo
