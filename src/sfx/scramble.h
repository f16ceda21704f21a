// The scrambled form in which stub modules are kept: byte i of a block of n
// bytes is combined by exclusive-or with the low eight bits of n - i. The
// operation is its own inverse, so the one routine scrambles and
// unscrambles.
#pragma once

#include <cstdint>
#include <span>

namespace qarvo {

// A module's scrambled part is at most this long; the rest is kept plain.
inline constexpr size_t kScrambledLimit = 65535;

void unscramble(std::span<uint8_t> block);

// The part of a module of `size` bytes that is kept scrambled.
inline std::span<uint8_t> scrambledPart(std::span<uint8_t> module) {
  return module.first(module.size() < kScrambledLimit ? module.size() : kScrambledLimit);
}

}  // namespace qarvo
