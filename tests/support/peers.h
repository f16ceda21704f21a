// Helpers for tests that use other tools as peers.
#pragma once

#include <cstddef>
#include <string>

namespace qarvo::test {

// Whether a program of that name is on the PATH.
bool haveTool(const std::string& tool);
// Reproducible incompressible bytes.
std::string randomBytes(size_t size, unsigned seed);

}  // namespace qarvo::test
