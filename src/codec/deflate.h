// Deflate compressor: turns one input stream into a raw deflate stream
// (RFC 1951) for ZIP method 8, or, as its second mode, for method 9
// (enhanced deflate: 64 KiB window, lengths up to 65534 through symbol 285
// with 16 extra bits, distance codes 30 and 31).
//
// The engine sees nothing but a byte source and a byte sink. It keeps its
// state in static storage, handles one stream at a time and works inside a
// 524288-byte work area handed to it by the caller.
#pragma once

#include <cstdint>

#include "codec/byte_io.h"

namespace qarvo {

constexpr uint32_t kDeflateWorkAreaSize = 524288;

// Called with the percentage of the input read so far (at most 99) each
// time the window slides, so the caller can show progress.
using DeflateProgress = void (*)(void* context, unsigned percent);

// Binds the compressor to its input, its output and the caller's work area
// (kDeflateWorkAreaSize bytes, kept by the caller until deflate returns).
// inputSize is the expected input length, used for progress and the ratio.
void deflateSetup(ByteSource& source, ByteSink& sink, uint8_t* workArea, uint64_t inputSize,
                  DeflateProgress progress = nullptr, void* progressContext = nullptr);

// Compresses the whole input at level 1 to 9 (out-of-range levels are
// clamped); method8 false selects enhanced deflate. Returns the space saved
// in tenths of a percent (0 to 1000) of the compressed size over inputSize.
int deflate(int level, bool method8);

// Bytes written to the sink by the last deflate call.
uint64_t deflatedSize();

}  // namespace qarvo
