// Program entry.
#include "cli/driver.h"
#include "platform/platform.h"

// The argument count is ignored because programArguments ends its list with a null pointer.
int main(int, char** argv) { qarvo::runProgram(qarvo::programArguments(argv)); }
