// Helpers for tests that run other tools as peers, to judge the archives
// this program writes. The test command installs every peer
// (scripts/deps.sh), so a missing one means a broken set-up: the test
// fails, it never skips. Archives that peers wrote for us to read are kept
// as fixtures instead (support/fixtures.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qarvo::test {

// 7-Zip's command, as Debian's 7zip package installs it.
inline constexpr const char* kSevenZip = "7zz";

// Whether a program of that name is on the PATH.
bool haveTool(const std::string& tool);

// Expects unzip -t, 7-Zip's test and Python's zipfile to pass the archive
// (a name in the folder); the test requires the three peers itself.
void expectPeersTestClean(const std::filesystem::path& folder, const std::string& archive);

}  // namespace qarvo::test

// Ends the test (or the SetUp it stands in) with a failure when the peer
// is missing.
#define REQUIRE_PEER(tool) \
  ASSERT_TRUE(::qarvo::test::haveTool(tool)) << (tool) << " is missing; scripts/deps.sh installs it"
