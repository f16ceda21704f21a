// Shared by the converter fuzz targets: the input is written to a file,
// decoded once in List mode and once in Extract mode into a fresh folder
// (overwriting, keeping folders), and the folder is removed again. Every
// path the decoder wrote must lie inside that folder. A run that ends
// with an error comes back here as an exception, so that everything on the
// way is released.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/settings.h"
#include "convert/format_decoder.h"
#include "platform/platform.h"

namespace fuzz_convert {

struct RunEnded {};

[[noreturn]] inline void endRun(int) { throw RunEnded{}; }

inline std::string scratch() {
  static const std::string path = "/dev/shm/qarvo-fuzz-convert-" + std::to_string(getpid());
  return path;
}

// Decodes `data`, named `sourceName` inside the scratch folder, with the
// decoder `makeDecoder` builds.
template <typename MakeDecoder>
void decodeBoth(const uint8_t* data, size_t size, const std::string& sourceName, MakeDecoder makeDecoder) {
  namespace fs = std::filesystem;
  const fs::path root = scratch();
  const fs::path out = root / "out";
  fs::remove_all(root);
  fs::create_directories(out);
  const std::string source = (root / sourceName).string();
  FILE* file = std::fopen(source.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  qarvo::setExitHook(endRun);
  static qarvo::ConsoleSettings quiet{.silent = 1};
  qarvo::useConsoleSettings(&quiet);
  for (qarvo::DecodeMode mode : {qarvo::DecodeMode::List, qarvo::DecodeMode::Extract}) {
    qarvo::ConvertSettings settings{.overwriteMode = qarvo::OverwriteMode::All, .recurse = true, .pathMode = 1};
    try {
      auto decoder = makeDecoder(settings);
      decoder->decode(mode, source, out.string());
      for (const qarvo::ConvertedFile& record : decoder->files().records()) {
        if (mode != qarvo::DecodeMode::Extract || !record.written) continue;
        fs::path relative = fs::weakly_canonical(record.name).lexically_relative(fs::weakly_canonical(out));
        if (relative.empty() || *relative.begin() == "..") std::abort();
      }
    } catch (const RunEnded&) {
    }
  }
  qarvo::discardConversionOutput();
  fs::remove_all(root);
}

}  // namespace fuzz_convert
