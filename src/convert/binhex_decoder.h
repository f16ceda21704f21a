// BinHex 4.0: 6-bit text, then run-length coding (0x90 marks a run), then a
// header and the two forks, each closed by a CRC. Only the data fork is
// written; the resource fork has no place in a plain file.
#pragma once

#include <cstdint>
#include <string>

#include "convert/format_decoder.h"

namespace qarvo {

class BinHexDecoder : public FormatDecoder {
 public:
  explicit BinHexDecoder(ConvertSettings& settings) : FormatDecoder(settings) {}
  int decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) override;
};

}  // namespace qarvo
