// The archive reader's buffer: see read_ahead.h.
#include "zip/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace qarvo {

uint32_t ReadAhead::seek(FileStream& stream, uint32_t offset) {
  uint32_t end = stream.position();
  if (offset <= end && end - offset <= length_) {
    // The stream stands at the end of the held bytes, so the index is counted back from there.
    // With 4096 bytes held and the stream at 10000, offset 6000 gives next_ = 96. Bytes already
    // delivered can be read again this way.
    next_ = length_ - (end - offset);
    return offset;
  }
  drop();
  return stream.seek(offset, 0);
}

int ReadAhead::read(FileStream& stream, void* buffer, uint32_t count, uint32_t* got) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = take(out, count);
  int result = 0;
  if (done < count) {
    uint32_t rest = count - done;
    uint32_t more = 0;
    if (rest >= kDirectRead) {
      // take() has delivered every held byte by now. They must be forgotten, since position()
      // would count them back from the moved stream.
      length_ = next_ = 0;
      result = stream.read(out + done, rest, &more);
    } else {
      result = fill(stream, rest);
      more = take(out + done, rest);
    }
    done += more;
  }
  *got = done;
  return result;
}

void ReadAhead::settle(FileStream& stream) {
  // position() needs length_ and next_, so this seek comes before drop().
  if (next_ != length_) stream.seek(position(stream), 0);
  drop();
}

void ReadAhead::drop() {
  length_ = next_ = 0;
  fillSize_ = kFirstFill;
}

uint32_t ReadAhead::take(uint8_t* buffer, uint32_t count) {
  uint32_t n = std::min(count, length_ - next_);
  if (n == 0) return 0;
  std::memcpy(buffer, bytes_.get() + next_, n);
  next_ += n;
  return n;
}

// Called with every held byte delivered, so the stream stands where the
// reading goes on.
int ReadAhead::fill(FileStream& stream, uint32_t atLeast) {
  if (!bytes_) bytes_ = std::make_unique<uint8_t[]>(kLargestFill);
  length_ = next_ = 0;
  // read() sends a rest of kDirectRead or more elsewhere, so atLeast stays below 16384 and the
  // request fits the kLargestFill buffer.
  int result = stream.read(bytes_.get(), std::max(fillSize_, atLeast), &length_);
  fillSize_ = std::min(fillSize_ * 2, kLargestFill);
  return result;
}

}  // namespace qarvo
