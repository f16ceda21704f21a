// Fuzz target for explode (method 6). The first input byte gives the
// general purpose flag bits (large dictionary, literal tree); the rest is
// the member's data. It is decoded twice, in large blocks and a byte at a
// time, and the two runs must agree; the output is capped at 1 MiB, as a
// member's size would cap it.
#include "codec/explode.h"
#include "legacy_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr size_t kLimit = 1 << 20;
  const uint16_t flags = data[0] & (qarvo::kExplodeLargeDictionary | qarvo::kExplodeLiteralTree);
  int results[2];
  std::vector<uint8_t> outputs[2];
  for (int pass = 0; pass < 2; ++pass) {
    fuzzing::Source source(data + 1, size - 1, pass == 1);
    fuzzing::Sink sink(kLimit);
    results[pass] = qarvo::explode(source, sink, flags, kLimit);
    const int r = results[pass];
    if (r != qarvo::kExplodeOk && r != qarvo::kExplodeBadTable && r != qarvo::kExplodeBadLiteralTable)
      __builtin_trap();
    if (sink.bytes.size() > kLimit) __builtin_trap();
    outputs[pass] = std::move(sink.bytes);
  }
  if (results[0] != results[1] || outputs[0] != outputs[1]) __builtin_trap();
  return 0;
}
