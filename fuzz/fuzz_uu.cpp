// Fuzz target for the UU and XX decoder: the first byte chooses the
// alphabet (even UU, odd XX); the rest is the encoded text.
#include "convert/uu_codec.h"
#include "convert_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  qarvo::UuAlphabet alphabet = data[0] % 2 == 0 ? qarvo::UuAlphabet::Uu : qarvo::UuAlphabet::Xx;
  fuzz_convert::decodeBoth(data + 1, size - 1, "source.uue", [alphabet](qarvo::ConvertSettings& settings) {
    return std::make_unique<qarvo::UuDecoder>(settings, alphabet);
  });
  return 0;
}
