// MIME messages: each body part of a multipart message is written to a file
// of its own (named by its name or filename parameter, else numbered
// 001.TXT, 002.TXT, or 001 for base64 data), undoing base64 and
// quoted-printable. A single-part text message is copied whole, headers
// included, with CR LF line ends. Only the message's own boundary divides
// it: a multipart nested in a part is written as that part's data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/format_decoder.h"

namespace qarvo {

class MimeDecoder : public FormatDecoder {
 public:
  explicit MimeDecoder(ConvertSettings& settings) : FormatDecoder(settings) {}
  int decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) override;

  enum class Encoding : int16_t { Other = 0, Base64 = 1, QuotedPrintable = 2, SevenOrEightBit = 3, Binary = 4 };
  enum class Type : int16_t { None = 0, Application = 1, Audio = 2, Image = 3, Multipart = 4, Message = 5, Text = 6, Video = 7 };

 private:
  enum class State : int16_t { Headers = 1, BodyStart = 2, Body = 3, Preamble = 5 };
  enum class Step { Go, Stop };

  Step handleLine(std::string_view line);
  Step handleBody(std::string_view line);
  void parseHeaderLine(std::string_view line);
  void parseParameters(std::string_view text);
  // Checks the header block that just ended; false with the error set.
  bool checkHeaders();
  bool openPart();
  bool replayFromStart();
  bool writePart(const std::string& bytes);
  bool finishPart();
  void startPart();
  // Decodes a body line by the part's transfer encoding; sets *lineEnd
  // when a line break follows it (not after base64, nor after a soft line
  // break), *endOfData when base64 data ends on it.
  std::string decodeLine(std::string_view line, bool* lineEnd, bool* endOfData) const;
  bool failed(Fatal error) {
    fail(error);
    return false;
  }

  std::string sourceName_;
  std::string extractDirectory_;
  uint32_t sourceSize_ = 0;
  uint32_t sourceTime_ = 0;
  State state_ = State::Headers;
  uint32_t lineNumber_ = 0;
  uint16_t partCounter_ = 1;
  std::string partName_;
  std::string nameParameter_;
  uint32_t partBytes_ = 0;
  std::string boundary_;
  bool boundarySeen_ = false;
  bool topSeen_ = false;
  Type topType_ = Type::Text;
  Type contentType_ = Type::Text;
  int16_t contentSubtype_ = 1;
  Encoding transferEncoding_ = Encoding::Other;
  bool typeContinues_ = false;
  bool encodingContinues_ = false;
  bool replay_ = false;
  // The line break of the last text line, written when another line
  // follows and dropped when a boundary does.
  bool pendingLineEnd_ = false;
  OutputFile output_;
};

}  // namespace qarvo
