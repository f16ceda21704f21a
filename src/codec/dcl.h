// DCL imploding (ZIP method 10): a two-byte header (literal mode and
// dictionary bits) and then a least-significant-bit-first stream of
// literals and length/distance pairs coded with the fixed tables of
// dcl_tables.h, ended by the length 519.
//
// dclImplode compresses a whole input; dclExplode decodes one stream. Both
// see nothing but a byte source and a byte sink and keep their state in a
// buffer of their own for the length of the call.
#pragma once

#include <cstdint>

#include "codec/byte_io.h"

namespace qarvo {

inline constexpr int kDclOk = 0;
inline constexpr int kDclBadDictionary = 1;  // dictionary bits not 4 to 6 (size not 1024, 2048, 4096)
inline constexpr int kDclBadMode = 2;        // literal mode neither binary nor text
inline constexpr int kDclTooShort = 3;       // fewer than 5 bytes of compressed data
inline constexpr int kDclDataError = 4;      // the data ends inside an item, or an unknown code
inline constexpr int kDclSinkFailed = -1;    // the sink answered false and has said why

// The literal modes as the add command names them.
inline constexpr int kDclBinary = 1;
inline constexpr int kDclAscii = 2;

using DclProgress = void (*)(void* context, unsigned percent);

struct DclSettings {
  int mode = kDclAscii;          // kDclBinary or kDclAscii; 0 counts as ASCII
  unsigned dictionarySize = 4096;  // 1024, 2048 or 4096
  uint64_t inputSize = 0;        // the expected input length, for progress only
  DclProgress progress = nullptr;  // called before each read of the input
  void* progressContext = nullptr;
};

// Compresses the whole input; a bad mode or dictionary size is refused
// before anything is written.
int dclImplode(ByteSource& source, ByteSink& sink, const DclSettings& settings);

// Decodes one stream up to its end marker, or until it has produced more
// than `outputLimit` bytes (the member's size: the sink keeps no more, so a
// stream that never ends costs no more than one that is as long as it says).
int dclExplode(ByteSource& source, ByteSink& sink, uint64_t outputLimit);

}  // namespace qarvo
