// The registry on Linux: one text file per user. Reading takes a snapshot of
// the whole file; writing replaces the whole file in one rename, after the
// new text has been written to a temporary file beside it and flushed to
// disk, so neither a crash nor a full disk can leave half a store behind.
#include "platform/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/registry_text.h"
#include "platform/system_parts.h"

namespace qarvo {
namespace {

std::string environment(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

std::string homeDirectory() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and any missing parents (mode 0700: the store is the
// user's own).
bool makeFolders(const std::string& folder) {
  struct stat status;
  if (stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
  std::string parent = parentOf(folder);
  if (parent != folder && !makeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// 0 read, 1 no such file, 2 other failure (*error set).
int readWholeFile(const std::string& path, std::string* text, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return 1;
    *error = strerror(errno);
    return 2;
  }
  text->clear();
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = strerror(errno);
      ::close(fd);
      return 2;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return 0;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// The temporary file takes the old file's permissions, so a store the user
// made readable to others stays so.
bool replaceFile(const std::string& path, const std::string& text) {
  std::string folder = parentOf(path);
  if (!makeFolders(folder)) return false;
  std::string temporary = path + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old;
  if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  bool written = writeAll(fd, text) && fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace

bool system::sameRegistryName(std::string_view a, std::string_view b) {
  return posix::sameRegistryName(a, b);
}

std::string registryPath() {
  std::string path = environment("QARVO_REGISTRY");
  if (!path.empty()) return path;
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = homeDirectory();
    if (home.empty()) return "";
    config = home + "/.config";
  }
  return config + "/qarvo/registry";
}

int RegistryKey::create(std::string_view keyPath) {
  int loaded = load(keyPath);
  if (loaded == kNoStore || loaded == kReadFailed) return kUnreadable;
  if (!section()) sections_.push_back({keyPath_, {}});
  open_ = true;
  writable_ = true;
  return kOpened;
}

int RegistryKey::load(std::string_view keyPath) {
  close();
  path_ = registryPath();
  keyPath_ = std::string(keyPath);
  if (path_.empty()) return kNoStore;
  std::string text;
  std::string error;
  int read = readWholeFile(path_, &text, &error);
  if (read == 1) return kNoFile;
  if (read == 2) {
    problem_ = path_ + ": " + error;
    return kReadFailed;
  }
  if (!posix::parseRegistry(text, &sections_, &error)) {
    problem_ = path_ + ", " + error;
    return kParseFailed;
  }
  return kParsed;
}

int RegistryKey::setValue(std::string_view name, RegistryType type, const void* data,
                          uint32_t size) {
  // Names must read back from the file as they were written.
  if (!writable_ || name.empty() || name.front() == ' ' || name.back() == ' ' ||
      name.find_first_of("=\t\n\r[;#") != std::string_view::npos)
    return 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  RegistryValue value{std::string(name), type, std::vector<uint8_t>(bytes, bytes + size)};
  if (!posix::validRegistryImage(type, value.data)) return 1;
  RegistrySection* key = section();
  for (RegistryValue& existing : key->values) {
    if (posix::sameRegistryName(existing.name, name)) {
      existing = std::move(value);
      changed_ = true;
      return 0;
    }
  }
  key->values.push_back(std::move(value));
  changed_ = true;
  return 0;
}

int RegistryKey::close() {
  bool write = writable_ && changed_;
  int result = write && !replaceFile(path_, posix::formatRegistry(sections_)) ? 1 : 0;
  sections_.clear();
  problem_.clear();
  open_ = writable_ = changed_ = false;
  return result;
}

}  // namespace qarvo
