// The converter: decides whether the file named as the archive is one of
// the encoded or foreign formats (UU, XX, BinHex, MIME, tar, gzip), drives
// the decoder for it, and lists what came out. The extension chooses a
// format, but the content always has the last word: a file is converted
// only when its own probe agrees.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "convert/convert_settings.h"
#include "convert/format_decoder.h"

namespace qarvo {

class FormatConverter {
 public:
  FormatConverter(DecodeMode mode, std::string sourceName, ConvertSettings& settings);
  ~FormatConverter();
  FormatConverter(const FormatConverter&) = delete;
  FormatConverter& operator=(const FormatConverter&) = delete;

  SourceFormat detect();
  SourceFormat format() const { return format_; }
  // Decodes the source with the decoder of its format; returns the error
  // that ends the run (none on success), after which the format is None.
  std::optional<Fatal> convert();
  void listResults() const;
  // The first (first = true) or the following result; false when none is
  // left.
  bool nextResult(ConvertedFile* record, bool first);

  // Whether the file begins with the signature of a ZIP local header.
  static bool isZipFile(const std::string& path);

 private:
  DecodeMode mode_;
  std::string sourceName_;
  ConvertSettings& settings_;
  SourceFormat format_ = SourceFormat::None;
  std::unique_ptr<FormatDecoder> decoder_;
  size_t cursor_ = 0;
};

}  // namespace qarvo
