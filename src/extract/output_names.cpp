// Output names and the overwrite question of the extract command. The steps
// run in a fixed order for every member: refuse a dangerous name, restore a
// volume label, build the path, refuse a path through a symbolic link,
// settle an existing file or directory (asking when the run says so), then
// create the output in at most two attempts; each makes the missing
// directories when the file cannot be created at once, and the second
// asks for fewer creation attributes.
#include "extract/output_names.h"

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

constexpr int kEsc = 27;
constexpr uint16_t kInternalSealed = 0x0004;

void warn(Warning which, const std::string& text) { warning(which, text.c_str(), true); }

std::string cutPath(std::string path) {
  if (path.size() > pathLimit()) path.resize(pathLimit());
  return path;
}

// Bits 0-2 (read-only, hidden, system) survive only where the mask has them.
uint32_t withMask(uint32_t attributes, int attributeMask) {
  return attributes & (static_cast<uint32_t>(attributeMask) | 0xFFF8u);
}

uint32_t storedAttributes(ConstCentralRecord member) {
  uint32_t external = member.externalAttributes();
  return (member.internalAttributes() & kInternalSealed) ? external & 0xFF : external;
}

PreparedOutput skipped() { return {}; }
PreparedOutput stopped() { return {OutputAction::kStop, {}, nullptr}; }

// The answer's letter in lower case ends the question's line.
void echoAnswer(int key) {
  if (key != kEsc) printChar(static_cast<char>(std::tolower(key)));
  endLine();
}

void noticeKept(const std::string& path) {
  writeText(texts::kExistingKept);
  printVisible(path);
  endLine();
}

// A volume label member: set on the drive the destination names, or on the
// current drive.
PreparedOutput restoreVolumeLabel(std::string_view destination, std::string_view name, const OutputRules& rules) {
  if (!rules.volumeLabels) return skipped();
  std::string label(name);
  std::string drive;
  if (destination.size() >= 2 && destination[1] == ':') {
    drive = std::string(destination.substr(0, 2)) + "/";
    if (setVolumeLabel(drive, label) == 0) return {OutputAction::kVolumeLabel, label, nullptr};
  } else {
    std::string written = label;
    if (setVolumeLabel("", written) == 0) return {OutputAction::kVolumeLabel, label, nullptr};
  }
  warn(Warning::CantCreate, drive + label);
  return skipped();
}

// Asks for a new name until one without wild cards is typed; a name that
// begins with `/` or holds a drive is a whole path, any other lies in the
// destination.
std::string askNewPath(std::string_view destination) {
  std::vector<char> buffer(pathLimit() + 1);
  for (;;) {
    if (consoleIo().readLine("New filename? ", buffer.data(), buffer.size()) == 0) continue;
    if (!std::strpbrk(buffer.data(), "*?")) break;
    writeText(texts::kNoWildcardsInName);
    endLine();
  }
  std::string answer = buffer.data();
  toForwardSlashes(answer);
  if (answer.front() == '/' || answer.find(':') != std::string::npos) return cutPath(answer);
  return cutPath(std::string(destination) + answer);
}

// An existing directory for a directory member: its attributes are brought
// in line with the member's, but the member is not counted as extracted.
PreparedOutput settleExistingDirectory(ConstCentralRecord member, const std::string& path, OutputRules& rules) {
  if (rules.overwriteMode == OverwriteMode::Never) return skipped();
  if (rules.overwriteMode == OverwriteMode::Ask) {
    int key = consoleIo().askOverwriteNoRename(path.c_str());
    echoAnswer(key);
    switch (std::toupper(key)) {
      case 'A':
        rules.overwriteMode = OverwriteMode::All;
        break;
      case 'Y':
        break;
      case 'V':
        rules.overwriteMode = OverwriteMode::Never;
        return skipped();
      case 'N':
        return skipped();
      default:
        return stopped();
    }
  }
  setAttributes(path, maskedAttributes(member, rules.attributeMask));
  return skipped();
}

// Settles an existing file at *path: returns true to go on and create the
// file (possibly at a renamed path), false with *result set otherwise.
bool settleExistingFile(std::string_view destination, std::string* path, PreparedOutput* result,
                        OutputRules& rules) {
  for (;;) {
    if (rules.overwriteMode == OverwriteMode::All) return true;
    uint32_t attributes = kAttrInvalid;
    getAttributes(*path, &attributes);
    if (attributes == kAttrInvalid) return true;
    if (rules.overwriteMode == OverwriteMode::Never) {
      noticeKept(*path);
      *result = skipped();
      return false;
    }
    int key = consoleIo().askOverwrite(path->c_str());
    echoAnswer(key);
    switch (std::toupper(key)) {
      case 'Y':
        return true;
      case 'A':
        rules.overwriteMode = OverwriteMode::All;
        return true;
      case 'V':
        rules.overwriteMode = OverwriteMode::Never;
        [[fallthrough]];
      case 'N':
        noticeKept(*path);
        *result = skipped();
        return false;
      case 'R':
        *path = askNewPath(destination);
        break;
      default:
        *result = stopped();
        return false;
    }
  }
}

// Whether a symbolic link sits at one of the folders along path below its
// first destinationLength bytes (the destination itself is the user's
// choice); folders found to be none are remembered. The last component is
// not looked at: see endsInLink.
bool throughLinkedFolder(std::string_view path, size_t destinationLength, CheckedFolders& checked) {
  for (size_t at = path.find('/', destinationLength); at != std::string_view::npos; at = path.find('/', at + 1)) {
    std::string_view folder = path.substr(0, at);
    if (at == destinationLength || checked.contains(folder)) continue;
    if (isSymbolicLink(std::string(folder))) return true;
    checked.add(folder);
  }
  return false;
}

bool endsInLink(std::string_view path, size_t destinationLength) {
  while (path.size() > destinationLength && path.back() == '/') path.remove_suffix(1);
  return path.size() > destinationLength && isSymbolicLink(std::string(path));
}

// A member stored with its Unix mode is made with its permissions from the
// start, so that a private file is never readable by others while it is
// written.
std::unique_ptr<FileStream> openOutput(ConstCentralRecord member, const std::string& path, uint32_t attributes,
                                       Disposition disposition = Disposition::CreateAlways) {
  auto sink = std::make_unique<FileStream>(path, Access::ReadWrite, Share::Read, disposition, attributes,
                                           storedUnixMode(member).value_or(kDefaultPermissions));
  if (!sink->isOpen()) sink.reset();
  return sink;
}

// One creation attempt. A file is created straight away; if that fails (or
// for a directory) the missing directories are made and the file tried
// once more. A directory counts as made only when it exists afterwards.
PreparedOutput createOnce(ConstCentralRecord member, const std::string& path, bool directory,
                          uint32_t attributes, const OutputRules& rules) {
  if (!directory)
    if (auto sink = openOutput(member, path, attributes)) return {OutputAction::kWrite, path, std::move(sink)};
  size_t lastSlash = path.rfind('/');
  if (rules.pathMode == 0 || lastSlash == std::string::npos) return skipped();
  std::string directories = directory ? path : path.substr(0, lastSlash);
  if (!rules.recurse) {
    warn(Warning::IllegalPath, directories);
  } else {
    createDirectories(directories);
    if (directory) {
      if (!isDirectory(directories)) return skipped();
      setAttributes(directories, maskedAttributes(member, rules.attributeMask));
      return {OutputAction::kDirectory, path, nullptr};
    }
  }
  if (!directory)
    if (auto sink = openOutput(member, path, attributes)) return {OutputAction::kWrite, path, std::move(sink)};
  return skipped();
}

// A destination that does not exist yet is made, with its parents, before
// the first member goes into it (a drive alone is never made).
void makeDestination(std::string_view destination) {
  if (destination.empty() || destination.back() == ':') return;
  std::string folder(destination);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!isDirectory(folder)) createDirectories(folder);
}

PreparedOutput create(ConstCentralRecord member, const std::string& path, bool directory,
                      const OutputRules& rules) {
  uint32_t attributes = creationAttributes(member, rules.attributeMask);
  for (int attempt = 0; attempt < 2; ++attempt) {
    PreparedOutput made = createOnce(member, path, directory, attributes, rules);
    if (made.action != OutputAction::kSkip) return made;
    attributes = filterAttributes(attributes);
  }
  warn(Warning::CantCreate, path);
  return skipped();
}

}  // namespace

std::string outputNameOf(std::string_view memberName) {
  return copyName(memberName.substr(0, memberName.find('\0')));
}

bool isIllegalName(std::string_view name) {
  if (name.find(':') != std::string_view::npos || name.starts_with('/')) return true;
  for (size_t start = 0;;) {
    size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

uint32_t creationAttributes(ConstCentralRecord member, int attributeMask) {
  switch (hostSystem(member.versionMadeBy())) {
    case 0:
    case 3:
    case 6:
    case 10:
      return withMask(storedAttributes(member), attributeMask);
    default:
      return kAttrArchive;
  }
}

uint32_t maskedAttributes(ConstCentralRecord member, int attributeMask) {
  return withMask(storedAttributes(member), attributeMask);
}


bool passesThroughLink(std::string_view path, size_t destinationLength) {
  CheckedFolders fresh;
  return throughLinkedFolder(path, destinationLength, fresh) || endsInLink(path, destinationLength);
}

void createDirectories(std::string_view path) {
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    if (slash > 0) createDirectory(std::string(path.substr(0, slash)));
  createDirectory(std::string(path));
}

PreparedOutput prepareOutput(std::string_view destination, ConstCentralRecord member,
                             std::string_view outputName, OutputRules& rules, CheckedFolders& checked) {
  std::string name = outputNameOf(outputName);
  if (isIllegalName(name)) {
    warn(Warning::IllegalPath, name);
    return skipped();
  }
  if (creationAttributes(member, rules.attributeMask) & kAttrVolume) return restoreVolumeLabel(destination, name, rules);

  bool directory = name.ends_with('/');
  // Directory members are only extracted along with the stored paths.
  if (directory && !rules.recurse) return skipped();
  std::string_view leaf = name;
  if (!rules.recurse) leaf.remove_prefix(leaf.rfind('/') + 1);
  std::string path = cutPath(std::string(destination) + std::string(leaf));
  // The cut may leave a `..` at the end of the name; and no member goes
  // through a link that already stands in the destination.
  std::string_view placed = std::string_view(path).substr(std::min(destination.size(), path.size()));
  if (isIllegalName(placed) || throughLinkedFolder(path, destination.size(), checked)) {
    warn(Warning::IllegalPath, path);
    return skipped();
  }
  // Most files are new: one exclusive create both makes the file and shows
  // that nothing stood at the path (a link there makes it fail), so there
  // is no question to ask.
  if (!directory) {
    uint32_t attributes = creationAttributes(member, rules.attributeMask);
    if (auto sink = openOutput(member, path, attributes, Disposition::CreateNew))
      return {OutputAction::kWrite, path, std::move(sink)};
  }
  if (endsInLink(path, destination.size())) {
    warn(Warning::IllegalPath, path);
    return skipped();
  }

  if (directory) {
    if (isDirectory(path)) return settleExistingDirectory(member, path, rules);
  } else {
    PreparedOutput refused;
    if (!settleExistingFile(destination, &path, &refused, rules)) return refused;
  }
  makeDestination(destination);
  return create(member, path, directory, rules);
}

}  // namespace qarvo
