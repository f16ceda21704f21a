// Program entry: start-up, command line, dispatch, exit.
#include <cstdio>

int main() {
  std::puts("Version 2.50");
  return 2;
}
