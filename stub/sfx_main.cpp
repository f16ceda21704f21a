// The self-extractor: the program written in front of an archive. It opens
// its own file, finds the archive appended to it (the archive's offsets
// already count the program's length, so it is read as any ZIP file), and
// extracts every member into the current folder or the folder named as its
// argument, with the folders, times and permissions stored; or, with -l,
// lists the members.
//
// It shares the main program's platform layer, directory loader, decoders,
// encryption and output-name rules, so a self-extractor refuses exactly
// the names that the extract command refuses: nothing is ever written
// outside the folder, and never through a symbolic link inside it.
//
//   NAME [-l] [-o] [FOLDER]     -l lists, -o overwrites without asking
#include <optional>
#include <string>
#include <vector>

#include "console/console_io.h"
#include "console/output.h"
#include "extract/output_names.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "sfx/member_reader.h"
#include "zip/central_directory.h"
#include "zip/records.h"

namespace qarvo {
namespace {

constexpr uint32_t kMemberLimit = 65536;
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr int kExitFailed = 1;
constexpr int kExitNoArchive = 2;
constexpr int kExitUsage = 3;

struct Request {
  bool list = false;
  bool overwrite = false;
  std::string folder;   // "" for the current folder, else ending in `/`
};

// A folder made for a directory member: its times and mode are set once
// everything inside it has been written.
struct MadeFolder {
  std::string path;
  DosDateTime modified;
  std::optional<FileTimes> times;
  std::optional<uint16_t> mode;
};

class Extractor {
 public:
  Extractor(FileStream& archive, const Request& request) : archive_(archive), request_(request) {}
  void extract(ConstCentralRecord member);
  void finishFolders();
  int failures() const { return failures_; }

 private:
  void fail(const std::string& name, const char* why) {
    errorLine(name + ": " + why);
    ++failures_;
  }
  bool mayWrite(const std::string& path, const std::string& name);
  std::string_view password(ConstCentralRecord member);
  void extractFile(ConstCentralRecord member, const std::string& path, const std::string& name);

  FileStream& archive_;
  const Request& request_;
  Inflater inflater_;
  std::optional<std::string> password_;
  bool overwriteAll_ = false;
  int failures_ = 0;
  std::vector<MadeFolder> folders_;
};

// Off a terminal no one can answer, so an existing file is kept unless -o
// says otherwise.
bool Extractor::mayWrite(const std::string& path, const std::string& name) {
  if (request_.overwrite || overwriteAll_ || fileAccessible(path, 0) != 0) return true;
  if (!isTerminal(standardHandle(StdStream::Input))) {
    fail(name, "exists; not overwritten (-o overwrites)");
    return false;
  }
  printText((name + " exists. Overwrite (y = yes, n = no, a = all)? ").c_str());
  for (;;) {
    int key = consoleIo().getKey();
    if (key == 'y' || key == 'Y' || key == 'a' || key == 'A') {
      printLine("yes");
      overwriteAll_ = key == 'a' || key == 'A';
      return true;
    }
    if (key == 'n' || key == 'N') {
      printLine("no");
      return false;
    }
  }
}

// Asked once, when the first encrypted member is met.
std::string_view Extractor::password(ConstCentralRecord member) {
  if (!(member.flags() & kEncryptedFlag)) return {};
  if (!password_) {
    char typed[100] = {};
    consoleIo().readPassword(typed, sizeof typed, false);
    password_ = typed;
  }
  return *password_;
}

const char* failureText(MemberStatus status) {
  switch (status) {
    case MemberStatus::BadHeader: return "local header missing or damaged";
    case MemberStatus::WrongPassword: return "incorrect password";
    case MemberStatus::UnknownMethod: return "compression method not supported";
    case MemberStatus::BadData: return "compressed data damaged";
    case MemberStatus::WrongSize: return "size does not match";
    case MemberStatus::CrcMismatch: return "CRC check failed";
    case MemberStatus::Ok: break;
  }
  return "";
}

void setTimes(FileHandle handle, const std::string& path, DosDateTime modified, const std::optional<FileTimes>& times) {
  constexpr int kAccessAndModification = 3;
  if (times)
    setFileTimes(handle, path, nullptr, nullptr, nullptr, times->data(), kAccessAndModification);
  else
    setFileTimes(handle, path, nullptr, nullptr, &modified, nullptr, kAccessAndModification);
}

// The file is written under its own name and removed again when its data
// fails any check, so a damaged member leaves nothing that looks whole.
void Extractor::extractFile(ConstCentralRecord member, const std::string& path, const std::string& name) {
  if (!mayWrite(path, name)) return;
  std::string_view key = password(member);
  FileStream output(path, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  if (!output.isOpen()) return fail(name, "cannot be created");
  StreamSink sink(output);
  std::vector<uint8_t> localExtra;
  MemberStatus status = readMember(archive_, member, key, sink, inflater_, &localExtra);
  if (status != MemberStatus::Ok) {
    output.close();
    deleteFile(path);
    return fail(name, failureText(status));
  }
  setTimes(output.handle(), path, member.dateTime(), readNtfsExtra(localExtra));
  output.close();
  if (std::optional<uint16_t> mode = storedUnixMode(member)) setPermissions(path, *mode);
  printLine(("  " + name).c_str());
}

void Extractor::extract(ConstCentralRecord member) {
  std::string name = outputNameOf(member.name());
  if (name.empty() || isIllegalName(name)) return fail(name, "unsafe name refused");
  std::string path = request_.folder + name;
  if (passesThroughLink(path, request_.folder.size())) return fail(name, "refused: a symbolic link is in the way");
  if (name.ends_with('/')) {
    path.pop_back();
    createDirectories(path);
    if (!isDirectory(path)) return fail(name, "folder cannot be created");
    folders_.push_back({path, member.dateTime(), std::nullopt, storedUnixMode(member)});
    return;
  }
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) createDirectories(path.substr(0, slash));
  extractFile(member, path, name);
}

// Innermost folders last in the archive come first, so a parent's time is
// set after its children were touched.
void Extractor::finishFolders() {
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    FileStream handle(folder->path, Access::Read, Share::Read, Disposition::OpenExisting);
    setTimes(handle.handle(), folder->path, folder->modified, folder->times);
    if (folder->mode) setPermissions(folder->path, *folder->mode);
  }
}

void listMember(ConstCentralRecord member) {
  DosFields when = unpackDosDateTime(member.dateTime());
  printFormat("%10u  %04d-%02d-%02d %02d:%02d  %s", member.uncompressedSize(), when.year, when.month, when.day,
              when.hour, when.minute, std::string(member.name()).c_str());
  endLine();
}

std::optional<Request> parseArguments(int argc, char** argv) {
  Request request;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "-l")
      request.list = true;
    else if (argument == "-o")
      request.overwrite = true;
    else if (request.folder.empty() && !argument.starts_with('-'))
      request.folder = argument.ends_with('/') ? argument : argument + "/";
    else
      return std::nullopt;
  }
  return request;
}

int run(int argc, char** argv) {
  std::optional<Request> request = parseArguments(argc, argv);
  if (!request) {
    errorLine("usage: " + std::string(argv[0]) + " [-l] [-o] [folder]");
    return kExitUsage;
  }
  std::string self = programPath(argv[0]);
  FileStream archive(self, Access::Read, Share::Read, Disposition::OpenExisting);
  CentralDirectory directory;
  if (!archive.isOpen() || directory.load(archive, archive.size(), kMemberLimit)) {
    errorLine(self + ": no archive found behind this self-extractor");
    return kExitNoArchive;
  }
  if (request->list) {
    for (CentralEntry entry : directory.directoryOrder()) listMember(ConstCentralRecord(entry));
    return 0;
  }
  if (!request->folder.empty()) createDirectories(request->folder.substr(0, request->folder.size() - 1));
  Extractor extractor(archive, *request);
  for (CentralEntry entry : directory.directoryOrder()) extractor.extract(ConstCentralRecord(entry));
  extractor.finishFolders();
  if (extractor.failures() == 0) return 0;
  errorLine(std::to_string(extractor.failures()) + " member(s) not extracted");
  return kExitFailed;
}

}  // namespace
}  // namespace qarvo

int main(int argc, char** argv) {
  qarvo::createConsoleIo();
  int code = qarvo::run(argc, qarvo::programArguments(argv));
  qarvo::flushOutput();
  qarvo::restoreConsole();
  return code;
}
