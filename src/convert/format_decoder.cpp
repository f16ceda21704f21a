// The decoders' shared parts: the result list, the output-file step and the
// output file itself (see format_decoder.h for why names are checked and
// files renamed into place).
#include "convert/format_decoder.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "console/texts.h"
#include "platform/platform.h"

namespace qarvo {
namespace {

// Gives the decoders their record list and a way to put output files in place. A decoder passes a
// decoded name to prepareOutputFile(), which checks it, settles any clash with an existing file,
// provides folders and turns the name into the final path. OutputFile then writes to a temporary
// file, and only commit() moves it to that path, so a decode that fails midway leaves an existing
// file as it was. The path of the temporary is also kept in one shared variable, which allows for
// a single open output at a time.
constexpr int kEsc = 27;

// The temporary file of the decode under way, for the fatal-error cleanup.
std::string activeTemporary;

// A decoded name may name nothing outside the destination: no drive, no
// leading separator, no `..` component. Backslashes count as separators. A
// zero byte would cut the name short where the system reads it.
bool isSafeName(const std::string& name) {
  // The explicit length of 2 keeps the zero byte in the search set. Only forward slashes are
  // looked for, so the name must have been through toForwardSlashes() first.
  if (name.empty() || name.find_first_of(std::string_view(":\0", 2)) != std::string::npos || name.front() == '/')
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // Whole components are compared: "a/../b" is refused while "a..b" passes. A trailing slash
    // leaves an empty last component, which is allowed because folder entries end that way.
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

void warnIllegalPath(const std::string& name) { warning(Warning::IllegalPath, name.c_str(), true); }

void noticeKept(const std::string& path) {
  writeText(texts::kExistingKept);
  printVisible(path);
  endLine();
}

void echoAnswer(int key) {
  if (key != kEsc) printChar(static_cast<char>(std::tolower(key)));
  endLine();
}

std::string askNewName() {
  std::vector<char> buffer(pathLimit() + 1);
  for (;;) {
    if (consoleIo().readLine("New filename? ", buffer.data(), buffer.size()) == 0) continue;
    if (!std::strpbrk(buffer.data(), "*?")) break;
    printLine("Illegal character in filename.");
  }
  std::string answer = buffer.data();
  toForwardSlashes(answer);
  return answer;
}

}  // namespace

// Works on the path in place, since the user may type another one. All and Never are stored in the
// settings and so answer for later files too.
int settleExistingOutput(std::string& path, ConvertSettings& settings) {
  for (;;) {
    if (settings.overwriteMode == OverwriteMode::All) return kOutputGo;
    // Preset to the invalid value, so a lookup that fails without setting it reads as no existing
    // file.
    uint32_t attributes = kAttrInvalid;
    getAttributes(path, &attributes);
    if (attributes == kAttrInvalid) return kOutputGo;
    if (settings.overwriteMode == OverwriteMode::Never) {
      noticeKept(path);
      return kOutputSkip;
    }
    int key = consoleIo().askOverwrite(path.c_str());
    echoAnswer(key);
    switch (std::toupper(key)) {
      case 'Y':
        return kOutputGo;
      case 'A':
        settings.overwriteMode = OverwriteMode::All;
        return kOutputGo;
      case 'V':
        settings.overwriteMode = OverwriteMode::Never;
        // The answer also covers the current file, which is kept just as with N.
        [[fallthrough]];
      case 'N':
        noticeKept(path);
        return kOutputSkip;
      case 'R':
        path = askNewName();
        // Goes round the loop again, because the new name may belong to an existing file as well.
        break;
      default:
        return kOutputStop;
    }
  }
}

namespace {

// Makes every folder of `folder` from the outermost inwards.
void makeFolders(const std::string& folder) {
  // The search starts at 1 to step over a leading slash. For "a/b/c" the steps are "a", "a/b" and,
  // when no slash is left, the whole path.
  for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    std::string step = folder.substr(0, slash);
    if (!step.empty() && !isDirectory(step)) createDirectory(step);
    if (slash == std::string::npos) return;
  }
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Folders a file or folder entry needs: made when folders are kept, else
// the missing folder is reported.
void provideFolders(const std::string& path, bool directoryEntry, const ConvertSettings& settings) {
  std::string folder = directoryEntry ? path.substr(0, path.size() - 1) : folderOf(path);
  // With pathMode 0 a missing folder is neither made nor reported here.
  if (folder.empty() || isDirectory(folder) || settings.pathMode == 0) return;
  if (settings.recurse)
    makeFolders(folder);
  else
    warnIllegalPath(folder);
}

constexpr int64_t kUnixToFileTimeSeconds = 11644473600;

}  // namespace

bool ConvertedFileList::append(ConvertedFile record) {
  if (records_.size() >= kMaxRecords) return false;
  records_.push_back(std::move(record));
  return true;
}

// Returns the first record of that name. The pointer holds only until the next append, which may
// move the records.
ConvertedFile* ConvertedFileList::find(const std::string& name) {
  for (ConvertedFile& record : records_)
    if (record.name == name) return &record;
  return nullptr;
}

void ConvertedFileList::markWritten(const std::string& name, const std::string& newName, uint32_t size) {
  if (ConvertedFile* record = find(name)) markWrittenAt(static_cast<size_t>(record - records_.data()), newName, size);
}

// The index must be below the record count; it is not checked. A size of 0 keeps the recorded
// sizes, as the BinHex decoder wants; any other value replaces both.
void ConvertedFileList::markWrittenAt(size_t index, const std::string& newName, uint32_t size) {
  ConvertedFile& record = records_[index];
  record.name = newName;
  if (size != 0) record.size = record.encodedSize = size;
  record.written = true;
}

// Lets a decoder return early on an error without leaving its partial file behind; after commit()
// there is no temporary left to delete.
OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path) {
  discard();
  std::string folder = folderOf(path);
  bool inCurrentDirectory = false;
  std::string temporary;
  // The temporary goes into the folder of the final file, so that the rename in commit() stays
  // within one folder. If it could only be made in the current directory instead, opening fails.
  if (makeTempName(folder.empty() ? "." : folder, &temporary, &inCurrentDirectory) != 0) return false;
  if (inCurrentDirectory && !folder.empty()) {
    deleteFile(temporary);
    return false;
  }
  // Recorded before the stream is opened, so that discard() can delete the file if opening fails.
  temporary_ = temporary;
  activeTemporary = temporary;
  final_ = path;
  stream_ = std::make_unique<FileStream>(temporary_, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  if (stream_->isOpen()) return true;
  discard();
  return false;
}

bool OutputFile::write(const void* data, uint32_t count) {
  uint32_t done = 0;
  return stream_ && stream_->write(data, count, &done) == 0 && done == count;
}

bool OutputFile::commit(int64_t unixSeconds, uint16_t modeBits) {
  if (!stream_) return false;
  // A negative time means that the source gives none, as in BinHex, and the file keeps its own.
  // The time is set while the stream still provides a handle.
  if (unixSeconds >= 0) {
    FileTime times[3] = {};
    times[2] = static_cast<FileTime>(unixSeconds + kUnixToFileTimeSeconds) * 10000000u;
    setFileTimes(stream_->handle(), temporary_, nullptr, nullptr, nullptr, times, 2);
  }
  stream_.reset();
  // Must precede the rename, while the final path still names the file being replaced. Mode bits
  // from the source are applied afterwards and so take precedence; the mask drops the set-ID and
  // sticky bits, turning 04755 into 0755.
  adoptFileMode(temporary_, final_);
  if (modeBits != 0) setPermissions(temporary_, modeBits & 0777);
  bool renamed = renameFile(temporary_, final_) == 0;
  if (!renamed) deleteFile(temporary_);
  // Cleared whether or not the rename worked, so that the destructor does not try to delete the
  // file again.
  temporary_.clear();
  activeTemporary.clear();
  return renamed;
}

void OutputFile::discard() {
  stream_.reset();
  if (!temporary_.empty()) deleteFile(temporary_);
  temporary_.clear();
  activeTemporary.clear();
}

void discardConversionOutput() {
  if (!activeTemporary.empty()) deleteFile(activeTemporary);
  activeTemporary.clear();
}

bool FormatDecoder::addResult(const std::string& name, uint32_t encodedSize, uint32_t size, uint32_t time,
                              uint32_t auxValue, uint16_t modeBits, char typeFlag, const std::string& linkName) {
  // The record takes the decoded size before the encoded one, the reverse of the parameters. It
  // starts as not written; markWritten() changes that later.
  ConvertedFile record{name, size, encodedSize, time, false, modeBits, typeFlag, auxValue, linkName};
  if (files_.append(std::move(record))) return true;
  fail(Fatal::ResultListFull);
  return false;
}

// The first error is kept, so a later consequence cannot hide the cause. Always returns 1, which
// lets a decoder fail and return in one statement.
int FormatDecoder::fail(Fatal error) {
  if (!error_) error_ = error;
  return 1;
}

// On kOutputGo the name has become the full path to open; on the other answers it may already be
// altered.
int FormatDecoder::prepareOutputFile(std::string& name, const std::string& extractDirectory) {
  toForwardSlashes(name);
  if (!isSafeName(name)) {
    warnIllegalPath(name);
    return kOutputSkip;
  }
  bool directoryEntry = name.back() == '/';
  // Without kept folders, "a/b.txt" becomes "b.txt" and a folder entry has nothing left to create.
  if (!settings_.recurse && name.find('/') != std::string::npos) {
    if (directoryEntry) return kOutputSkip;
    name = name.substr(name.rfind('/') + 1);
  }
  std::string path = name;
  if (!extractDirectory.empty())
    path = extractDirectory + (extractDirectory.back() == '/' ? "" : "/") + name;
  toForwardSlashes(path);
  if (!directoryEntry) {
    int decision = settleExistingOutput(path, settings_);
    if (decision != kOutputGo) return decision;
  }
  // Comes after the overwrite question because a newly typed name can need a different folder.
  provideFolders(path, directoryEntry, settings_);
  name = path;
  return kOutputGo;
}

// Stands in for a member time where the format supplies none, already in the DOS form that the
// listing expects; 0 means it could not be read.
uint32_t sourceDosTime(FileStream& source) {
  DosDateTime created = 0, accessed = 0, modified = 0;
  if (!source.isOpen() || getFileTimes(source.handle(), &created, &accessed, &modified) != 0) return 0;
  return modified;
}

}  // namespace qarvo
