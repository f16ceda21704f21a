// Fuzz target for DCL explode, with two differential checks. The input is
// decoded as a stream twice (large blocks, then a byte at a time), and the
// two runs must agree; the output is capped at 1 MiB, as a member's size
// would cap it. Then the input is compressed with dclImplode (mode and
// dictionary from its first byte) and must decode back to itself.
#include "codec/dcl.h"
#include "legacy_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = 1 << 20;
  int results[2];
  std::vector<uint8_t> outputs[2];
  for (int pass = 0; pass < 2; ++pass) {
    fuzzing::Source source(data, size, pass == 1);
    fuzzing::Sink sink(kLimit);
    results[pass] = qarvo::dclExplode(source, sink, kLimit);
    if (results[pass] < qarvo::kDclOk || results[pass] > qarvo::kDclDataError) __builtin_trap();
    outputs[pass] = std::move(sink.bytes);
  }
  if (results[0] != results[1] || outputs[0] != outputs[1]) __builtin_trap();

  if (size == 0) return 0;
  static const unsigned kDictionaries[] = {1024, 2048, 4096};
  const qarvo::DclSettings settings{.mode = data[0] & 1 ? qarvo::kDclBinary : qarvo::kDclAscii,
                                    .dictionarySize = kDictionaries[(data[0] >> 1) % 3]};
  fuzzing::Source input(data, size, (data[0] & 8) != 0);
  fuzzing::Sink compressed(SIZE_MAX);
  if (qarvo::dclImplode(input, compressed, settings) != qarvo::kDclOk) __builtin_trap();
  fuzzing::Source stream(compressed.bytes.data(), compressed.bytes.size(), false);
  fuzzing::Sink back(SIZE_MAX);
  if (qarvo::dclExplode(stream, back, size) != qarvo::kDclOk) __builtin_trap();
  if (back.bytes.size() != size || std::memcmp(back.bytes.data(), data, size) != 0) __builtin_trap();
  return 0;
}
