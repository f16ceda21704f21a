// Fuzz target for the tar reader: the input is a tar file, listed and then
// extracted with its folders.
#include "convert/tar_reader.h"
#include "convert_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_convert::decodeBoth(data, size, "source.tar", [](qarvo::ConvertSettings& settings) {
    return std::make_unique<qarvo::TarReader>(settings);
  });
  return 0;
}
