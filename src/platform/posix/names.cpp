// How Linux compares names: byte for byte, as its file systems do.
#include "platform/platform.h"

namespace qarvo {

std::string nameKey(std::string_view name) { return std::string(name); }

}  // namespace qarvo
