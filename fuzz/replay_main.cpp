// Replays kept inputs through a fuzz target's entry point without libFuzzer,
// so the ordinary test builds (g++, with or without sanitizers) run every
// corpus file and every past crash input on each test run.
//
//   replay_fuzz_inflate fuzz/corpus/fuzz_inflate fuzz/crashes/fuzz_inflate
//
// Each argument is a file or a folder, walked recursively in name order;
// names that begin with "." are placeholders and skipped. The name of each
// input goes to standard error before it runs, so when the target traps,
// aborts or a sanitizer stops the process, the last name shown is the
// culprit. A missing argument is a failure, and so is a run that found no
// input at all, so a mistyped path cannot pass as an empty corpus.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool placeholder(const fs::path& path) { return path.filename().string().starts_with("."); }

// The inputs under one argument, in name order; false when it does not exist.
bool collectInputs(const fs::path& root, std::vector<fs::path>& inputs) {
  std::error_code ec;
  if (fs::is_regular_file(root, ec)) {
    inputs.push_back(root);
    return true;
  }
  if (!fs::is_directory(root, ec)) return false;
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && !placeholder(it->path())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return !ec;
}

bool replay(const fs::path& input) {
  std::ifstream in(input, std::ios::binary);
  if (!in) return false;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::fprintf(stderr, "replaying %s\n", input.c_str());
  // An empty vector's data() may be null; the entry point is always given a
  // valid pointer, as libFuzzer does.
  static const uint8_t kNothing = 0;
  const uint8_t* data = bytes.empty() ? &kNothing : reinterpret_cast<const uint8_t*>(bytes.data());
  LLVMFuzzerTestOneInput(data, bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collectInputs(argv[i], inputs)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const fs::path& input : inputs) {
    if (!replay(input)) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}
