// Unshrink: the decoder of ZIP method 1 (shrunk), a dynamic LZW code of 9 to
// 13 bits whose size grows only when the stream asks for it, with partial
// clearing (the stream asks for every code that is no prefix of another to
// be freed).
#pragma once

#include <cstdint>

#include "codec/byte_io.h"

namespace qarvo {

inline constexpr int kUnshrinkOk = 0;
// A control code other than 256 1 or 256 2, a control code cut off by the
// end of the data, or a new code asked for when all 8192 are in use.
inline constexpr int kUnshrinkFailed = 1;
inline constexpr int kUnshrinkSinkFailed = -1;

// Decodes one member until its data ends or it has produced `outputLimit`
// bytes (the member's size; the sink keeps no more).
int unshrink(ByteSource& source, ByteSink& sink, uint64_t outputLimit);

}  // namespace qarvo
