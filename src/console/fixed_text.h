// QARVO_FIXED_TEXT declares one of the program's fixed user texts together
// with the length the output around it was laid out for, and stops the
// build when a rewording changes that length.
#pragma once

#include <string_view>

#define QARVO_FIXED_TEXT(name, length, text)     \
  inline constexpr std::string_view name = text; \
  static_assert(name.size() == (length), #name " must keep its length")
