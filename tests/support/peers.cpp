// Helpers for tests that run other tools as peers.
#include "support/peers.h"

#include <cstdlib>

namespace qarvo::test {

bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace qarvo::test
