// Deletion and comments, the smaller jobs of the update walk: which members
// a delete leaves out, the question that edits the comment of the member
// just written, and the archive comment (from a file, the command line, or
// one line typed at the prompt).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "select/update.h"
#include "select/update_texts.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

constexpr size_t kMemberCommentMax = 60;
constexpr size_t kNameShown = 259;

// The comment from the header file: at most the comment limit, the bytes as
// they are. False (after W8) when the file cannot be opened.
bool readHeaderFile(const std::string& path, uint8_t* buffer, uint32_t* length) {
  FileStream stream(path, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!stream.isOpen()) {
    warning(Warning::CantOpenFile, path.c_str(), true);
    return false;
  }
  *length = 0;
  while (*length < kMaxArchiveComment) {
    uint32_t got = 0;
    if (stream.read(buffer + *length, static_cast<uint32_t>(kMaxArchiveComment) - *length, &got) != 0 || got == 0)
      break;
    *length += got;
  }
  return true;
}

// One read from standard input: a comment piped in keeps its inner line
// breaks; only the trailing ones go.
uint32_t readTypedComment(uint8_t* buffer) {
  printText("Zip Header ? ");
  flushOutput();
  flushConsoleInput();
  uint32_t got = 0;
  if (readFile(standardHandle(StdStream::Input), buffer, kMaxArchiveComment - 1, &got) != 0 || got == 0)
    endOfInput();
  while (got > 0 && (buffer[got - 1] == '\r' || buffer[got - 1] == '\n')) --got;
  endLine();
  return got;
}

void printCommentSet(const uint8_t* comment, uint32_t length) {
  writeText(texts::kArchiveCommentSet);
  printComment(std::string_view(reinterpret_cast<const char*>(comment), length));
  endLine();
}

}  // namespace

void deletedMember(ArchiveWriter& writer, CentralEntry entry) {
  std::string_view name = ConstCentralRecord(entry).name();
  writeText(texts::kDeletingLabel);
  printVisible(name);
  endLine();
  ++writer.processedCount;
}

void keepWithComment(ArchiveWriter& writer, CentralEntry entry) {
  std::string_view name = ConstCentralRecord(entry).name();
  writeText(texts::kMemberCommentLabel);
  printVisible(name.substr(0, kNameShown));
  endLine();
  if (askMemberComment(writer)) ++writer.processedCount;
}

bool askMemberComment(ArchiveWriter& writer) {
  uint8_t* last = writer.pending().last();
  if (!last) return false;
  ConstCentralRecord record(last);
  std::string_view current = record.comment();
  char answer[kMemberCommentMax + 1] = {};
  size_t length = static_cast<size_t>(consoleIo().editComment(current.data(), current.size(), answer));
  if (length == 0) return false;
  std::string_view comment(answer, std::min(length, kMemberCommentMax));
  if (comment == " ") comment = {};
  std::vector<uint8_t> image = rebuildCentralRecord(record, record.name(), record.extra(), comment);
  if (!writer.pending().replaceLast(image)) fatalError(Fatal::NoMemoryForCentralHeader, nullptr);
  return true;
}

void setArchiveComment(ArchiveWriter& writer, std::vector<uint8_t>& endRecord, const UpdateSettings& settings) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMaxArchiveComment]);
  if (!buffer) {
    warning(Warning::NoMemoryForHeaderComment, nullptr, true);
    return;
  }
  uint32_t length = 0;
  if (settings.headerFile) {
    if (!readHeaderFile(*settings.headerFile, buffer.get(), &length)) return;
    printCommentSet(buffer.get(), length);
  } else if (settings.headerText) {
    length = static_cast<uint32_t>(std::min(settings.headerText->size(), kMaxArchiveComment));
    std::memcpy(buffer.get(), settings.headerText->data(), length);
    printCommentSet(buffer.get(), length);
  } else {
    length = readTypedComment(buffer.get());
    if (length == 0) return;
  }
  std::string_view comment(reinterpret_cast<const char*>(buffer.get()), length);
  endRecord = rebuildEndRecord(ConstEndRecord(endRecord.data()), comment);
  ++writer.processedCount;
}

}  // namespace qarvo
