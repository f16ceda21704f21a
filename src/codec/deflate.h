// Deflate compressor: turns one input stream into a raw deflate stream
// (RFC 1951) for ZIP method 8, or, as its second mode, for method 9
// (enhanced deflate: 64 KiB window, lengths up to 65534 through symbol 285
// with 16 extra bits, distance codes 30 and 31).
//
// The engine sees nothing but a byte source and a byte sink. A Deflater
// owns its state and a work area of half a megabyte; a caller that
// compresses many streams keeps one and calls encode() for each. The output
// depends on nothing but the input bytes and the settings, never on an
// earlier stream.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/byte_io.h"

namespace qarvo {

namespace deflate_detail {
struct DeflateState;
}

// Called with the percentage of the input read so far (at most 99) each
// time the window slides, so the caller can show progress.
using DeflateProgress = void (*)(void* context, unsigned percent);

struct DeflateSettings {
  int level = 0;             // 1 to 9; levels out of range are clamped
  bool method8 = true;       // false selects enhanced deflate (method 9)
  uint64_t inputSize = 0;    // the expected input length, for progress and the ratio
  DeflateProgress progress = nullptr;
  void* progressContext = nullptr;
};

class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses the whole input. Returns the space saved in tenths of a
  // percent (0 to 1000) of the compressed size over settings.inputSize.
  int encode(ByteSource& source, ByteSink& sink, const DeflateSettings& settings);

 private:
  std::unique_ptr<deflate_detail::DeflateState> state_;
};

}  // namespace qarvo
