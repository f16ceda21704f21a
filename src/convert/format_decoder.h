// The base of the converters' decoders (UU and XX, BinHex, MIME, tar,
// gzip): the list of files a decode produced or found, the step that names
// and settles each output file, and the file a decoder writes into.
//
// A decoded name comes from a foreign file and is never trusted: a name
// that is absolute, carries a drive or climbs with `..` is refused before
// anything is created. A decoded file is written under a temporary name in
// the folder it belongs to and renamed only when complete, so a decode that
// fails part-way leaves no half-file under the final name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/codes.h"
#include "convert/convert_settings.h"
#include "platform/stream.h"

namespace qarvo {

enum class SourceFormat : int { None = 0, Zip = 1, Uue = 2, Xxe = 3, BinHex = 4, Mime = 5, Tar = 6, Gzip = 7 };

// Extract writes every decoded file; List decodes and counts only.
enum class DecodeMode : int16_t { Extract = 0, List = 1 };

// Results of prepareOutputFile.
enum OutputDecision : int { kOutputSkip = 0, kOutputGo = 1, kOutputStop = 2 };

struct ConvertedFile {
  std::string name;          // the output path, or the decoded name in List mode
  uint32_t size = 0;         // decoded bytes
  uint32_t encodedSize = 0;  // bytes of the encoded form
  // A DOS date and time for UU, XX, BinHex and MIME results; seconds since
  // 1970 (UTC) for tar and gzip results.
  uint32_t time = 0;
  bool written = false;
  uint16_t modeBits = 0;     // permissions from the source, else 0
  char typeFlag = 0;         // the tar type flag; '5' is a directory
  uint32_t auxValue = 0;     // tar: offset of the member's data
  std::string linkName;      // tar link target
};

class ConvertedFileList {
 public:
  // The list is bounded: a hostile source with countless members cannot
  // make it grow without end.
  static constexpr size_t kMaxRecords = 65535;

  bool append(ConvertedFile record);
  // The first record named `name`: takes `newName`, and `size` (when not 0)
  // as both sizes, and is marked written.
  void markWritten(const std::string& name, const std::string& newName, uint32_t size);
  // The same for the record at `index`, for a source that may hold two
  // members of one name.
  void markWrittenAt(size_t index, const std::string& newName, uint32_t size);
  const std::vector<ConvertedFile>& records() const { return records_; }
  size_t count() const { return records_.size(); }

 private:
  ConvertedFile* find(const std::string& name);
  std::vector<ConvertedFile> records_;
};

// A decoded file being written. open() makes a temporary file in the folder
// of the final path; commit() closes it, sets its time and renames it into
// place; a file never committed is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool open(const std::string& path);
  bool isOpen() const { return stream_ != nullptr; }
  bool write(const void* data, uint32_t count);
  // unixSeconds < 0 leaves the time of writing.
  bool commit(int64_t unixSeconds, uint16_t modeBits);
  void discard();

 private:
  std::unique_ptr<FileStream> stream_;
  std::string temporary_;
  std::string final_;
};

// The overwrite question for a path that exists (asked unless the run
// overwrites all); may rename the path. Returns an OutputDecision.
int settleExistingOutput(std::string& path, ConvertSettings& settings);

// Removes the temporary file of a decode that a fatal error ends.
void discardConversionOutput();

class FormatDecoder {
 public:
  explicit FormatDecoder(ConvertSettings& settings) : settings_(settings) {}
  virtual ~FormatDecoder() = default;
  FormatDecoder(const FormatDecoder&) = delete;
  FormatDecoder& operator=(const FormatDecoder&) = delete;

  // Returns 0 on success, 1 with errorCode() set on failure.
  virtual int decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) = 0;

  // The error that ends the run, none after a success.
  std::optional<Fatal> errorCode() const { return error_; }
  const ConvertedFileList& files() const { return files_; }

 protected:
  bool addResult(const std::string& name, uint32_t encodedSize, uint32_t size, uint32_t time, uint32_t auxValue,
                 uint16_t modeBits, char typeFlag, const std::string& linkName);
  // Settles where the decoded `name` goes: on kOutputGo `name` holds the
  // path to write (its folders exist where they may be made); kOutputSkip
  // when it is not to be written; kOutputStop when the user ended the
  // question.
  int prepareOutputFile(std::string& name, const std::string& extractDirectory);
  // Records the error (the first one stays) and returns 1, the result of
  // a failed decode.
  int fail(Fatal error);
  int result() const { return error_ ? 1 : 0; }

  std::optional<Fatal> error_;
  DecodeMode mode_ = DecodeMode::Extract;
  ConvertedFileList files_;
  ConvertSettings& settings_;
};

// The DOS date and time of a source file's last change; 0 when unknown.
uint32_t sourceDosTime(FileStream& source);

}  // namespace qarvo
