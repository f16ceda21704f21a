// Binary fixtures kept in the source tree as base64 text, beside the tests
// that read them (tests/<suite>/fixtures/<name>.b64), so an archive that
// another tool wrote is part of the test and not remade on every run: no
// interoperability test depends on that tool being installed, and a review
// sees the fixture as text. tests/support/make_peer_fixtures.py remakes
// them with the tools and records how each was made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qarvo::test {

// The bytes of base64 text; line breaks and spaces are skipped. nullopt for
// any other character outside the alphabet or padding out of place.
std::optional<std::string> decodeBase64(std::string_view text);

// The decoded bytes of a fixture, named by its path under tests/
// ("e2e/fixtures/zip-9.zip.b64"). A missing or malformed file is a test
// failure and gives "".
std::string fixture(const std::string& path);

}  // namespace qarvo::test
