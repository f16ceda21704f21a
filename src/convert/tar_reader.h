// tar: the classic 512-byte header layout (with the ustar name prefix). A
// first pass lists the members and checks every header; a second pass
// writes them out. Links are never made: a hard or symbolic link to a
// member stored earlier comes out as a copy of that member's data, and a
// link to anything else is left out, so a link can never reach outside the
// destination.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/format_decoder.h"

namespace qarvo {

class TarReader : public FormatDecoder {
 public:
  explicit TarReader(ConvertSettings& settings) : FormatDecoder(settings) {}
  int decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) override;

 private:
  struct Recorded {};
  struct EndOfArchive {};
  using HeaderResult = std::variant<Recorded, EndOfArchive, Fatal>;

  // Records every member; the error that ends the listing, if any.
  std::optional<Fatal> listMembers(FileStream& input);
  // Records one header block, or finds the all-zero block that ends them.
  HeaderResult recordHeader(const uint8_t* block, uint32_t offset);
  // Writes (or in List mode, only counts) the member of record `index`;
  // false when the pass must end.
  bool extractMember(FileStream& input, const std::vector<ConvertedFile>& listed, size_t index,
                     const std::string& extractDirectory);
  bool copyData(FileStream& input, uint32_t offset, uint32_t size, OutputFile& output);
};

}  // namespace qarvo
