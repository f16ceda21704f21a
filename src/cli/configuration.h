// The configuration and default commands: the stored configuration is
// written back (or reset and written) and then listed; the driver ends the
// run after them.
#pragma once

namespace qarvo {

// Registry key of the stored configuration, under the current user.
inline constexpr const char* kConfigurationKey = "Software\\Velmot\\Qarvo";

void runConfigurationCommand();
void runDefaultCommand();

}  // namespace qarvo
