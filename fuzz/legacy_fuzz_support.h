// Shared by the fuzz targets of the older decoders: a source that hands out
// its bytes either in large blocks (so the bit reader's eight-byte refill
// does nearly all the work) or one at a time (so only its byte path runs),
// and a sink that keeps what it gets. Decoding the same input both ways
// must give the same result and the same bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/byte_io.h"

namespace fuzzing {

class Source : public qarvo::ByteSource {
 public:
  Source(const uint8_t* data, size_t size, bool byteAtATime) : data_(data), size_(size), byteAtATime_(byteAtATime) {}
  size_t read(uint8_t* buffer, size_t count) override {
    if (askedAfterEnd_) __builtin_trap();  // a codec must not ask again after 0
    const size_t n = std::min({count, byteAtATime_ ? size_t{1} : count, size_ - position_});
    if (n > 0) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    askedAfterEnd_ = n == 0;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool byteAtATime_;
  bool askedAfterEnd_ = false;
};

class Sink : public qarvo::ByteSink {
 public:
  explicit Sink(size_t limit) : limit_(limit) {}
  bool write(const uint8_t* data, size_t count) override {
    bytes.insert(bytes.end(), data, data + std::min(count, limit_ - std::min(limit_, bytes.size())));
    return true;
  }
  std::vector<uint8_t> bytes;

 private:
  size_t limit_;
};

}  // namespace fuzzing
