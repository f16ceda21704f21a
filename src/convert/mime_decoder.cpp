// The MIME decoder: a line-driven state machine. Headers are read until an
// empty line; the top-level headers of a multipart message are followed by
// a preamble up to the first boundary line; each part's headers are
// followed by its body up to the next boundary line. Parts stream straight
// to their files: nothing is gathered in memory, however long a part runs.
#include "convert/mime_decoder.h"

#include <cstdio>

#include "platform/platform.h"

namespace qarvo {
namespace {

// Codes 2 to 5 are the multipart subtypes that isMultipartSubtype() accepts, so any code added
// here for another type must stay outside that range.
constexpr int16_t kSubtypePlain = 1;
constexpr int16_t kSubtypeOctetStream = 13;

bool startsWithNoCase(std::string_view text, std::string_view word) {
  // The size test comes first, so a text shorter than the word fails instead of matching on its
  // few characters.
  return text.size() >= word.size() && compareNoCase(text.substr(0, word.size()), word, word.size()) == 0;
}

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Matches by prefix, so parameters or blanks after the keyword do no harm. Only Base64 and
// QuotedPrintable change how decodeLine() works; the other values all pass a line through as it
// is.
MimeDecoder::Encoding encodingOf(std::string_view value) {
  if (startsWithNoCase(value, "quoted-printable")) return MimeDecoder::Encoding::QuotedPrintable;
  if (startsWithNoCase(value, "base64")) return MimeDecoder::Encoding::Base64;
  if (startsWithNoCase(value, "binary")) return MimeDecoder::Encoding::Binary;
  if (!value.empty() && (value.front() == '7' || value.front() == '8')) return MimeDecoder::Encoding::SevenOrEightBit;
  return MimeDecoder::Encoding::Other;
}

// The type keyword; None for one not known, which leaves the type as it was.
MimeDecoder::Type typeOf(std::string_view value) {
  struct Entry {
    std::string_view word;
    MimeDecoder::Type type;
  };
  static constexpr Entry kTypes[] = {
      {"application", MimeDecoder::Type::Application}, {"audio", MimeDecoder::Type::Audio},
      {"image", MimeDecoder::Type::Image},             {"multipart", MimeDecoder::Type::Multipart},
      {"message", MimeDecoder::Type::Message},         {"text", MimeDecoder::Type::Text},
      {"video", MimeDecoder::Type::Video},
  };
  for (const Entry& entry : kTypes)
    if (startsWithNoCase(value, entry.word)) return entry.type;
  return MimeDecoder::Type::None;
}

// Subtype codes; an extension subtype (x-...) leaves the code as it was.
int16_t subtypeOf(std::string_view value, int16_t current) {
  struct Entry {
    std::string_view word;
    int16_t code;
  };
  static constexpr Entry kSubtypes[] = {{"octet-stream", kSubtypeOctetStream}, {"mixed", 2}, {"alternative", 3},
                                        {"parallel", 4}, {"digest", 5}, {"plain", kSubtypePlain}};
  for (const Entry& entry : kSubtypes)
    if (startsWithNoCase(value, entry.word)) return entry.code;
  if (!value.empty() && (value.front() == 'x' || value.front() == 'X')) return current;
  // An unknown subtype gives 0, which checkHeaders() refuses for a multipart. With multipart/x-foo
  // the code stays at the 2 that parseHeaderLine() has just set, and the message is accepted.
  return 0;
}

bool isMultipartSubtype(int16_t code) { return code >= 2 && code <= 5; }

// A parameter value: quotation marks removed, blanks outside them dropped,
// ending at a semicolon or at the closing quotation mark.
std::string parameterValue(std::string_view text) {
  // For `"a;b.txt" ; x=1` the result is `a;b.txt`: inside quotation marks a semicolon or a blank
  // is kept. A value whose closing mark is absent runs to the end of the text.
  std::string value;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      if (quoted) break;
      quoted = true;
    } else if (!quoted && c == ';') {
      break;
    } else if (quoted || (c != ' ' && c != '\t')) {
      value += c;
    }
  }
  return value;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string decodeQuotedPrintable(std::string_view line, bool* lineEnd) {
  std::string out;
  // A trailing `=` is a soft break: it is removed and the next line joins on directly. `A=3DB=`
  // gives `A=B` with *lineEnd false.
  bool softBreak = !line.empty() && line.back() == '=';
  if (softBreak) line.remove_suffix(1);
  for (size_t i = 0; i < line.size(); ++i) {
    // The bound keeps both digits inside the line. An `=` without two hex digits after it is
    // copied as plain text.
    int high = i + 2 < line.size() && line[i] == '=' ? hexValue(line[i + 1]) : -1;
    int low = high >= 0 ? hexValue(line[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high << 4 | low);
      i += 2;
    } else {
      out += line[i];
    }
  }
  *lineEnd = !softBreak;
  return out;
}

// Characters outside the alphabet (blanks, `=` padding) are skipped; a `-`
// ends the data.
std::string decodeBase64(std::string_view line, bool* endOfData) {
  std::string out;
  // The group starts empty on each call, so a line is decoded on its own.
  uint32_t group = 0, count = 0;
  for (char c : line) {
    if (c == '-') {
      *endOfData = true;
      break;
    }
    int value = base64Value(c);
    if (value < 0) continue;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>(group >> 16);
      out += static_cast<char>(group >> 8);
      out += static_cast<char>(group);
      group = count = 0;
    }
  }
  // A short last group holds 6 * count bits, and its top 8 form the first byte. `QQ==` gives 16 <<
  // 6 | 16 = 1040, and 1040 >> 4 = 65, `A`. Three characters hold 18 bits, enough for a second
  // byte; a single one holds only 6 and is dropped.
  if (count >= 2) out += static_cast<char>(group >> (6 * count - 8));
  if (count == 3) out += static_cast<char>(group >> 2);
  return out;
}

}  // namespace

// Feeds the source line by line to handleLine(), which keeps its place in state_. A Stop needs no
// closing work here: either finishPart() has already run, or no part was open, or an error leaves
// the output uncommitted.
int MimeDecoder::decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) {
  mode_ = mode;
  sourceName_ = sourceName;
  extractDirectory_ = extractDirectory;
  LineReader reader(sourceName);
  if (!reader.isOpen() || !reader.allocateBuffers()) return fail(Fatal::MimeSourceOpen);
  sourceSize_ = reader.size();
  sourceTime_ = sourceDosTime(reader);
  for (;;) {
    int status = reader.readLine();
    // A last line may arrive together with kEnd; it is still handled, and the second test below
    // then leaves the loop.
    if (status == LineReader::kEnd && reader.lineLength() == 0) break;
    // Counted before the line is handled, because replayFromStart() takes lineNumber_ as the
    // number of the first body line.
    ++lineNumber_;
    if (handleLine(std::string_view(reader.line(), static_cast<size_t>(reader.lineLength()))) == Step::Stop)
      return result();
    if (status == LineReader::kEnd) break;
  }
  // At the end of the source no boundary claims the held line break, so it belongs to the part.
  // Without an open part both calls do nothing.
  if (pendingLineEnd_) writePart("\r\n");
  if (!partName_.empty()) finishPart();
  return result();
}

MimeDecoder::Step MimeDecoder::handleLine(std::string_view line) {
  switch (state_) {
    case State::Headers:
      if (!line.empty()) {
        parseHeaderLine(line);
      } else if (!boundary_.empty() && !boundarySeen_) {
        if (!checkHeaders()) return Step::Stop;
        state_ = State::Preamble;
      } else {
        state_ = State::BodyStart;
      }
      return Step::Go;
    case State::Preamble:
      if (line.substr(0, boundary_.size()) == boundary_) {
        // boundary_ already begins with `--`; two more dashes after it mark the closing line. The
        // prefix has matched, so this substr cannot start past the end of the line.
        if (line.substr(boundary_.size(), 2) == "--") return Step::Stop;
        boundarySeen_ = true;
        startPart();
      }
      return Step::Go;
    case State::BodyStart:
      // The file is opened only when a first body line arrives. If that line is already a
      // boundary, handleBody() finishes the part at once and an empty file results.
      if (!checkHeaders() || !openPart()) return Step::Stop;
      if (replay_ && !replayFromStart()) return Step::Stop;
      state_ = State::Body;
      return handleBody(line);
    case State::Body:
      return handleBody(line);
  }
  return Step::Go;
}

MimeDecoder::Step MimeDecoder::handleBody(std::string_view line) {
  // Tested before decoding, since decodeBase64() would take the dashes of a boundary as the end of
  // data. boundary_ cannot be empty here: checkHeaders() refuses a multipart without one, and an
  // empty one would match every line.
  if (topType_ == Type::Multipart && line.substr(0, boundary_.size()) == boundary_) {
    // The line break before a boundary belongs to the boundary.
    pendingLineEnd_ = false;
    if (!finishPart()) return Step::Stop;
    if (line.substr(boundary_.size(), 2) == "--") return Step::Stop;
    startPart();
    return Step::Go;
  }
  bool lineEnd = false, endOfData = false;
  std::string bytes = decodeLine(line, &lineEnd, &endOfData);
  // The break of the previous line goes out only now that another line follows. Lines `a` and `b`
  // before a boundary give `a`, CR LF, `b`, with no break at the end.
  if (pendingLineEnd_ && !writePart("\r\n")) return Step::Stop;
  pendingLineEnd_ = lineEnd;
  if (!writePart(bytes)) return Step::Stop;
  // In a multipart message the part stays open until its boundary line; a single part is complete
  // here, and the rest of the source is not read.
  if (endOfData && topType_ != Type::Multipart) {
    finishPart();
    return Step::Stop;
  }
  return Step::Go;
}

// Each part starts from the defaults: its headers say what it is.
void MimeDecoder::startPart() {
  contentType_ = Type::Text;
  contentSubtype_ = kSubtypePlain;
  transferEncoding_ = Encoding::Other;
  nameParameter_.clear();
  typeContinues_ = encodingContinues_ = false;
  state_ = State::Headers;
}

void MimeDecoder::parseHeaderLine(std::string_view line) {
  // front() needs a line that is not empty, which handleLine() ensures.
  bool continuation = line.front() == ' ' || line.front() == '\t';
  if (continuation) {
    // A folded header may carry its value on the next line. After any other header both flags are
    // false, so its continuation lines are ignored.
    if (encodingContinues_) transferEncoding_ = encodingOf(skipBlanks(line));
    if (typeContinues_) parseParameters(line);
    return;
  }
  typeContinues_ = encodingContinues_ = false;
  if (startsWithNoCase(line, "content-transfer-encoding:")) {
    transferEncoding_ = encodingOf(skipBlanks(line.substr(26)));
    encodingContinues_ = true;
  } else if (startsWithNoCase(line, "content-type:")) {
    std::string_view value = skipBlanks(line.substr(13));
    Type type = typeOf(value);
    if (type != Type::None) contentType_ = type;
    // These defaults stand when no subtype is given, and must be set before subtypeOf(), which
    // returns the current code for an x- subtype.
    if (type == Type::Application) contentSubtype_ = kSubtypeOctetStream;
    if (type == Type::Multipart) contentSubtype_ = 2;
    size_t slash = value.find('/');
    size_t end = value.find_first_of("; \t");
    // A slash counts only before the first semicolon or blank, so the one in `text; name=a/b` is
    // not taken for a subtype. With no such delimiter, end is npos and the test still holds.
    if (slash != std::string_view::npos && slash < end) contentSubtype_ = subtypeOf(value.substr(slash + 1), contentSubtype_);
    parseParameters(value);
    typeContinues_ = true;
  } else if (startsWithNoCase(line, "content-disposition:")) {
    parseParameters(line.substr(20));
    // Shares the flag of the content type, so a filename on a folded line is found too.
    typeContinues_ = true;
  }
}

// Parameters start after each semicolon, and at the start of a
// continuation line.
void MimeDecoder::parseParameters(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    std::string_view parameter = skipBlanks(text.substr(at));
    if (startsWithNoCase(parameter, "name=")) {
      // A later name or filename replaces an earlier one, whichever header it comes from.
      nameParameter_ = parameterValue(parameter.substr(5));
    } else if (startsWithNoCase(parameter, "filename=")) {
      nameParameter_ = parameterValue(parameter.substr(9));
    } else if (startsWithNoCase(parameter, "boundary=") && !boundarySeen_ && boundary_.empty()) {
      // Only the message's own boundary divides it.
      boundary_ = "--" + parameterValue(parameter.substr(9));
    }
    size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos) break;
    at = semicolon + 1;
  }
}

bool MimeDecoder::checkHeaders() {
  // The first header block checked is the message's own. Its type is kept for the whole decode,
  // while contentType_ changes with each part.
  if (!topSeen_) {
    topSeen_ = true;
    topType_ = contentType_;
  }
  if (transferEncoding_ != Encoding::Base64 && contentType_ == Type::Text && topType_ != Type::Multipart &&
      topType_ != Type::Message)
    replay_ = true;
  if (contentType_ == Type::Multipart && boundary_.empty()) return failed(Fatal::MimeMissingBoundary);
  if (contentType_ == Type::Multipart && !isMultipartSubtype(contentSubtype_)) return failed(Fatal::MimeBadMultipartSubtype);
  // This holds for a part as well as for the whole message.
  if (contentType_ == Type::Message) return failed(Fatal::MimeMessagePart);
  return true;
}

bool MimeDecoder::openPart() {
  partName_ = nameParameter_;
  if (partName_.empty()) {
    char numbered[16];
    // Only unnamed parts use up a number, so the first of them is 001 even after named ones. The
    // longest result, `65535.TXT`, fits the buffer.
    std::snprintf(numbered, sizeof numbered, transferEncoding_ == Encoding::Base64 ? "%03u" : "%03u.TXT",
                  static_cast<unsigned>(partCounter_));
    partName_ = numbered;
    ++partCounter_;
  }
  partBytes_ = 0;
  pendingLineEnd_ = false;
  if (mode_ != DecodeMode::Extract) return true;
  int decision = prepareOutputFile(partName_, extractDirectory_);
  if (decision == kOutputStop) return failed(Fatal::NoFilesFound);
  // A skipped part ends the decode just as a failed open does; later parts are not tried.
  if (decision == kOutputSkip || !output_.open(partName_)) return failed(Fatal::MimeDestinationOpen);
  return true;
}

// A single-part text message is kept whole: the lines before the body
// (the headers and the empty line) are copied first.
bool MimeDecoder::replayFromStart() {
  replay_ = false;
  LineReader again(sourceName_);
  if (!again.isOpen() || !again.allocateBuffers()) return failed(Fatal::MimeSourceOpen);
  for (uint32_t number = 1; number < lineNumber_; ++number) {
    again.readLine();
    if (!writePart(std::string(again.line(), static_cast<size_t>(again.lineLength())) + "\r\n")) return false;
  }
  return true;
}

bool MimeDecoder::writePart(const std::string& bytes) {
  if (partName_.empty()) return true;
  // Counted in List mode too, so both modes report the same size.
  partBytes_ += static_cast<uint32_t>(bytes.size());
  if (mode_ == DecodeMode::Extract && !output_.write(bytes.data(), static_cast<uint32_t>(bytes.size())))
    return failed(Fatal::DestinationWrite);
  return true;
}

bool MimeDecoder::finishPart() {
  if (partName_.empty()) return true;
  std::string name = partName_;
  // Clearing the name marks the part as closed, so a further finishPart() or writePart() does
  // nothing.
  partName_.clear();
  if (mode_ == DecodeMode::Extract && !output_.commit(-1, 0)) return failed(Fatal::DestinationWrite);
  // A record that cannot be kept ends the decode as a destination failure.
  if (!addResult(name, sourceSize_, partBytes_, sourceTime_, 0, 0, 0, {})) {
    // Set directly because fail() would keep an error recorded earlier.
    error_ = Fatal::MimeDestinationOpen;
    return false;
  }
  // Marked by index, since two parts may have the same name; the size 0 leaves the recorded sizes
  // alone.
  files_.markWrittenAt(files_.count() - 1, name, 0);
  return true;
}

std::string MimeDecoder::decodeLine(std::string_view line, bool* lineEnd, bool* endOfData) const {
  // Each decoder sets only its own flag and relies on the caller to start both as false. Base64
  // leaves *lineEnd alone, so its lines join without breaks.
  switch (transferEncoding_) {
    case Encoding::QuotedPrintable: return decodeQuotedPrintable(line, lineEnd);
    case Encoding::Base64: return decodeBase64(line, endOfData);
    default:
      *lineEnd = true;
      return std::string(line);
  }
}

}  // namespace qarvo
