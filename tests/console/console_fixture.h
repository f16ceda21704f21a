// The fixture of the console tests: the test's own console settings in
// use, the exit code back at 0 and the output buffer empty, and the
// settings taken out of use again afterwards, so no test sees another's.
#pragma once

#include <gtest/gtest.h>

#include "console/errors.h"
#include "console/output.h"
#include "console/settings.h"

namespace qarvo::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useConsoleSettings(&settings);
    setExitCode(0);
    initOutput();
  }
  void TearDown() override { useConsoleSettings(nullptr); }

  ConsoleSettings settings;
};

}  // namespace qarvo::testing
