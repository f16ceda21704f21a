// The help command: a screen (the general one, or that of -help=topic),
// then a loop in which the user names further topics.
#pragma once

namespace qarvo {

// Runs the whole help interaction and returns; the caller ends the run.
void showHelp();

}  // namespace qarvo
