// Files, attributes, directories and temporary names on Linux.
//
// Every path goes through the drive table first. Attributes are derived,
// not stored: read-only is the missing owner write bit, hidden a leading
// dot, directory and compressed come from statx. Only the archive bit needs
// memory of its own: clearing it records the file's size and modification
// time in the user xattr user.qarvo.archived, and the bit is set again as
// soon as either differs, which is exactly "changed since it was archived".
//
// readFile and writeFile test the interrupt flag before every system call,
// and the signal handler is installed without SA_RESTART, so control-c while
// a read blocks returns EINTR here and ends the run through the reporter.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/posix/internal.h"
#include "platform/system_parts.h"

namespace qarvo {

namespace {

constexpr const char* kArchivedXattr = "user.qarvo.archived";

int fdOf(FileHandle handle) { return static_cast<int>(handle); }

void fromStatx(const struct statx& sx, posix::PathStatus* status) {
  status->mode = sx.stx_mode;
  status->size = sx.stx_size;
  status->accessed = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  status->modified = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  status->born = (sx.stx_mask & STATX_BTIME) ? timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec}
                                             : status->modified;
  status->compressed = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_COMPRESSED) != 0;
  status->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  status->inode = sx.stx_ino;
  status->owner = sx.stx_uid;
  status->group = sx.stx_gid;
}

void fromStat(const struct stat& st, posix::PathStatus* status) {
  status->mode = st.st_mode;
  status->size = static_cast<uint64_t>(st.st_size);
  status->accessed = st.st_atim;
  status->modified = st.st_mtim;
  status->born = st.st_mtim;
  status->compressed = false;
  status->device = st.st_dev;
  status->inode = st.st_ino;
  status->owner = st.st_uid;
  status->group = st.st_gid;
}

bool statusAt(int dirfd, const char* path, int flags, posix::PathStatus* status) {
  struct statx sx;
  if (statx(dirfd, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) ==
      0) {
    fromStatx(sx, status);
    return true;
  }
  if (errno != ENOSYS) return false;
  struct stat st;
  int result = (flags & AT_EMPTY_PATH) ? fstat(dirfd, &st) : stat(path, &st);
  if (result != 0) return false;
  fromStat(st, status);
  return true;
}

// What the archived mark records: the file as it was when the bit was
// cleared, as "size seconds.nanoseconds" with nine digits of nanoseconds.
// Every file extracted gets one, so it is put together without printf.
std::string archiveStamp(const posix::PathStatus& status) {
  constexpr int kNumberRoom = 20;   // any 64-bit number
  char text[2 * kNumberRoom + 12];
  char* at = std::to_chars(text, text + kNumberRoom, status.size).ptr;
  *at++ = ' ';
  at = std::to_chars(at, at + kNumberRoom, static_cast<long long>(status.modified.tv_sec)).ptr;
  *at++ = '.';
  long nanoseconds = status.modified.tv_nsec;
  for (int digit = 8; digit >= 0; --digit, nanoseconds /= 10)
    at[digit] = static_cast<char>('0' + nanoseconds % 10);
  return std::string(text, at + 9);
}

bool archiveBitClear(const std::string& path, const posix::PathStatus& status) {
  char value[64];
  ssize_t length = getxattr(path.c_str(), kArchivedXattr, value, sizeof value);
  return length > 0 && std::string(value, static_cast<size_t>(length)) == archiveStamp(status);
}

bool setArchiveBit(const std::string& path, const posix::PathStatus& status, bool set) {
  if (set) return removexattr(path.c_str(), kArchivedXattr) == 0 || errno == ENODATA;
  std::string stamp = archiveStamp(status);
  return setxattr(path.c_str(), kArchivedXattr, stamp.data(), stamp.size(), 0) == 0;
}

// The file system's own compression flag; not every file system has one,
// and a refusal is no error.
void requestCompression(int fd) {
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && !(flags & FS_COMPR_FL)) {
    flags |= FS_COMPR_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
}

void requestCompression(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  requestCompression(fd);
  close(fd);
}

void checkInterrupt() {
  if (interruptPending()) posix::reportInterrupt();
}

}  // namespace

namespace posix {

bool statusOf(const std::string& path, PathStatus* status) {
  return statusAt(AT_FDCWD, path.c_str(), 0, status);
}

bool statusOfHandle(int fd, PathStatus* status) { return statusAt(fd, "", AT_EMPTY_PATH, status); }

std::string lastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? path : std::string("/");
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

uint32_t attributesOf(const std::string& path, const std::string& name, const PathStatus& status) {
  uint32_t attributes = 0;
  bool directory = S_ISDIR(status.mode);
  if (directory) attributes |= kAttrDirectory;
  if (!(status.mode & S_IWUSR)) attributes |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttrHidden;
  if (!directory && !archiveBitClear(path, status)) attributes |= kAttrArchive;
  if (status.compressed) attributes |= kAttrCompressed;
  return attributes ? attributes : kAttrNormal;
}

void fillFileInfo(const std::string& path, const std::string& name, const PathStatus& status,
                  FileInfo* info) {
  info->attributes = attributesOf(path, name, status);
  info->fileTimes[0] = fileTimeFromTimespec(status.born);
  info->fileTimes[1] = fileTimeFromTimespec(status.accessed);
  info->fileTimes[2] = fileTimeFromTimespec(status.modified);
  info->created = dosFromFileTime(info->fileTimes[0]);
  info->accessed = dosFromFileTime(info->fileTimes[1]);
  info->modified = dosFromFileTime(info->fileTimes[2]);
  info->size = static_cast<uint32_t>(status.size);
  info->sizeHigh = static_cast<uint32_t>(status.size >> 32);
  info->shortName.clear();
  info->device = status.device;
  info->inode = status.inode;
  info->unixMode = status.mode;
  info->owner = status.owner;
  info->group = status.group;
  info->plainFile = S_ISREG(status.mode);
}

}  // namespace posix

int fileInfoOf(FileHandle handle, const std::string& path, FileInfo* info) {
  posix::PathStatus status;
  if (!posix::statusOfHandle(static_cast<int>(handle), &status)) return 1;
  info->name = posix::lastComponent(path);
  posix::fillFileInfo(posix::mapPath(path), info->name, status, info);
  return 0;
}

FileHandle createFile(const std::string& path, Access access, Share share,
                      Disposition disposition, uint32_t attributes, uint32_t permissions) {
  // Linux has no sharing modes, and the only attribute callers ask for at
  // creation is "normal".
  (void)share;
  (void)attributes;
  int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (disposition == Disposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  if (disposition == Disposition::CreateNew) flags |= O_CREAT | O_EXCL;
  int fd = open(posix::mapPath(path).c_str(), flags, permissions & 0777);
  if (fd < 0) return kInvalidHandle;
  // A file made just now is no directory.
  if (disposition == Disposition::CreateNew) return fd;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // A directory is not a file to read or write.
    close(fd);
    errno = EISDIR;
    return kInvalidHandle;
  }
  return fd;
}

int readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  for (;;) {
    checkInterrupt();
    if (handle == kInvalidHandle) return 1;
    posix::leaveRawModeFor(fdOf(handle));
    ssize_t n = read(fdOf(handle), buffer, count);
    if (n >= 0) {
      *got = static_cast<uint32_t>(n);
      return 0;
    }
    if (errno != EINTR) return 1;
  }
}

int writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  do {
    checkInterrupt();
    if (handle == kInvalidHandle) return 1;
    if (count == *done) return 0;
    ssize_t n = write(fdOf(handle), bytes + *done, count - *done);
    if (n > 0) {
      *done += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full disk or quota is a short count with success: the caller
    // compares counts (that is how spanning notices the end of a disk).
    bool full = n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
    return full ? 0 : 1;
  } while (true);
}

int closeFile(FileHandle handle) {
  if (handle == kInvalidHandle) return 1;
  return close(fdOf(handle)) == 0 ? 0 : 1;
}

FileHandle openFileToRead(const std::string& path) {
  int fd = open(posix::mapPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? kInvalidHandle : fd;
}

int readAhead(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  while (!interruptPending()) {
    ssize_t n = read(fdOf(handle), buffer, count);
    if (n >= 0) {
      *got = static_cast<uint32_t>(n);
      return 0;
    }
    if (errno != EINTR) return 1;
  }
  return 1;
}

int writeAhead(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < count) {
    if (interruptPending()) return 1;
    ssize_t n = write(fdOf(handle), bytes + *done, count - *done);
    if (n > 0) {
      *done += static_cast<uint32_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return 1;
    }
  }
  return 0;
}

// O_TMPFILE where the file system has it; elsewhere a temporary name that is
// removed as soon as the file is open.
FileHandle createScratchFile(const std::string& directory) {
  std::string where = directory.empty() ? std::string(".") : directory;
  int fd = open(posix::mapPath(where).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path;
  if (!system::tryTempIn(where, &path)) return kInvalidHandle;
  std::string mapped = posix::mapPath(path);
  fd = open(mapped.c_str(), O_RDWR | O_CLOEXEC);
  unlink(mapped.c_str());
  return fd < 0 ? kInvalidHandle : fd;
}

int truncateFile(FileHandle handle) {
  off_t position = lseek(fdOf(handle), 0, SEEK_CUR);
  if (position < 0) return 1;
  return ftruncate(fdOf(handle), position) == 0 ? 0 : 1;
}

int seekFile(FileHandle handle, int64_t distance, uint32_t* newPosition, int origin) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return 1;
  off_t position = lseek(fdOf(handle), static_cast<off_t>(distance), kWhence[origin]);
  if (position < 0) return 1;
  if (newPosition) *newPosition = static_cast<uint32_t>(position);
  return 0;
}

int syncFile(FileHandle handle) { return fsync(fdOf(handle)) == 0 ? 0 : 1; }

int deleteFile(const std::string& path) {
  return unlink(posix::mapPath(path).c_str()) == 0 ? 0 : 1;
}

int renameFile(const std::string& oldPath, const std::string& newPath) {
  return rename(posix::mapPath(oldPath).c_str(), posix::mapPath(newPath).c_str()) == 0 ? 0 : 1;
}

int getAttributes(const std::string& path, uint32_t* attributes) {
  std::string mapped = posix::mapPath(path);
  posix::PathStatus status;
  if (!posix::statusOf(mapped, &status)) {
    *attributes = kAttrInvalid;
    return 1;
  }
  *attributes = posix::attributesOf(mapped, posix::lastComponent(mapped), status);
  return 0;
}

int setAttributes(const std::string& path, uint32_t attributes) {
  std::string mapped = posix::mapPath(path);
  posix::PathStatus status;
  if (!posix::statusOf(mapped, &status)) return 1;
  mode_t mode = status.mode & 07777;
  mode_t wanted = (attributes & kAttrReadOnly) ? mode & ~mode_t{0222} : mode | S_IWUSR;
  bool ok = true;
  if (!S_ISDIR(status.mode)) {
    bool wantArchive = (attributes & kAttrArchive) != 0;
    bool isClear = archiveBitClear(mapped, status);
    if (wantArchive == isClear) {
      // User xattrs follow the write permission: lend it for the change.
      if (!(mode & S_IWUSR)) chmod(mapped.c_str(), mode | S_IWUSR);
      ok = setArchiveBit(mapped, status, wantArchive);
      if (!(mode & S_IWUSR)) chmod(mapped.c_str(), mode);
    }
  }
  if (wanted != mode && chmod(mapped.c_str(), wanted) != 0) ok = false;
  if (attributes & kAttrCompressed) requestCompression(mapped);
  return ok ? 0 : 1;
}

// For a file just written: one status call on the handle, the archived mark
// written (or removed) without first reading it, and one chmod at most, to
// the stored mode when there is one.
int setAttributes(FileHandle handle, const std::string& path, uint32_t attributes,
                  std::optional<uint32_t> unixMode) {
  (void)path;
  int fd = fdOf(handle);
  posix::PathStatus status;
  if (!posix::statusOfHandle(fd, &status)) return 1;
  mode_t mode = status.mode & 07777;
  mode_t wanted = unixMode                          ? static_cast<mode_t>(*unixMode & 0777)
                  : (attributes & kAttrReadOnly) ? mode & ~mode_t{0222}
                                                 : mode | S_IWUSR;
  // User xattrs follow the write permission: lend it for the change.
  if (!(mode & S_IWUSR)) fchmod(fd, mode | S_IWUSR);
  bool ok;
  if (attributes & kAttrArchive) {
    ok = fremovexattr(fd, kArchivedXattr) == 0 || errno == ENODATA;
  } else {
    std::string stamp = archiveStamp(status);
    ok = fsetxattr(fd, kArchivedXattr, stamp.data(), stamp.size(), 0) == 0;
  }
  if (!(mode & S_IWUSR) && wanted == mode) fchmod(fd, mode);
  if (wanted != mode && fchmod(fd, wanted) != 0) ok = false;
  if (attributes & kAttrCompressed) requestCompression(fd);
  return ok ? 0 : 1;
}

bool isDirectory(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return false;
  posix::PathStatus status;
  return posix::statusOf(posix::mapPath(path), &status) && S_ISDIR(status.mode);
}

int setPermissions(const std::string& path, uint32_t unixMode) {
  return chmod(posix::mapPath(path).c_str(), unixMode & 0777) == 0 ? 0 : 1;
}

uint32_t umaskedPermissions(uint32_t unixMode) {
  mode_t mask = umask(0);
  umask(mask);
  return unixMode & 0777 & ~mask;
}

bool isPlainFile(const std::string& path) {
  posix::PathStatus status;
  return posix::statusOf(posix::mapPath(path), &status) && S_ISREG(status.mode);
}

int adoptFileMode(const std::string& path, const std::string& modelPath) {
  struct stat model;
  mode_t mode;
  if (stat(posix::mapPath(modelPath).c_str(), &model) == 0) {
    mode = model.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return chmod(posix::mapPath(path).c_str(), mode) == 0 ? 0 : 1;
}

int makeExecutable(const std::string& path) {
  struct stat current;
  std::string mapped = posix::mapPath(path);
  if (stat(mapped.c_str(), &current) != 0) return 1;
  return chmod(mapped.c_str(), (current.st_mode & 07777) | umaskedPermissions(0111)) == 0 ? 0 : 1;
}

bool isSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(posix::mapPath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string linkTarget(const std::string& path) {
  // As many links as the system itself follows before it gives up.
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int i = 0; i < kMaxLinks && isSymbolicLink(current); ++i) {
    char target[PATH_MAX];
    ssize_t length = readlink(posix::mapPath(current).c_str(), target, sizeof target - 1);
    if (length <= 0) break;
    std::string_view text(target, static_cast<size_t>(length));
    current = text.starts_with('/') ? std::string(text) : siblingPath(current, text);
  }
  return current;
}

int fileAccessible(const std::string& path, int mode) {
  posix::PathStatus status;
  if (!posix::statusOf(posix::mapPath(path), &status)) return 1;
  if ((mode & 2) && !(status.mode & S_IWUSR)) return 1;
  return 0;
}

int createDirectory(const std::string& path) {
  return mkdir(posix::mapPath(path).c_str(), 0777) == 0 ? 0 : 1;
}

int removeDirectory(const std::string& path) {
  return rmdir(posix::mapPath(path).c_str()) == 0 ? 0 : 1;
}

namespace system {

NewFile createNewFile(const std::string& path) {
  int fd = open(posix::mapPath(path).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return NewFile::Created;
  }
  return errno == EEXIST ? NewFile::NameTaken : NewFile::Failed;
}

}  // namespace system

}  // namespace qarvo
