// Program entry.
#include "cli/driver.h"

int main(int argc, char** argv) { qarvo::runProgram(argc, argv); }
