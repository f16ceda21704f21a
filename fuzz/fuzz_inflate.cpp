// Fuzz target for inflate. The first input byte picks the method (even:
// method 8, odd: method 9); the rest is the compressed stream.
//
// Besides the sanitizers, the stream is decoded three times and the runs
// must agree: twice in a large block, so the fast loop does nearly all the
// work (once in the build of it that the processor runs best, once in the
// portable one), and once a byte at a time, so only the careful path runs.
// All deliver the last byte as a read of its own, so all read the same
// filler bytes past the end. Output must arrive in whole 65536-byte runs, and the sink
// refuses more than a megabyte so that decompression bombs do not slow the
// fuzzer down.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/inflate.h"
#include "support/test_bytes.h"

namespace {

using qarvo::test::Bytes;
using qarvo::test::MemorySink;
using qarvo::test::MemorySource;

// Sixteen runs, a megabyte: the sink refuses the next one.
constexpr size_t kRunsKept = 16;

bool expectedResult(int r) {
  return r == qarvo::kInflateOk || r == qarvo::kInflateBadTable || r == qarvo::kInflateBadBlockType ||
         r == qarvo::kInflateUnexpectedEnd || r == qarvo::kInflateSinkFailed;
}

bool wholeRuns(const std::vector<size_t>& runs) {
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i] == 0 || runs[i] > 65536 || (i + 1 < runs.size() && runs[i] != 65536)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool method8 = (data[0] & 1) == 0;
  const Bytes stream(data + 1, data + size);
  // Everything but the last byte at once, then that byte; or a byte a read.
  const std::vector<size_t> large = {stream.size() > 1 ? stream.size() - 1 : 1, 1};
  const std::vector<size_t> pieces[3] = {large, large, {1}};
  const qarvo::InflateLoop loops[3] = {qarvo::InflateLoop::Fastest, qarvo::InflateLoop::Portable,
                                       qarvo::InflateLoop::Portable};
  int results[3];
  MemorySink sinks[3] = {MemorySink(kRunsKept), MemorySink(kRunsKept), MemorySink(kRunsKept)};
  for (int pass = 0; pass < 3; ++pass) {
    MemorySource source(stream, pieces[pass]);
    qarvo::Inflater inflater(loops[pass]);
    results[pass] = inflater.decode(source, sinks[pass], method8);
    if (!expectedResult(results[pass]) || !wholeRuns(sinks[pass].runs)) __builtin_trap();
  }
  for (int pass = 1; pass < 3; ++pass) {
    if (results[0] != results[pass] || sinks[0].bytes != sinks[pass].bytes) __builtin_trap();
  }
  return 0;
}
