// CRC-32, two ways that give the same register.
//
// The portable loop is slicing-by-8: eight 256-entry tables, where table k
// holds the effect of a byte followed by k zero bytes, so eight bytes cost
// eight look-ups and no dependency between them except the final XOR; the
// 0 to 7 bytes left over go through the plain one-table loop. One such
// loop waits on each look-up's result before the next pass can start, so a
// long buffer is cut into four lanes run side by side, each from its own
// register (the first from the caller's, the others from zero); the lanes'
// registers are then joined by shifting each over the length of the lanes
// after it, a multiplication by x^(8 * length) modulo the polynomial.
//
// On x86 processors with carry-less multiplication the bulk of a long buffer
// is folded instead: four 128-bit accumulators each stand for a stretch of
// the message, and moving one forward by 512 bits is a multiplication of its
// two 64-bit halves by x^(512+32) and x^(512-32) modulo the polynomial (the
// 32 accounts for where the carry-less product lands in bit-reflected form).
// The accumulators are congruent to the data they absorbed, so the table
// loop run over their 64 bytes from a zero register yields the register the
// folded data would have left; the tail then continues in the table loop.
// The fold constants are derived below at compile time from the polynomial.
#include "zip/crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QARVO_CRC32_FOLDING 1
#endif

#include "codec/bytes.h"

namespace qarvo {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables makeTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kPolynomial : 0);
    tables[0][i] = crc;
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

// Built at the first call rather than kept in the program's data: eight
// kilobytes less in every program that carries the CRC, the self-extractor
// among them, for a few microseconds once.
const CrcTables& crcTables() {
  static const CrcTables tables = makeTables();
  return tables;
}

uint32_t updateBytewise(const CrcTables& t, const uint8_t* p, size_t length, uint32_t crc) {
  while (length--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

inline uint32_t updateEight(const CrcTables& t, const uint8_t* p, uint32_t crc) {
  uint64_t v = load64(p) ^ crc;
  return t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^ t[4][(v >> 24) & 0xFF] ^
         t[3][(v >> 32) & 0xFF] ^ t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56];
}

// Product of two remainders modulo the polynomial, both bit-reflected (x^0
// in bit 31), as the register holds them.
constexpr uint32_t multiplyModulo(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b >> 1) ^ ((b & 1) ? kPolynomial : 0);
  }
  return product;
}

// kZeroBytePowers[k] = x^(8 * 2^k) modulo the polynomial.
constexpr std::array<uint32_t, 64> makeZeroBytePowers() {
  std::array<uint32_t, 64> powers{};
  powers[0] = 0x00800000u;  // x^8, reflected
  for (size_t k = 1; k < powers.size(); ++k) powers[k] = multiplyModulo(powers[k - 1], powers[k - 1]);
  return powers;
}

constexpr std::array<uint32_t, 64> kZeroBytePowers = makeZeroBytePowers();

// The register after length zero bytes more.
uint32_t shiftOverZeros(uint32_t crc, uint64_t length) {
  for (size_t k = 0; length != 0; ++k, length >>= 1)
    if (length & 1) crc = multiplyModulo(crc, kZeroBytePowers[k]);
  return crc;
}

constexpr size_t kLanes = 4;
// Below this the joining costs more than the lanes gain.
constexpr size_t kLaneThreshold = 4096;

// Runs length / 4 bytes (rounded down to whole passes) in each of four
// lanes and returns the joined register; *done tells how many bytes that was.
uint32_t updateInLanes(const CrcTables& t, const uint8_t* p, size_t length, uint32_t crc, size_t* done) {
  const size_t lane = length / kLanes / 8 * 8;
  uint32_t c0 = crc, c1 = 0, c2 = 0, c3 = 0;
  for (size_t at = 0; at < lane; at += 8) {
    c0 = updateEight(t, p + at, c0);
    c1 = updateEight(t, p + lane + at, c1);
    c2 = updateEight(t, p + 2 * lane + at, c2);
    c3 = updateEight(t, p + 3 * lane + at, c3);
  }
  *done = kLanes * lane;
  for (uint32_t next : {c1, c2, c3}) c0 = shiftOverZeros(c0, lane) ^ next;
  return c0;
}

#ifdef QARVO_CRC32_FOLDING

// x^degree modulo the polynomial, bit-reflected and shifted left by one: the
// form in which a 64-bit half of a reflected accumulator is multiplied.
constexpr uint64_t foldConstant(unsigned degree) {
  uint32_t remainder = 0x80000000u;  // x^0, reflected
  for (unsigned i = 0; i < degree; ++i) remainder = (remainder >> 1) ^ ((remainder & 1) ? kPolynomial : 0);
  return uint64_t{remainder} << 1;
}

constexpr uint64_t kFoldLow = foldConstant(512 + 32);
constexpr uint64_t kFoldHigh = foldConstant(512 - 32);

// Below this length the table loop is as quick as setting up the fold.
constexpr size_t kFoldThreshold = 256;

__attribute__((target("pclmul,sse2"))) inline __m128i foldForward(__m128i accumulator, __m128i constants,
                                                                   const uint8_t* next) {
  __m128i low = _mm_clmulepi64_si128(accumulator, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(accumulator, constants, 0x11);
  __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
  return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// length >= kFoldThreshold.
__attribute__((target("pclmul,sse2"))) uint32_t updateFolded(const uint8_t* p, size_t length, uint32_t crc) {
  const __m128i constants = _mm_set_epi64x(static_cast<long long>(kFoldHigh), static_cast<long long>(kFoldLow));
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  p += 64;
  length -= 64;
  while (length >= 64) {
    x0 = foldForward(x0, constants, p);
    x1 = foldForward(x1, constants, p + 16);
    x2 = foldForward(x2, constants, p + 32);
    x3 = foldForward(x3, constants, p + 48);
    p += 64;
    length -= 64;
  }
  alignas(16) uint8_t folded[64];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x0);
  _mm_store_si128(reinterpret_cast<__m128i*>(folded + 16), x1);
  _mm_store_si128(reinterpret_cast<__m128i*>(folded + 32), x2);
  _mm_store_si128(reinterpret_cast<__m128i*>(folded + 48), x3);
  crc = crc32UpdatePortable(folded, sizeof folded, 0);
  return crc32UpdatePortable(p, length, crc);
}

bool processorCanFold() {
  static const bool canFold = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  }();
  return canFold;
}

#endif

}  // namespace

uint32_t crc32UpdatePortable(const void* bytes, size_t length, uint32_t crc) {
  const CrcTables& t = crcTables();
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (length >= kLaneThreshold) {
    size_t done;
    crc = updateInLanes(t, p, length, crc, &done);
    p += done;
    length -= done;
  }
  for (; length >= 8; p += 8, length -= 8) crc = updateEight(t, p, crc);
  return updateBytewise(t, p, length, crc);
}

uint32_t crc32Update(const void* bytes, size_t length, uint32_t crc) {
#ifdef QARVO_CRC32_FOLDING
  if (length >= kFoldThreshold && processorCanFold())
    return updateFolded(static_cast<const uint8_t*>(bytes), length, crc);
#endif
  return crc32UpdatePortable(bytes, length, crc);
}

}  // namespace qarvo
