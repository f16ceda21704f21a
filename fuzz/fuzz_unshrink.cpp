// Fuzz target for unshrink (method 1). The input is decoded twice, in
// large blocks and a byte at a time, and the two runs must agree; the
// output is capped at 1 MiB, as a member's size would cap it.
#include "codec/unshrink.h"
#include "legacy_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = 1 << 20;
  int results[2];
  std::vector<uint8_t> outputs[2];
  for (int pass = 0; pass < 2; ++pass) {
    fuzzing::Source source(data, size, pass == 1);
    fuzzing::Sink sink(kLimit);
    results[pass] = qarvo::unshrink(source, sink, kLimit);
    if (results[pass] != qarvo::kUnshrinkOk && results[pass] != qarvo::kUnshrinkFailed) __builtin_trap();
    outputs[pass] = std::move(sink.bytes);
  }
  if (results[0] != results[1] || outputs[0] != outputs[1]) __builtin_trap();
  return 0;
}
