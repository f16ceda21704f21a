// Fuzz target for the gzip reader: the input is a gzip file of one or more
// members, each inflated and checked against its trailer.
#include "convert/gzip_reader.h"
#include "convert_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_convert::decodeBoth(data, size, "source.gz", [](qarvo::ConvertSettings& settings) {
    return std::make_unique<qarvo::GzipReader>(settings);
  });
  return 0;
}
