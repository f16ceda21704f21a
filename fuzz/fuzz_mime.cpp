// Fuzz target for the MIME decoder: the input is a message, listed and then
// written out part by part.
#include "convert/mime_decoder.h"
#include "convert_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_convert::decodeBoth(data, size, "source.mim", [](qarvo::ConvertSettings& settings) {
    return std::make_unique<qarvo::MimeDecoder>(settings);
  });
  return 0;
}
