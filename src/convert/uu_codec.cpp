// UU and XX decoding and UU encoding. A line is a count character and
// groups of four characters, each group three bytes, most significant bits
// first; the two encodings differ only in their alphabets.
#include "convert/uu_codec.h"

#include <cstring>
#include <string_view>

#include "console/output.h"
#include "convert/convert_texts.h"
#include "platform/platform.h"
#include "zip/member_info.h"

namespace qarvo {
namespace {

constexpr std::string_view kXxAlphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr uint32_t kLineBytes = 45;
constexpr char kGrave = 0x60;

// The length is checked first, so a line shorter than the word never matches and memcmp stays
// inside the line.
bool startsWith(const LineReader& reader, std::string_view word) {
  return reader.lineLength() >= static_cast<int>(word.size()) &&
         std::memcmp(reader.line(), word.data(), word.size()) == 0;
}

// "begin <octal mode> <name>": what does not match keeps the defaults
// (mode 0, name "0").
void parseBeginLine(std::string_view line, uint16_t* mode, std::string* name) {
  // The caller has already matched "begin", so parsing starts just behind its five letters.
  size_t i = 5;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t digits = i;
  uint32_t value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') value = value * 8 + static_cast<uint32_t>(line[i++] - '0');
  // Without an octal digit the rest of the line is ignored, so a name with no mode before it is
  // not taken either.
  if (i == digits) return;
  *mode = static_cast<uint16_t>(value);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  if (i > start) *name = std::string(line.substr(start, i - start));
}

// Zero becomes a grave accent instead of a space, so no encoded line holds blanks. Other values
// are offset by 0x20: a full line's count of 45 gives 'M' (0x4D).
char encodeValue(uint32_t value) { return value == 0 ? kGrave : static_cast<char>(0x20 + value); }

}  // namespace

UuDecoder::UuDecoder(ConvertSettings& settings, UuAlphabet alphabet) : FormatDecoder(settings) {
  // -1 marks a character outside the alphabet. decodeBody rejects it as a line's count but reads
  // it as zero among the data.
  for (int32_t& entry : decodeTable_) entry = -1;
  if (alphabet == UuAlphabet::Uu) {
    for (int c = 0x20; c <= 0x5F; ++c) decodeTable_[c] = c - 0x20;
    // Space and grave accent both stand for zero, so files from either kind of encoder decode
    // alike.
    decodeTable_[static_cast<uint8_t>(kGrave)] = 0;
  } else {
    // A character's value is its position in the alphabet: '+' is 0, 'h' is 45, 'z' is 63.
    for (size_t i = 0; i < kXxAlphabet.size(); ++i) decodeTable_[static_cast<uint8_t>(kXxAlphabet[i])] = static_cast<int32_t>(i);
  }
}

int UuDecoder::decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) {
  mode_ = mode;
  modeBits_ = 0;
  decodedCount_ = 0;
  LineReader reader(sourceName);
  if (!reader.isOpen() || !reader.allocateBuffers()) return fail(Fatal::UuSourceOpen);
  std::string outputName = "0";
  for (;;) {
    int status = reader.readLine();
    // Tested before the end status, so a begin line that arrives together with kEnd still counts.
    // Other text ahead of the section is passed over.
    if (startsWith(reader, "begin")) break;
    if (status == LineReader::kEnd) return fail(Fatal::UuNoBegin);
  }
  parseBeginLine(std::string_view(reader.line(), static_cast<size_t>(reader.lineLength())), &modeBits_, &outputName);
  OutputFile output;
  if (mode_ == DecodeMode::Extract) {
    int decision = prepareOutputFile(outputName, extractDirectory);
    if (decision == kOutputStop) return fail(Fatal::NoFilesFound);
    // A skip ends the decode as a failed open does, because the section carries only this one
    // file.
    if (decision == kOutputSkip || !output.open(outputName)) return fail(Fatal::UuDestinationOpen);
  }
  // List mode decodes the body too, with the output left unopened: the file's size is known only
  // by adding up the decoded lines.
  if (!decodeBody(reader, output)) return result();
  // The begin line's mode, as far as the umask allows: encoders write a
  // fixed mode as often as the file's own, which must not make a decoded
  // file writable by others.
  if (mode_ == DecodeMode::Extract && !output.commit(-1, umaskedPermissions(modeBits_)))
    return fail(Fatal::DestinationWrite);
  if (!addResult(outputName, reader.size(), decodedCount_, sourceDosTime(reader), 0, modeBits_, 0, {}))
    return result();
  files_.markWritten(outputName, outputName, 0);
  return 0;
}

bool UuDecoder::decodeBody(LineReader& reader, OutputFile& output) {
  uint8_t bytes[LineReader::kLineMax];
  for (;;) {
    int status = reader.readLine();
    // This has to come before the count is looked up: 'e' is no UU character and would be refused
    // as a bad count, while in XX it would pass as a count of 42.
    if (startsWith(reader, "end")) return true;
    const auto* line = reinterpret_cast<const uint8_t*>(reader.line());
    int length = reader.lineLength();
    if (length > 0) {
      int n = decodeTable_[line[0]];
      if (n < 0) {
        fail(Fatal::UuBadCount);
        return false;
      }
      // Positions past the end of a short line, and characters outside
      // the alphabet, count as zero.
      auto value = [&](int at) -> uint32_t {
        return at < length && decodeTable_[line[at]] > 0 ? static_cast<uint32_t>(decodeTable_[line[at]]) : 0;
      };
      uint32_t produced = 0;
      // The count alone decides how many bytes come out; anything on the line behind the groups it
      // needs is never looked at. A count of 4 takes two groups: three bytes from the first, one
      // from the second.
      for (int at = 1; n > 0; at += 4, n -= 3) {
        // Four 6-bit values make one 24-bit number: "0V%T" is 16, 54, 5, 52, which gives 0x436174,
        // the bytes of "Cat".
        uint32_t v = value(at) << 18 | value(at + 1) << 12 | value(at + 2) << 6 | value(at + 3);
        bytes[produced++] = static_cast<uint8_t>(v >> 16);
        if (n > 1) bytes[produced++] = static_cast<uint8_t>(v >> 8);
        if (n > 2) bytes[produced++] = static_cast<uint8_t>(v);
      }
      decodedCount_ += produced;
      if (mode_ == DecodeMode::Extract && !output.write(bytes, produced)) {
        fail(Fatal::DestinationWrite);
        return false;
      }
    }
    // Checked last, so data on the final line is still decoded. A source that stops without "end"
    // is accepted.
    if (status == LineReader::kEnd) return true;
  }
}

int UuEncoder::encode(const std::string& inputPath) {
  FileStream input(inputPath, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!input.isOpen()) return 1;
  size_t slash = inputPath.find_last_of("/\\");
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = inputPath.rfind('.');
  // A dot inside a folder name is no extension: "a/data.zip" gives "a/data.uue", but
  // "dir.v1/readme" gives "dir.v1/readme.uue".
  outputName_ = inputPath.substr(0, dot == std::string::npos || dot < nameStart ? inputPath.size() : dot) + ".uue";
  if (settleExistingOutput(outputName_, settings_) != kOutputGo) return 1;
  OutputFile output;
  if (!output.open(outputName_)) return 1;
  // The name goes in without its folder but with its extension, which the .uue name has lost, so
  // decoding can restore it.
  std::string header = "begin 766 " + inputPath.substr(nameStart) + "\r\n";
  if (!output.write(header.data(), static_cast<uint32_t>(header.size()))) return 1;
  bytesOut_ = static_cast<uint32_t>(header.size());
  if (!writeBody(input, output)) return 1;
  // The lone grave accent is a line with count zero, which decodes to no bytes.
  static constexpr std::string_view kClosing = "`\r\nend\r\n";
  if (!output.write(kClosing.data(), kClosing.size())) return 1;
  bytesOut_ += kClosing.size();
  return output.commit(-1, 0) ? 0 : 1;
}

// One line per block of 45 bytes; a short block can only be the last.
bool UuEncoder::writeBody(FileStream& input, OutputFile& output) {
  std::string buffer;
  uint8_t block[kLineBytes];
  for (;;) {
    uint32_t count = 0;
    if (input.read(block, kLineBytes, &count) != 0) return false;
    if (count == 0) break;
    bytesIn_ += count;
    // Clears what the previous block left behind, since the last group may read past count: with
    // 43 bytes it also takes block[43] and block[44]. It cannot run past the array, as 45 is a
    // multiple of 3.
    std::memset(block + count, 0, kLineBytes - count);
    buffer += encodeValue(count);
    for (uint32_t i = 0; i < count; i += 3) {
      buffer += encodeValue(block[i] >> 2);
      buffer += encodeValue((block[i] & 3) << 4 | block[i + 1] >> 4);
      buffer += encodeValue((block[i + 1] & 15) << 2 | block[i + 2] >> 6);
      buffer += encodeValue(block[i + 2] & 63);
    }
    buffer += "\r\n";
    // A full line takes 63 characters (count, 60 of data, CR LF), so the buffer goes out after 65
    // lines, at 4095 characters.
    if (buffer.size() >= 4090 || count < kLineBytes) {
      if (!output.write(buffer.data(), static_cast<uint32_t>(buffer.size()))) return false;
      bytesOut_ += static_cast<uint32_t>(buffer.size());
      buffer.clear();
    }
    if (count < kLineBytes) return true;
  }
  // Reached only when the input's length is a multiple of 45, zero included; a short last block
  // has returned above.
  if (!output.write(buffer.data(), static_cast<uint32_t>(buffer.size()))) return false;
  bytesOut_ += static_cast<uint32_t>(buffer.size());
  return true;
}

void UuEncoder::showStart(const std::string& inputPath) const {
  endLine();
  endLine();
  writeText(texts::kEncodeHeading);
  printVisible(inputPath);
  endLine();
}

// Needs a finished encode, which sets the two byte counts and the output name shown here.
void UuEncoder::showResult() const {
  endLine();
  writeText(texts::kEncodeTitle);
  writeText(texts::kEncodeTitleName);
  endLine();
  writeText(texts::kEncodeRule);
  writeText("----");
  endLine();
  printFormat("%8lu  ", static_cast<unsigned long>(bytesOut_));
  writeText(texts::kEncodeLabel);
  printFormat("%8lu  ----", static_cast<unsigned long>(bytesIn_));
  int ratio = savingsRatio(bytesIn_, bytesOut_);
  // The ratio is in tenths of a percent: 253 prints as 25.3%.
  printFormat("(%2u.%u%%)", static_cast<unsigned>(ratio / 10), static_cast<unsigned>(ratio % 10));
  writeText("  ----    ----   ");
  printVisible(outputName_);
  endLine();
  endLine();
}

}  // namespace qarvo
