// Fuzz target for the BinHex decoder: the input is BinHex text, listed and
// then written out.
#include "convert/binhex_decoder.h"
#include "convert_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_convert::decodeBoth(data, size, "source.hqx", [](qarvo::ConvertSettings& settings) {
    return std::make_unique<qarvo::BinHexDecoder>(settings);
  });
  return 0;
}
