// Fuzz target for inflate. The first input byte picks the method (even:
// method 8, odd: method 9); the rest is the compressed stream.
//
// Besides the sanitizers, the stream is decoded twice and the two runs must
// agree: once in large blocks, so the fast loop does nearly all the work,
// and once a byte at a time, so only the careful path runs. Both deliver
// the last byte as a block of its own, so both read the same filler bytes
// past the end. The sink also checks that output arrives in whole 65536-byte
// runs, and it stops decoding after a megabyte so that decompression
// bombs do not slow the fuzzer down.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/inflate.h"

namespace {

class Source : public qarvo::ByteSource {
 public:
  Source(const uint8_t* data, size_t size, bool byteAtATime)
      : data_(data), size_(size), byteAtATime_(byteAtATime) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t left = size_ - position_;
    size_t n = std::min(count, byteAtATime_ ? size_t{1} : left - (left > 1 ? 1 : 0));
    n = std::min(n, left);
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool byteAtATime_;
};

class Sink : public qarvo::ByteSink {
 public:
  bool write(const uint8_t* data, size_t count) override {
    if (count == 0 || count > 65536 || lastRunShort_) __builtin_trap();
    lastRunShort_ = count < 65536;
    bytes.insert(bytes.end(), data, data + count);
    return bytes.size() < (1u << 20);
  }
  std::vector<uint8_t> bytes;

 private:
  bool lastRunShort_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool method8 = (data[0] & 1) == 0;
  int results[2];
  Sink sinks[2];
  for (int pass = 0; pass < 2; ++pass) {
    Source source(data + 1, size - 1, pass == 1);
    results[pass] = qarvo::inflate(source, sinks[pass], method8);
    const int r = results[pass];
    if (r != qarvo::kInflateOk && r != qarvo::kInflateBadTable && r != qarvo::kInflateBadBlockType &&
        r != qarvo::kInflateUnexpectedEnd && r != qarvo::kInflateSinkFailed) {
      __builtin_trap();
    }
  }
  if (results[0] != results[1] || sinks[0].bytes != sinks[1].bytes) __builtin_trap();
  return 0;
}
