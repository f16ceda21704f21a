// The directory scan on its own: one recursive scan of a specification, as
// the add command makes it, timed inside the process. Usage:
//   scan_bench <specification> [sort key] [runs]
// Sort key 0 keeps the order found; 2 (name) or 5 (size) keep the list in
// that order as a new archive does. Prints the median of the runs and the
// number of files found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "select/file_spec_list.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_bench <specification> [sort key] [runs]\n");
    return 2;
  }
  int sortKey = argc > 2 ? std::atoi(argv[2]) : 0;
  int runs = argc > 3 ? std::atoi(argv[3]) : 1;
  qarvo::ScanContext context;
  context.settings.command = qarvo::Command::Add;
  context.settings.recurse = true;
  context.settings.pathMode = 0;
  context.settings.sortAdd = sortKey;
  context.archiveName = "bench.zip";
  context.archiveFullPath = "/nonexistent/bench.zip";
  std::vector<double> seconds;
  uint32_t found = 0;
  for (int run = 0; run < runs; ++run) {
    qarvo::FileSpecList list;
    list.addInclude(argv[1]);
    list.setAddOrder(qarvo::addOrderFor(sortKey));
    auto start = std::chrono::steady_clock::now();
    list.scanFiles(context);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    found = list.foundCount();
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%u files, median %.3f s\n", found, seconds[seconds.size() / 2]);
  return 0;
}
