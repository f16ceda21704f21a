// UU and XX: the classic 6-bit line encodings. The decoder turns the first
// begin ... end section of a source into the file it carries; the encoder
// writes a file as a UU section (grave accents for zero, 45 bytes a line,
// CR LF line ends), which is how an archive is sent as text.
#pragma once

#include <cstdint>
#include <string>

#include "convert/format_decoder.h"

namespace qarvo {

enum class UuAlphabet : int16_t { Uu = 1, Xx = 2 };

class UuDecoder : public FormatDecoder {
 public:
  UuDecoder(ConvertSettings& settings, UuAlphabet alphabet);
  int decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) override;

 private:
  // Decodes the lines up to "end" into the output; false with the error set.
  bool decodeBody(LineReader& reader, OutputFile& output);

  int32_t decodeTable_[256];
  uint16_t modeBits_ = 0;
  uint32_t decodedCount_ = 0;
};

class UuEncoder {
 public:
  explicit UuEncoder(ConvertSettings& settings) : settings_(settings) {}
  // Writes inputPath, less its extension, plus ".uue". 0 on success, 1 on
  // failure.
  int encode(const std::string& inputPath);
  void showStart(const std::string& inputPath) const;
  void showResult() const;

  const std::string& outputName() const { return outputName_; }

 private:
  bool writeBody(FileStream& input, OutputFile& output);

  ConvertSettings& settings_;
  std::string outputName_;
  uint32_t bytesIn_ = 0;
  uint32_t bytesOut_ = 0;
};

}  // namespace qarvo
