// Unshrink for method 1.
//
// Codes 0-255 are single bytes, 256 is the control code (followed by 1: the
// code size grows by one bit; by 2: partial clear), 257-8191 are defined as
// decoding goes: each new code is the previous code's string followed by
// the first byte of the current one, and takes the lowest free number.
// A partial clear frees every code above 256 that is no prefix of any
// other; prefixes are never erased, so the codes that stay keep their
// strings. A request to grow past 13 bits is ignored: no code can then be
// larger than the tables.
//
// A string is built backwards on a stack of 8192 bytes by following the
// prefixes; damaged data can make a prefix chain loop, and the stack bound
// then cuts the string.
#include "codec/unshrink.h"

#include <cstring>
#include <memory>

#include "codec/lsb_bit_reader.h"

namespace qarvo {
namespace {

constexpr unsigned kCodes = 8192;
constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kSmallestCodeSize = 9;
constexpr unsigned kLargestCodeSize = 13;
constexpr unsigned kGrow = 1;
constexpr unsigned kPartialClear = 2;
constexpr size_t kInputSize = 45056;
constexpr size_t kOutputSize = 65536;

struct Workspace {
  uint16_t prefix[kCodes];
  uint8_t suffix[kCodes];
  bool inUse[kCodes];
  uint8_t stack[kCodes];
  uint8_t input[kInputSize];
  uint8_t output[kOutputSize];
};

class Unshrinker {
 public:
  Unshrinker(ByteSource& source, ByteSink& sink, uint64_t limit, Workspace& work)
      : reader_(source, work.input, kInputSize), sink_(sink), limit_(limit), w_(work) {
    std::memset(w_.prefix, 0, sizeof w_.prefix);
    std::memset(w_.inUse, 0, sizeof w_.inUse);
    std::memset(w_.suffix, 0, sizeof w_.suffix);
  }

  int run() {
    const int result = decode();
    if (result == kUnshrinkSinkFailed) return result;
    return flush() ? result : kUnshrinkSinkFailed;
  }

 private:
  enum class Next { kCode, kEnd, kFailed };

  // Reads the next code that is not a control; handles the controls on the way.
  Next nextCode(uint32_t* code) {
    for (;;) {
      if (!reader_.take(codeSize_, code)) return Next::kEnd;
      if (*code != kControl) return Next::kCode;
      uint32_t request;
      if (!reader_.take(codeSize_, &request)) return Next::kFailed;
      if (request == kGrow) {
        if (codeSize_ < kLargestCodeSize) ++codeSize_;
      } else if (request == kPartialClear) {
        partialClear();
      } else {
        return Next::kFailed;
      }
    }
  }

  void partialClear() {
    std::memset(w_.inUse + kFirstFree, 0, kCodes - kFirstFree);
    for (unsigned code = kFirstFree; code < kCodes; ++code) {
      if (w_.prefix[code] >= kFirstFree) w_.inUse[w_.prefix[code]] = true;
    }
    freeSearch_ = kFirstFree;
  }

  bool isFreeCode(uint32_t code) const { return code >= kControl && !w_.inUse[code]; }

  // Pushes the bytes of q's string, last first; false when the stack is full.
  void pushString(uint32_t q, size_t* top) {
    while (q >= kControl && *top > 1) {
      w_.stack[--*top] = w_.suffix[q];
      q = w_.prefix[q];
    }
    if (*top > 1) w_.stack[--*top] = static_cast<uint8_t>(q);
  }

  // Builds the string of `code` on the stack; returns where it starts, or
  // kCodes when the code cannot be decoded now and is skipped.
  size_t buildString(uint32_t code) {
    size_t top = kCodes;
    if (code < kControl) {
      w_.stack[--top] = static_cast<uint8_t>(code);
    } else if (w_.inUse[code]) {
      w_.stack[--top] = w_.suffix[code];
      uint32_t q = w_.prefix[code];
      if (isFreeCode(q)) {
        w_.stack[--top] = previousFirst_;
        q = previous_;
      }
      pushString(q, &top);
    } else {
      // The code this step defines: the previous string and its first byte.
      if (isFreeCode(previous_)) return kCodes;
      w_.stack[--top] = previousFirst_;
      pushString(previous_, &top);
    }
    return top;
  }

  bool defineCode(uint8_t first) {
    while (freeSearch_ < kCodes && w_.inUse[freeSearch_]) ++freeSearch_;
    if (freeSearch_ == kCodes) return false;
    w_.inUse[freeSearch_] = true;
    w_.suffix[freeSearch_] = first;
    w_.prefix[freeSearch_] = static_cast<uint16_t>(previous_);
    ++freeSearch_;
    return true;
  }

  int decode() {
    uint32_t code;
    if (!reader_.take(codeSize_, &code)) return kUnshrinkOk;
    previous_ = code;
    previousFirst_ = static_cast<uint8_t>(code);
    if (!emit(&previousFirst_, 1)) return kUnshrinkSinkFailed;
    for (;;) {
      if (done()) return kUnshrinkOk;
      const Next next = nextCode(&code);
      if (next == Next::kEnd) return kUnshrinkOk;
      if (next == Next::kFailed) return kUnshrinkFailed;
      const size_t top = buildString(code);
      if (top == kCodes) continue;
      if (!emit(w_.stack + top, kCodes - top)) return kUnshrinkSinkFailed;
      if (!defineCode(w_.stack[top])) return kUnshrinkFailed;
      previousFirst_ = w_.stack[top];
      previous_ = code;
    }
  }

  bool done() const { return produced_ + fill_ >= limit_; }

  bool emit(const uint8_t* bytes, size_t count) {
    while (count > 0) {
      const size_t n = std::min(count, kOutputSize - fill_);
      std::memcpy(w_.output + fill_, bytes, n);
      fill_ += n;
      bytes += n;
      count -= n;
      if (fill_ == kOutputSize && !flush()) return false;
    }
    return true;
  }

  bool flush() {
    const size_t count = std::min<uint64_t>(fill_, limit_ > produced_ ? limit_ - produced_ : 0);
    if (count > 0 && !sink_.write(w_.output, count)) return false;
    produced_ += fill_;
    fill_ = 0;
    return true;
  }

  LsbBitReader reader_;
  ByteSink& sink_;
  const uint64_t limit_;
  Workspace& w_;
  unsigned codeSize_ = kSmallestCodeSize;
  uint32_t previous_ = 0;
  uint8_t previousFirst_ = 0;
  unsigned freeSearch_ = kFirstFree;
  uint64_t produced_ = 0;
  size_t fill_ = 0;
};

}  // namespace

int unshrink(ByteSource& source, ByteSink& sink, uint64_t outputLimit) {
  auto work = std::make_unique_for_overwrite<Workspace>();
  Unshrinker unshrinker(source, sink, outputLimit, *work);
  return unshrinker.run();
}

}  // namespace qarvo
