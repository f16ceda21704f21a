// The program driver: start-up, dispatch of the one command of the run, and
// the exit through which every run ends.
#pragma once

namespace qarvo {

// programPath: the program as it was started (its first argument).
void startUp(const char* programPath);
void dispatch();
[[noreturn]] void exitProgram(int code);
// The whole run: start-up, command line, dispatch, exit.
[[noreturn]] void runProgram(char** argv);

}  // namespace qarvo
