// Reading the base64 fixtures of the test suites.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qarvo::test {

namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = sextet(c);
    if (value < 0 || padding) return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes += {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
      bits = 0;
      count = 0;
    }
  }
  // What is left is one sextet too few for a byte, or a byte or two with
  // the padding that fills its group of four.
  if (count == 1 || (count && padding != static_cast<size_t>(4 - count)) || (!count && padding)) return std::nullopt;
  if (count >= 2) bytes += static_cast<char>(bits >> (6 * count - 8));
  if (count == 3) bytes += static_cast<char>(bits >> 2);
  return bytes;
}

std::string fixture(const std::string& path) {
  const std::filesystem::path file = std::filesystem::path(QARVO_SOURCE_DIR) / "tests" / path;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read the fixture " << file;
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<std::string> bytes = decodeBase64(text.str());
  if (!bytes) ADD_FAILURE() << "the fixture " << file << " is not base64";
  return bytes.value_or("");
}

}  // namespace qarvo::test
