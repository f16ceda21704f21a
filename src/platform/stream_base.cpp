// Base behaviour of the stream interface: a stream that can neither read
// nor write, and seeks nowhere.
#include "platform/stream.h"

namespace qarvo {

int Stream::read(void*, uint32_t, uint32_t* got) {
  *got = 0;
  return 1;
}

int Stream::write(const void*, uint32_t, uint32_t* written) {
  *written = 0;
  return 1;
}

uint32_t Stream::seek(int64_t, int) { return 0; }

}  // namespace qarvo
