// Program entry.
#include "cli/driver.h"

int main(int, char** argv) { qarvo::runProgram(argv); }
