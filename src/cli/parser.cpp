// Command-line parsing and list files.
#include "cli/parser.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "cli/command_settings.h"
#include "cli/job_options.h"
#include "cli/options.h"
#include "console/errors.h"
#include "console/output.h"
#include "console/texts.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

constexpr size_t kListLineMax = 250;

// Reads a list file through one 1024-byte buffer: a line ends at a line
// feed, or at a carriage return and line feed (a list written on Windows),
// empty lines are skipped and a line keeps at most 250 characters.
class ListFileReader {
 public:
  explicit ListFileReader(FileStream& stream) : stream_(stream) {}

  // The next non-empty line (before trimming); false at the end of the file.
  bool next(std::string* line) {
    for (;;) {
      line->clear();
      auto append = [line](char c) {
        if (line->size() < kListLineMax) line->push_back(c);
      };
      int c;
      // A CR is held back until the next byte shows whether it ends the line.
      bool heldCr = false;
      while ((c = get()) >= 0 && c != '\n') {
        if (heldCr) append('\r');
        heldCr = c == '\r';
        if (!heldCr) append(static_cast<char>(c));
      }
      if (heldCr && c < 0) append('\r');
      if (!line->empty()) return true;
      if (c < 0) return false;
    }
  }

 private:
  int get() {
    if (position_ == count_) {
      uint32_t got = 0;
      if (stream_.read(buffer_, sizeof buffer_, &got) != 0 || got == 0) return -1;
      count_ = got;
      position_ = 0;
    }
    return static_cast<unsigned char>(buffer_[position_++]);
  }

  FileStream& stream_;
  char buffer_[1024];
  uint32_t position_ = 0;
  uint32_t count_ = 0;
};

// Leading blanks (spaces, tabs, CR, LF) skipped, trailing spaces removed.
std::string trimSpecification(const std::string& line) {
  size_t start = line.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  size_t end = line.size();
  while (end > start && line[end - 1] == ' ') --end;
  return line.substr(start, end - start);
}

bool commandNamed = false;

// Where `/` begins absolute paths, an argument that begins with it is a
// path when the word after it (up to any `=`) holds another `/`, or when a
// file or folder of exactly that name exists; otherwise it is an option.
// So "/ext" and "/-sort=name" stay options, while "/home/me/a.zip", "/srv"
// and "/srv/" are paths.
bool isAbsolutePath(const char* text) {
  if (text[0] != '/' || !slashBeginsPaths()) return false;
  std::string_view word(text + 1);
  if (word.substr(0, word.find('=')).find('/') != std::string_view::npos) return true;
  uint32_t attributes = kAttrInvalid;
  getAttributes(text, &attributes);
  return attributes != kAttrInvalid;
}

}  // namespace

bool isOptionArgument(char first) {
  return first == jobOptions.optionChar || first == '-' || first == '/';
}

std::optional<Fatal> parseOption(const char* text) {
  OptionId id = OptionId::None;
  int row = 0;
  int found = findOption(text, kOptionTable, &id, &row);
  if (found == kNoMatch) return Fatal::UnknownOption;
  if (found == kAmbiguous) return Fatal::AmbiguousOption;
  const OptionEntry& entry = kOptionTable[row];
  if (!entry.handler) {
    writeText(texts::kNoEffectBefore);
    printText(text);
    endLine();
    writeText(texts::kNoEffectAfter);
    endLine();
    endLine();
    return std::nullopt;
  }
  int count = 1;
  // A handler's result is the number of the error to report.
  int result = entry.handler(jobOptions, text, id, &count);
  if (result != 0) return static_cast<Fatal>(result);
  jobOptions.optionCount += count;
  if (jobOptions.command != Command::None) commandNamed = true;
  return std::nullopt;
}

void readListFile(const char* fileName, bool toExclude) {
  std::string path(fileName);
  toForwardSlashes(path);
  FileStream stream(path, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!stream.isOpen()) fatalError(Fatal::CantOpenListFile, fileName);
  ListFileReader reader(stream);
  FileSpecList& selection = fileSelection();
  std::string line;
  while (reader.next(&line)) {
    std::string spec = trimSpecification(line);
    if (toExclude)
      selection.addExclude(spec);
    else
      selection.addInclude(spec);
  }
}

void parseCommandLine(char** arguments) {
  const char* archiveName = nullptr;
  const char* destination = nullptr;
  commandNamed = false;
  for (char** argument = arguments; *argument; ++argument) {
    const char* text = *argument;
    if (isOptionArgument(text[0]) && !isAbsolutePath(text)) {
      if (std::optional<Fatal> error = parseOption(text + 1)) {
        showBanner();
        fatalError(*error, text + 1);
      }
    } else if (text[0] == jobOptions.listChar) {
      readListFile(text + 1, false);
    } else if (!archiveName) {
      archiveName = text;
    } else if (!destination && zipArchive().trySetDestination(text)) {
      destination = text;
    } else {
      fileSelection().addInclude(text);
    }
  }
  if (destination && jobOptions.command != Command::Extract) fileSelection().addInclude(destination);
  if (archiveName) zipArchive().setArchiveName(archiveName, nameRulesFor(jobOptions, commandNamed));
  showBanner();
  applyConfiguration();
  const std::string& stored = zipArchive().givenName();
  if (modifiesArchive(jobOptions.command) && stored.find_first_of("*?") != std::string::npos)
    fatalError(Fatal::CantCreate, archiveName);
  if (!archiveName && needsArchiveName(jobOptions.command)) fatalErrorWithHelp(Fatal::NoZipSpecified, nullptr);
}

}  // namespace qarvo
