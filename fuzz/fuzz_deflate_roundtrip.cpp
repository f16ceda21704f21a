// Fuzz target for the deflate compressor: the input is compressed at every
// level, 1 to 9, for method 8 and for method 9, and each stream must
// inflate to the input again through our inflater; method 8 streams must
// also inflate to it through zlib, a decoder written by others. The
// compressor promises the same stream however its source splits the input,
// so each stream is made a second time from a source that hands out one
// byte per read, and the two must be equal. The progress calls must count
// up and stay below 100, and the ratio it reports must be a ratio.
#include <cstddef>
#include <cstdint>

#include "codec/deflate.h"
#include "codec/inflate.h"
#include "support/test_bytes.h"
#include "support/zlib_inflate.h"

namespace {

using qarvo::test::Bytes;
using qarvo::test::MemorySink;
using qarvo::test::MemorySource;

void checkProgress(void* context, unsigned percent) {
  unsigned& last = *static_cast<unsigned*>(context);
  if (percent > 99 || percent < last) __builtin_trap();
  last = percent;
}

// The one place that drives the compressor.
Bytes compress(const Bytes& input, int level, bool method8, size_t piece) {
  static qarvo::Deflater deflater;
  MemorySource source(input, {piece});
  MemorySink sink;
  unsigned lastPercent = 0;
  const int ratio = deflater.encode(source, sink,
                                    {.level = level,
                                     .method8 = method8,
                                     .inputSize = input.size(),
                                     .progress = checkProgress,
                                     .progressContext = &lastPercent});
  if (ratio < 0 || ratio > 1000) __builtin_trap();
  return std::move(sink.bytes);
}

Bytes ourInflate(const Bytes& stream, bool method8) {
  MemorySource source(stream);
  MemorySink sink;
  if (qarvo::inflate(source, sink, method8) != qarvo::kInflateOk) __builtin_trap();
  return std::move(sink.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const Bytes input(data, data + size);
  for (const bool method8 : {true, false}) {
    for (int level = 1; level <= 9; ++level) {
      const Bytes stream = compress(input, level, method8, SIZE_MAX);
      if (compress(input, level, method8, 1) != stream) __builtin_trap();
      if (ourInflate(stream, method8) != input) __builtin_trap();
      if (method8 && qarvo::test::zlibInflate(stream) != input) __builtin_trap();
    }
  }
  return 0;
}
