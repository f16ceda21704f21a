// The scrambling of stub modules (see scramble.h).
#include "sfx/scramble.h"

namespace qarvo {

void unscramble(std::span<uint8_t> block) {
  size_t n = block.size();
  for (size_t i = 0; i < n; ++i) block[i] ^= static_cast<uint8_t>(n - i);
}

}  // namespace qarvo
