// Explode: the decoder of ZIP method 6 (imploded), a sliding dictionary of
// 4096 or 8192 bytes with Shannon-Fano trees for literals (optional),
// match lengths and distances, whose code lengths are stored, themselves
// compressed, at the start of the member's data.
#pragma once

#include <cstdint>

#include "codec/byte_io.h"

namespace qarvo {

inline constexpr int kExplodeOk = 0;
inline constexpr int kExplodeBadTable = 14;         // the length or distance tree is bad
inline constexpr int kExplodeBadLiteralTable = 15;  // the literal tree is bad
inline constexpr int kExplodeSinkFailed = -1;

// General purpose flag bits that shape the stream.
inline constexpr uint16_t kExplodeLargeDictionary = 2;
inline constexpr uint16_t kExplodeLiteralTree = 4;

// Decodes one member until its data ends or it has produced `outputLimit`
// bytes (the member's size; the sink keeps no more). A data error is not
// reported: it shows as output that is short or fails its CRC.
int explode(ByteSource& source, ByteSink& sink, uint16_t flags, uint64_t outputLimit);

}  // namespace qarvo
