// Format detection and the conversion listing. Each content probe opens its
// own reader, looks at the first lines or bytes only, and closes it again;
// a source that cannot be opened answers no to every probe.
#include "convert/format_converter.h"

#include <cstring>
#include <string_view>

#include "console/output.h"
#include "convert/binhex_decoder.h"
#include "convert/convert_texts.h"
#include "convert/gzip_reader.h"
#include "convert/mime_decoder.h"
#include "convert/tar_reader.h"
#include "convert/uu_codec.h"
#include "platform/platform.h"
#include "zip/member_info.h"
#include "zip/text_probe.h"

namespace qarvo {
namespace {

// Picks a source format from the file's extension or, when its name has no dot, from its content,
// runs the matching decoder and prints the records it collected as a table. detect() has to come
// before convert(), which chooses the decoder from the format_ that detect() stored. The decoder
// stays owned by the converter after decoding, because listResults() and nextResult() read its
// record list. A failed conversion sets format_ back to None but keeps the decoder.
constexpr int kProbeLines = 51;

// The length test comes first because the view built from the line is as long as the word; a
// shorter line would be read past its end.
bool startsWithNoCase(const LineReader& reader, std::string_view word) {
  return reader.lineLength() >= static_cast<int>(word.size()) &&
         compareNoCase(std::string_view(reader.line(), word.size()), word, word.size()) == 0;
}

// Reads the source line by line (a last line without a line break counts)
// and hands each to `visit` with its number from 1, until it answers true
// (found) or the lines run out.
template <typename Visit>
bool anyLine(const std::string& path, Visit visit) {
  if (!isPlainFile(path)) return false;
  LineReader reader(path);
  if (!reader.isOpen() || !reader.allocateBuffers()) return false;
  for (int number = 1;; ++number) {
    int status = reader.readLine();
    // An end status can still come with characters, so only an end with an empty line stops here;
    // otherwise the rest is visited before the loop ends below.
    if (status == LineReader::kEnd && reader.lineLength() == 0) return false;
    if (visit(reader, number)) return true;
    if (status == LineReader::kEnd) return false;
  }
}

// A begin line among the first 51 lines, and after it a line that starts
// with one of `ends` (the zero-count line that closes a section).
bool probeSection(const std::string& path, std::string_view ends) {
  bool begun = false, tooLate = false;
  bool stopped = anyLine(path, [&](const LineReader& reader, int number) {
    // Once a begin line is seen the line limit no longer applies, and the search for the closing
    // line may run to the end of the source. The length test keeps an empty line from being
    // indexed.
    if (begun) return reader.lineLength() > 0 && ends.find(reader.line()[0]) != std::string_view::npos;
    tooLate = number > kProbeLines;
    begun = !tooLate && startsWithNoCase(reader, "begin");
    return tooLate;
  });
  return stopped && !tooLate;
}

// A line beginning with `word` among the first `lines` lines.
bool probeWord(const std::string& path, std::string_view word, int lines) {
  bool tooLate = false;
  bool stopped = anyLine(path, [&](const LineReader& reader, int number) {
    // Checked before the word, so a match on a line past the limit still leaves tooLate set and
    // the probe answers no.
    tooLate = number > lines;
    return tooLate || startsWithNoCase(reader, word);
  });
  return stopped && !tooLate;
}

// A line's first character encodes its byte count. Zero is written as a backquote or a space in
// UU, and as a plus sign in XX.
bool probeUu(const std::string& path) { return probeSection(path, "` "); }
bool probeXx(const std::string& path) { return probeSection(path, "+"); }
bool probeBinHex(const std::string& path) {
  return probeWord(path, "(This file must be converted with BinHex 4.0)", kProbeLines);
}
bool probeMime(const std::string& path) { return probeWord(path, "mime-version:", kProbeLines - 1); }

bool probeGzip(const std::string& path) {
  FileStream stream(path, Access::Read, Share::Read, Disposition::OpenExisting);
  uint8_t magic[2];
  uint32_t got = 0;
  // The conditions rely on their order: the bytes are compared only after a full two-byte read, so
  // an empty or one-byte file answers no without its unset bytes being looked at.
  return stream.isOpen() && stream.read(magic, 2, &got) == 0 && got == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// Zip has no case here, so it is accepted on its extension alone; decoderFor() has no decoder for
// it, and convert() then reports UnknownFormat.
bool contentAgrees(SourceFormat format, const std::string& path) {
  switch (format) {
    case SourceFormat::Uue: return probeUu(path);
    case SourceFormat::Xxe: return probeXx(path);
    case SourceFormat::BinHex: return probeBinHex(path);
    case SourceFormat::Mime: return probeMime(path);
    case SourceFormat::Tar: return isTarFile(path);
    case SourceFormat::Gzip: return probeGzip(path);
    default: return true;
  }
}

// The first probe that agrees wins. MIME goes first because a mail message can also carry a UU
// section and would satisfy both probes. Tar and gzip are not tried, so such a file needs its
// extension to be recognised.
SourceFormat formatByContent(const std::string& path) {
  if (probeMime(path)) return SourceFormat::Mime;
  if (probeUu(path)) return SourceFormat::Uue;
  if (probeXx(path)) return SourceFormat::Xxe;
  if (probeBinHex(path)) return SourceFormat::BinHex;
  return SourceFormat::None;
}

// The extension decides by its leading characters: ".gz", ".GZIP" and
// ".gz2" are gzip alike, ".uuencoded" is UU; only ".z" and ".Z" must match
// whole. Any other extension leaves MIME as the one content that counts.
SourceFormat formatByExtension(std::string_view extension, const std::string& path) {
  struct Rule {
    std::string_view prefix;
    SourceFormat format;
  };
  static constexpr Rule kRules[] = {
      {".UUE", SourceFormat::Uue}, {".XXE", SourceFormat::Xxe}, {".HQX", SourceFormat::BinHex},
      {".TAR", SourceFormat::Tar}, {".ZIP", SourceFormat::Zip}, {".GZ", SourceFormat::Gzip},
      {".TGZ", SourceFormat::Gzip}, {".MIM", SourceFormat::Mime}, {".MME", SourceFormat::Mime},
  };
  // No prefix in the table begins another, so the order of the rules does not affect the outcome.
  // An extension shorter than a prefix, such as ".g" against ".GZ", cannot match it.
  for (const Rule& rule : kRules)
    if (extension.size() >= rule.prefix.size() && compareNoCase(extension, rule.prefix, rule.prefix.size()) == 0)
      return rule.format;
  if (extension == ".z" || extension == ".Z") return SourceFormat::Gzip;
  return probeMime(path) ? SourceFormat::Mime : SourceFormat::None;
}

// The caller owns the decoder. UU and XX share one class and differ only in the alphabet; a null
// result means that the format cannot be converted.
std::unique_ptr<FormatDecoder> decoderFor(SourceFormat format, ConvertSettings& settings) {
  switch (format) {
    case SourceFormat::Uue: return std::make_unique<UuDecoder>(settings, UuAlphabet::Uu);
    case SourceFormat::Xxe: return std::make_unique<UuDecoder>(settings, UuAlphabet::Xx);
    case SourceFormat::BinHex: return std::make_unique<BinHexDecoder>(settings);
    case SourceFormat::Mime: return std::make_unique<MimeDecoder>(settings);
    case SourceFormat::Tar: return std::make_unique<TarReader>(settings);
    case SourceFormat::Gzip: return std::make_unique<GzipReader>(settings);
    default: return nullptr;
  }
}

std::string_view labelOf(SourceFormat format) {
  switch (format) {
    case SourceFormat::Uue: return texts::kLabelUue;
    case SourceFormat::Xxe: return texts::kLabelXxe;
    case SourceFormat::BinHex: return texts::kLabelBinHex;
    case SourceFormat::Mime: return texts::kLabelMime;
    case SourceFormat::Tar: return texts::kLabelTar;
    default: return texts::kLabelGzip;
  }
}

bool keepsUnixTime(SourceFormat format) { return format == SourceFormat::Tar || format == SourceFormat::Gzip; }

// Both forms are six characters wide, a blank taking the place of the half-day letter, so the
// columns after them stay aligned. On the 12-hour clock 13:05 prints as 01:05p, noon stays 12, and
// midnight stays 00 with an a.
void printClock(int hours, int minutes, bool clock24) {
  if (clock24) {
    printFormat("%02d:%02d ", hours, minutes);
    return;
  }
  char half = hours >= 12 ? 'p' : 'a';
  if (hours > 12) hours -= 12;
  printFormat("%02d:%02d%c", hours, minutes, half);
}

// Tar and gzip keep seconds since 1970, shown in local time; the other
// formats keep a DOS date and time already.
void printDateTime(uint32_t time, SourceFormat format, bool clock24) {
  DosDateTime dos = time;
  if (keepsUnixTime(format)) {
    // Moves the start of the count from 1970 to 1601, 11644473600 seconds earlier, and turns
    // seconds into units of 100 nanoseconds.
    dos = dosFromFileTime((static_cast<FileTime>(time) + 11644473600u) * 10000000u);
    // Zero has no valid month or day to unpack, so a fixed date and midnight are printed instead.
    if (dos == 0) {
      writeText(" 00/00/1980 ");
      printClock(0, 0, clock24);
      return;
    }
  }
  // The top seven bits count years from 1980: 44 gives 124, printed as 24 after the remainder by
  // 100. Month, day, hour and minute follow in 4, 5, 5 and 6 bits; the seconds in the lowest five
  // bits are not shown.
  int year = 80 + static_cast<int>(dos >> 25);
  printFormat(" %02d/%02d/%02d ", static_cast<int>((dos >> 21) & 15), static_cast<int>((dos >> 16) & 31),
              year % 100);
  printClock(static_cast<int>((dos >> 11) & 31), static_cast<int>((dos >> 5) & 63), clock24);
}

void printResult(const ConvertedFile& record, SourceFormat format, bool clock24) {
  printFormat("%8lu  ", static_cast<unsigned long>(record.size));
  writeText(labelOf(format));
  printFormat("%8lu     ", static_cast<unsigned long>(record.encodedSize));
  // Tar stores its members uncompressed, so their saving is set to zero. The ratio is in tenths of
  // a percent: 457 prints as (45.7%).
  int ratio = format == SourceFormat::Tar ? 0 : savingsRatio(record.encodedSize, record.size);
  printFormat("(%2u.%u%%)", static_cast<unsigned>(ratio / 10), static_cast<unsigned>(ratio % 10));
  printDateTime(record.time, format, clock24);
  writeText("  --------  ");
  // Type flag 5 is a tar folder entry. The permission letters are fixed for each kind and do not
  // reflect the record's mode bits.
  writeText(record.typeFlag == '5' ? "drw-    " : "-rw-    ");
  printVisible(record.name);
  endLine();
}

// The first two parts are 54 and 22 characters long, which puts the name heading at column 76,
// where printResult() starts the names. A width changed in one must be changed in the other.
void printColumnTitles() {
  endLine();
  writeText(texts::kConvertTitle);
  writeText(texts::kConvertTitleMiddle);
  writeText(texts::kConvertTitleName);
  endLine();
  writeText(texts::kConvertRule);
  writeText(texts::kConvertRuleMiddle);
  writeText("----");
  endLine();
}

}  // namespace

// The settings are kept by reference, so they must outlive the converter; overwrite answers given
// during decoding are stored in the caller's record.
FormatConverter::FormatConverter(DecodeMode mode, std::string sourceName, ConvertSettings& settings)
    : mode_(mode), sourceName_(std::move(sourceName)), settings_(settings) {}

FormatConverter::~FormatConverter() = default;

SourceFormat FormatConverter::detect() {
  format_ = SourceFormat::None;
  if (sourceName_.empty()) return format_;
  size_t dot = sourceName_.rfind('.');
  SourceFormat chosen = dot == std::string::npos ? formatByContent(sourceName_)
                                                 : formatByExtension(std::string_view(sourceName_).substr(dot),
                                                                     sourceName_);
  // A format picked by content is probed a second time here; each probe opens the file afresh, so
  // the repeat does not change the outcome.
  if (chosen != SourceFormat::None && contentAgrees(chosen, sourceName_)) format_ = chosen;
  return format_;
}

std::optional<Fatal> FormatConverter::convert() {
  // Replacing the decoder drops the results of an earlier conversion.
  decoder_ = decoderFor(format_, settings_);
  if (!decoder_) {
    format_ = SourceFormat::None;
    return Fatal::UnknownFormat;
  }
  // The return value is not needed, since the decoder keeps its first error for errorCode(). The
  // empty folder argument leaves output paths as the decoded names give them.
  decoder_->decode(mode_, sourceName_, {});
  if (decoder_->errorCode()) format_ = SourceFormat::None;
  return decoder_->errorCode();
}

void FormatConverter::listResults() const {
  if (mode_ == DecodeMode::Extract)
    writeText("Extracting file: ");
  else
    writeText(texts::kConvertListHeading);
  printVisible(sourceName_);
  endLine();
  if (!decoder_ || decoder_->files().count() == 0) {
    endLine();
    return;
  }
  bool titled = false;
  for (const ConvertedFile& record : decoder_->files().records()) {
    // When extracting, only files that were really written are listed. The titles wait for the
    // first record that passes, so a run that wrote nothing prints no table head.
    if (mode_ == DecodeMode::Extract && !record.written) continue;
    if (!titled) printColumnTitles();
    titled = true;
    printResult(record, format_, settings_.clock24);
  }
  endLine();
}

// Hands out a copy, and leaves the caller's record untouched when nothing is left. convert() does
// not rewind the cursor, so reading a new set of results must begin with first = true.
bool FormatConverter::nextResult(ConvertedFile* record, bool first) {
  if (first) cursor_ = 0;
  if (!decoder_ || cursor_ >= decoder_->files().count()) return false;
  *record = decoder_->files().records()[cursor_++];
  return true;
}

// Only the two letters PK are compared, so other ZIP records at the start of a file, such as the
// end record of an empty archive, pass too. A file that cannot be opened or is shorter answers
// false.
bool FormatConverter::isZipFile(const std::string& path) {
  FileStream stream(path, Access::Read, Share::Read, Disposition::OpenExisting);
  uint8_t magic[2];
  uint32_t got = 0;
  return stream.isOpen() && stream.read(magic, 2, &got) == 0 && got == 2 && magic[0] == 0x50 && magic[1] == 0x4B;
}

}  // namespace qarvo
