// A least-significant-bit-first bit reader over a ByteSource, shared by the
// decoders of the older methods (explode, unshrink, DCL explode).
//
// `bits_` holds `count_` bits of the stream, the next one in bit 0. Past the
// end of the input the reader goes on with zero bits, so a decoder can peek
// at a whole table index near the end; `padding_` says how many of the
// buffered bits are such zeros, and take() fails once a code would use one.
// Refills take eight bytes at once while the buffer has them (bits above
// count_ are then copies of the bytes that follow, which a later refill ORs
// in again unchanged) and single bytes otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/byte_io.h"
#include "codec/bytes.h"

namespace qarvo {

class LsbBitReader {
 public:
  LsbBitReader(ByteSource& source, uint8_t* buffer, size_t size) : source_(source), in_(buffer), size_(size) {}

  // At least n (at most 56) bits, real or padding, are then buffered.
  void fill(unsigned n) {
    if (count_ >= n) return;
    if (end_ - position_ >= 8) {
      bits_ |= load64(in_ + position_) << count_;
      const unsigned bytes = (63 - count_) >> 3;
      position_ += bytes;
      count_ += bytes * 8;
      return;
    }
    while (count_ < n) {
      uint64_t byte = 0;
      if (position_ < end_ || refill())
        byte = in_[position_++];
      else
        padding_ += 8;
      bits_ |= byte << count_;
      count_ += 8;
    }
  }

  // The next n bits (n at most 32) without using them; fill(n) first.
  uint32_t peek(unsigned n) const { return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1)); }

  // Uses n buffered bits; false (and nothing used) when some of them lie
  // past the end of the input.
  bool drop(unsigned n) {
    if (n > count_ - padding_) return false;
    bits_ >>= n;
    count_ -= n;
    return true;
  }

  // Reads n bits (at most 32) into *value; false at the end of the input.
  bool take(unsigned n, uint32_t* value) {
    fill(n);
    *value = peek(n);
    return drop(n);
  }

  // Whether n (at most 56) more bits of the input are there.
  bool has(unsigned n) {
    fill(n);
    return count_ - padding_ >= n;
  }

 private:
  bool refill() {
    if (dry_) return false;
    position_ = 0;
    end_ = source_.read(in_, size_);
    dry_ = end_ == 0;
    return !dry_;
  }

  ByteSource& source_;
  uint8_t* in_;
  size_t size_;
  size_t position_ = 0;
  size_t end_ = 0;
  bool dry_ = false;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned padding_ = 0;
};

}  // namespace qarvo
