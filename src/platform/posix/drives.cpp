// Drive letters, drive types, volume labels and full path names on Linux.
//
// A drive letter only means something through the drive table in
// $QARVO_DRIVES ("A=/mnt/floppy:removable;D=/srv/data"): a mapped letter
// stands for its directory, and an unmapped one for a path that cannot exist.
// A volume is a mapped drive's directory or, for any other path, the mount
// point that holds it; its label is the first line of ".windows-label" in
// that directory. The table is read afresh on every call: it is a few bytes,
// and a test or a parent process may change it at any time.
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/posix/internal.h"

namespace qarvo {
namespace posix {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool parseDriveEntry(std::string_view text, DriveEntry* entry) {
  text = trim(text);
  if (text.size() < 3 || text[1] != '=') return false;
  char letter = upperCase(text[0]);
  if (letter < 'A' || letter > 'Z') return false;
  std::string_view directory = text.substr(2);
  constexpr std::string_view kRemovable = ":removable";
  entry->removable = directory.size() > kRemovable.size() && directory.ends_with(kRemovable);
  if (entry->removable) directory.remove_suffix(kRemovable.size());
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  if (directory.empty()) return false;
  entry->letter = letter;
  entry->directory = directory;
  return true;
}

const DriveEntry* findDrive(const std::vector<DriveEntry>& table, char letter) {
  for (const DriveEntry& entry : table)
    if (entry.letter == letter) return &entry;
  return nullptr;
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = currentDirectory();
  if (cwd.empty()) return path;
  return path.empty() ? cwd : cwd + "/" + path;
}

// Resolves "." and ".." and doubled slashes without looking at the disk, as
// a full path name is formed for a file that may not exist yet.
std::string normalizeAbsolute(const std::string& path) {
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  if (out.empty() || (path.size() > 1 && path.back() == '/')) out += '/';
  return out;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The deepest existing directory or file on the way to path, resolved.
std::string existingRealPath(const std::string& path) {
  std::string probe = normalizeAbsolute(absolutePath(path));
  if (probe.size() > 1 && probe.back() == '/') probe.pop_back();
  for (;;) {
    char resolved[PATH_MAX];
    if (realpath(probe.c_str(), resolved)) return resolved;
    if (probe == "/") return probe;
    probe = parentOf(probe);
  }
}

std::string mountPointOf(const std::string& path) {
  std::string current = existingRealPath(path);
  struct stat st;
  if (stat(current.c_str(), &st) != 0) return current;
  if (!S_ISDIR(st.st_mode)) {
    current = parentOf(current);
    if (stat(current.c_str(), &st) != 0) return current;
  }
  while (current != "/") {
    std::string parent = parentOf(current);
    struct stat up;
    if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    current = parent;
  }
  return current;
}

bool isBelow(const std::string& path, const std::string& directory) {
  if (directory == "/") return true;
  return path.starts_with(directory) &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

// False with errno set when the file cannot be opened.
bool readFirstLine(const std::string& file, std::string* line) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  line->clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') *line += static_cast<char>(c);
  std::fclose(in);
  while (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool sysfsRemovable(dev_t device) {
  char base[64];
  std::snprintf(base, sizeof base, "/sys/dev/block/%u:%u", major(device), minor(device));
  std::string line;
  // A partition keeps the flag in its disk's directory, one level up.
  for (const char* leaf : {"/removable", "/../removable"})
    if (readFirstLine(std::string(base) + leaf, &line)) return line == "1";
  return false;
}

bool isNetworkFileSystem(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:       // NFS
    case 0xFF534D42:   // CIFS
    case 0xFE534D42:   // SMB2
    case 0x517B:       // SMB
      return true;
    default:
      return false;
  }
}

// The directory that stands for the volume of path; false when the path
// names a drive that is not in the table.
bool volumeRoot(const std::string& path, std::string* root) {
  if (char letter = driveLetterOf(path)) {
    auto table = driveTable();
    const DriveEntry* entry = findDrive(table, letter);
    if (!entry) return false;
    *root = entry->directory;
    return isDirectory(*root);
  }
  *root = mountPointOf(path.empty() ? std::string(".") : path);
  return true;
}

std::string labelFile(const std::string& root) {
  return root + (root.ends_with('/') ? "" : "/") + ".windows-label";
}

}  // namespace

std::vector<DriveEntry> driveTable() {
  std::vector<DriveEntry> table;
  const char* text = std::getenv("QARVO_DRIVES");
  std::string_view rest = text ? text : "";
  while (!rest.empty()) {
    size_t semicolon = rest.find(';');
    DriveEntry entry;
    if (parseDriveEntry(rest.substr(0, semicolon), &entry)) table.push_back(entry);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  }
  return table;
}

char driveLetterOf(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char letter = upperCase(path[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::string mapPath(const std::string& path) {
  char letter = driveLetterOf(path);
  if (!letter) return path;
  auto table = driveTable();
  const DriveEntry* entry = findDrive(table, letter);
  if (!entry) return "/dev/null/" + path;
  std::string_view rest = std::string_view(path).substr(2);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return entry->directory;
  std::string mapped = entry->directory;
  if (!mapped.ends_with('/')) mapped += '/';
  mapped += rest;
  return mapped;
}

}  // namespace posix

using posix::driveLetterOf;

size_t fullPathName(std::string* out, const std::string& path) {
  std::string full;
  if (driveLetterOf(path)) {
    // A drive path stays in drive form, so that every service still sees
    // the letter (and its table entry) when it gets the full name back.
    std::string rooted(1, '/');
    rooted.append(path, 2);
    full = path.substr(0, 2) + posix::normalizeAbsolute(rooted);
  } else {
    std::string absolute = posix::absolutePath(path);
    full = absolute.empty() || absolute[0] != '/' ? path : posix::normalizeAbsolute(absolute);
  }
  *out = full;
  size_t slash = out->rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

void shortPathName(std::string* out, const std::string& path) { *out = path; }

int driveType(const std::string& path) {
  auto table = posix::driveTable();
  if (char letter = driveLetterOf(path)) {
    const posix::DriveEntry* entry = posix::findDrive(table, letter);
    if (!entry) return 3;
    if (entry->removable) return 2;
  }
  std::string real = posix::existingRealPath(posix::mapPath(path.empty() ? "." : path));
  for (const posix::DriveEntry& entry : table) {
    if (!entry.removable) continue;
    char resolved[PATH_MAX];
    if (realpath(entry.directory.c_str(), resolved) && posix::isBelow(real, resolved)) return 2;
  }
  if (posix::isNetworkFileSystem(real)) return 4;
  struct stat st;
  if (stat(real.c_str(), &st) == 0 && posix::sysfsRemovable(st.st_dev)) return 2;
  return 3;
}

int getVolumeLabel(const std::string& path, std::string* label) {
  std::string root;
  if (!posix::volumeRoot(path, &root)) return 1;
  label->clear();
  if (posix::readFirstLine(posix::labelFile(root), label)) return 0;
  // A volume without a label file simply has no label.
  return errno == ENOENT ? 0 : 1;
}

int setVolumeLabel(const std::string& path, std::string& label) {
  size_t dot = label.find('.');
  if (dot != std::string::npos) label[dot] = ' ';
  std::string root;
  if (!posix::volumeRoot(path, &root)) return 1;
  std::string file = posix::labelFile(root);
  if (label.empty()) return unlink(file.c_str()) == 0 || errno == ENOENT ? 0 : 1;
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return 1;
  bool written = std::fprintf(out, "%s\n", label.c_str()) > 0;
  return std::fclose(out) == 0 && written ? 0 : 1;
}

}  // namespace qarvo
