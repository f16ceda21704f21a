// Deflate compressor internals shared by the match finder (deflate_match.cpp)
// and the block writer (deflate_blocks.cpp). A Deflater's DeflateState holds
// everything of the stream in progress and a work area out of which every
// buffer is carved; each function of the engine is handed the state.
//
// Work area layout (offsets fixed, because the output buffer's size decides
// when compressed bytes are handed on, and the lazy parser's far limit reads
// that figure):
//   token buffer 24576 + 100 bytes | tree scratch 3 x 578 x 16 bits |
//   distance frequencies 32 x 16 bits | literal/length frequencies 288 x 16 bits |
//   hash area 65536 bytes | strategy part | output buffer | 8 spare bytes
// The fast strategy keeps 8192 buckets of two 32-bit slots in the hash area
// and its 65796-byte window right behind it (its output buffer's size shows
// nowhere); the lazy strategy uses the hash area for 16384 32-bit heads,
// followed by the chain array and its 114948-byte window.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "codec/bytes.h"
#include "codec/deflate.h"

namespace qarvo::deflate_detail {

constexpr uint32_t kWorkAreaSize = 524288;
constexpr uint32_t kTokenBufferBytes = 24576;
constexpr uint32_t kTokenMarginBytes = 100;
constexpr uint32_t kTreeNodes = 578;
constexpr uint32_t kLitLenSymbols = 288;
constexpr uint32_t kDistanceSymbols = 32;
constexpr uint32_t kHashAreaBytes = 65536;
constexpr uint32_t kOutputSpare = 8;

constexpr uint32_t kFastBuckets = 8192;
constexpr uint32_t kFastWindowBytes = 65796;
constexpr uint32_t kFastKeptHistory = 25600;

constexpr uint32_t kLazyHeads = 16384;
constexpr uint32_t kLazyWindowBytes = 114948;
constexpr uint32_t kLazySlidePoint = 114689;
constexpr uint16_t kNoLink = 65535;

constexpr uint32_t kEndOfBlock = 256;
constexpr uint32_t kLongLengthSymbol = 285;

// RFC 1951 length code (0-27) of a match length minus 3, for 0-254; the
// 0xFF form is symbol 285 and never looked up here.
inline constexpr std::array<uint8_t, 256> kLengthCode = [] {
  constexpr uint8_t kBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
  std::array<uint8_t, 256> table{};
  uint32_t code = 0;
  for (uint32_t lengthByte = 0; lengthByte < 256; ++lengthByte) {
    while (code + 1 < 28 && kBase[code + 1] <= lengthByte) ++code;
    table[lengthByte] = static_cast<uint8_t>(code);
  }
  return table;
}();

// Distance code of distance - 1; codes 30 and 31 cover the 64 KiB window.
inline uint32_t distanceCode(uint32_t distanceMinusOne) {
  if (distanceMinusOne < 4) return distanceMinusOne;
  const uint32_t top = 31 - static_cast<uint32_t>(__builtin_clz(distanceMinusOne));
  return 2 * top + ((distanceMinusOne >> (top - 1)) & 1);
}

struct DeflateState {
  // Inputs of the current encode call.
  ByteSource* source = nullptr;
  ByteSink* sink = nullptr;
  DeflateProgress progress = nullptr;
  void* progressContext = nullptr;
  uint64_t inputSize = 0;

  // Method limits.
  bool method8 = true;
  uint32_t longestMatch = 258;
  uint32_t longestDistance = 32768;

  // Token buffer: groups of 16 tokens, each behind a 16-bit flag word whose
  // bit 15 marks the group's first token as a match. flagPosition is the
  // reserved word of the open group; flags collects its bits from the right.
  uint8_t* tokens = nullptr;
  uint8_t* tokenPosition = nullptr;
  uint8_t* flagPosition = nullptr;
  uint32_t flags = 0;
  uint32_t groupCount = 0;
  uint32_t tokenLimit = kTokenBufferBytes;

  // Block statistics, cleared by flushBlock.
  uint16_t* literalFrequencies = nullptr;
  uint16_t* distanceFrequencies = nullptr;
  uint32_t literalCount = 0;
  uint32_t matchedBytes = 0;

  // Input window and its fill.
  uint8_t* window = nullptr;
  uint32_t dataEnd = 0;     // bytes of valid data in the window
  uint64_t bytesRead = 0;   // over the whole stream
  bool inputEnded = false;

  // Lazy strategy: hash heads (window positions, kNoHead when empty) and
  // one 16-bit backward link per window position (kNoLink when none).
  int32_t* heads = nullptr;
  uint16_t* chain = nullptr;

  // Bit writer. Finished 32-bit words are stored at outputPosition (which
  // may be unaligned after a stored block); bitBuffer holds the bits not yet
  // stored, bitCount of them, least significant first. When outputPosition
  // reaches outputEnd the finished bytes are handed to the sink and writing
  // restarts at outputStart.
  uint8_t* outputStart = nullptr;
  uint8_t* outputEnd = nullptr;
  uint8_t* outputPosition = nullptr;
  uint64_t bitBuffer = 0;
  uint32_t bitCount = 0;
  uint64_t compressedTotal = 0;   // bytes handed to the sink
  bool sinkFailed = false;        // the sink refused bytes: stop at once

  // Left uninitialised: the engine reads no byte of it that it has not
  // written in the same stream.
  alignas(8) uint8_t work[kWorkAreaSize];
};

constexpr int32_t kNoHead = -0x40000000;

// Block writer (deflate_blocks.cpp).
void startBitWriter(DeflateState& state, uint8_t* start, uint8_t* end);
// Codes the buffered tokens as one block. blockEnd is the window position
// just behind the block's last input byte; a stored block copies its bytes
// from the window before it.
void flushBlock(DeflateState& state, bool final, uint32_t blockEnd);
void finishBitWriter(DeflateState& state);

// Fills lengths (at most maxBits) and bit-reversed canonical codes for the
// first `symbols` frequencies; symbols with frequency 0 get length 0.
void buildTree(uint32_t symbols, uint32_t maxBits, const uint16_t* frequencies, uint8_t* lengths,
               uint16_t* codes);

// Token buffer and input probe (deflate_match.cpp).
void startTokenBuffer(DeflateState& state);
// True when the sample of the window's first bytes weighs as text.
bool looksLikeText(const uint8_t* data, uint32_t count);

}  // namespace qarvo::deflate_detail
