// gzip: every member of the file is inflated, in order, into one output,
// as gzip itself does with concatenated members; each member's CRC-32 and
// length are checked against its trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/format_decoder.h"

namespace qarvo {

class GzipReader : public FormatDecoder {
 public:
  explicit GzipReader(ConvertSettings& settings) : FormatDecoder(settings) {}
  int decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) override;

 private:
  struct Header {
    uint32_t mtime = 0;
    std::string name;
    uint32_t length = 0;   // bytes of the header
  };
  // Reads a member header at the current position; the error, if any.
  std::optional<Fatal> readHeader(FileStream& input, Header* header);
  // Inflates the members from the current position on; the error, if any.
  std::optional<Fatal> inflateMembers(FileStream& input, OutputFile* output, uint64_t* produced);
};

}  // namespace qarvo
