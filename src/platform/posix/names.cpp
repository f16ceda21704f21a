// How Linux compares and limits names: byte for byte, as its file systems
// do, and as long as the system's own path limit.
#include <climits>

#include "platform/platform.h"

namespace qarvo {

size_t pathLimit() { return PATH_MAX - 1; }

std::string nameKey(std::string_view name) { return std::string(name); }

}  // namespace qarvo
