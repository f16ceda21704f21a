// Files, attributes, directories and temporary names on Windows.
//
// Every service calls the wide (W) function with the path in its native
// form. Files are opened with FILE_SHARE_DELETE besides the sharing asked
// for, so that the finished archive can be renamed over an old one that is
// still open for reading, as the update writer does on every system.
// Attributes are the file system's own; only the bits the program knows are
// passed on.
//
// readFile and writeFile test the interrupt flag before every system call.
// A console handle is read and written as UTF-16 text (internal.h), any
// other handle as bytes.
#include <cstdio>

#include "platform/system_parts.h"
#include "platform/win32/internal.h"

namespace qarvo {

namespace {

constexpr uint32_t kKnownAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory |
                                      kAttrArchive | kAttrNormal | kAttrCompressed;
// What SetFileAttributes can change; directory and compressed are not
// attributes one sets.
constexpr uint32_t kSettableAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

void checkInterrupt() {
  if (interruptPending()) win32::reportInterrupt();
}

DWORD shareFlags(Share share) {
  DWORD flags = FILE_SHARE_READ | FILE_SHARE_DELETE;
  return share == Share::ReadWrite ? flags | FILE_SHARE_WRITE : flags;
}

DWORD attributeWord(const std::string& path) {
  return GetFileAttributesW(win32::nativePath(path).c_str());
}

uint32_t knownAttributes(DWORD attributes) {
  uint32_t known = attributes & kKnownAttributes;
  return known ? known : kAttrNormal;
}

// The file system's own compression; a volume without it refuses, which is
// no error.
void requestCompression(const std::string& path, bool directory) {
  HANDLE file = CreateFileW(win32::nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            directory ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  USHORT format = COMPRESSION_FORMAT_DEFAULT;
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
  CloseHandle(file);
}

// The entry of the path itself, not of what a link leads to.
bool linkEntry(const std::string& path, WIN32_FIND_DATAW* entry) {
  HANDLE find = FindFirstFileW(win32::nativePath(path).c_str(), entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

}  // namespace

FileHandle createFile(const std::string& path, Access access, Share share,
                      Disposition disposition, uint32_t attributes, uint32_t permissions) {
  (void)permissions;   // Windows files have no permission bits.
  DWORD wanted = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD creation = disposition == Disposition::CreateAlways ? CREATE_ALWAYS
                   : disposition == Disposition::CreateNew  ? CREATE_NEW
                                                            : OPEN_EXISTING;
  DWORD flags = attributes == kAttrNormal ? FILE_ATTRIBUTE_NORMAL : 0;
  HANDLE file = CreateFileW(win32::nativePath(path).c_str(), wanted, shareFlags(share), nullptr, creation,
                            flags, nullptr);
  return win32::programHandle(file);
}

int fileInfoOf(FileHandle handle, const std::string& path, FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(win32::nativeHandle(handle), &data)) return 1;
  WIN32_FIND_DATAW entry = {};
  entry.dwFileAttributes = data.dwFileAttributes;
  entry.ftCreationTime = data.ftCreationTime;
  entry.ftLastAccessTime = data.ftLastAccessTime;
  entry.ftLastWriteTime = data.ftLastWriteTime;
  entry.nFileSizeHigh = data.nFileSizeHigh;
  entry.nFileSizeLow = data.nFileSizeLow;
  win32::fillFileInfo(entry, info);
  info->name = path.substr(path.find_last_of("/\\:") + 1);
  return 0;
}

int readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  checkInterrupt();
  if (handle == kInvalidHandle) return 1;
  HANDLE file = win32::nativeHandle(handle);
  if (win32::isConsole(file)) {
    bool read = win32::readConsoleText(file, buffer, count, got);
    // Control-c while the line was typed ends the read with nothing.
    checkInterrupt();
    return read ? 0 : 1;
  }
  DWORD n = 0;
  if (ReadFile(file, buffer, count, &n, nullptr)) {
    *got = n;
    return 0;
  }
  // The writer of a pipe closed it: that is the end of the data.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : 1;
}

FileHandle openFileToRead(const std::string& path) {
  return createFile(path, Access::Read, Share::Read, Disposition::OpenExisting);
}

int readAhead(FileHandle handle, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (interruptPending() || handle == kInvalidHandle) return 1;
  DWORD n = 0;
  if (ReadFile(win32::nativeHandle(handle), buffer, count, &n, nullptr)) {
    *got = n;
    return 0;
  }
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : 1;
}

int writeAhead(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < count) {
    DWORD n = 0;
    if (interruptPending() || !WriteFile(win32::nativeHandle(handle), bytes + *done, count - *done, &n, nullptr) ||
        n == 0)
      return 1;
    *done += n;
  }
  return 0;
}

// Deleted by the system when its last handle closes, however the process
// ends.
FileHandle createScratchFile(const std::string& directory) {
  std::string where = directory.empty() ? std::string(".") : directory;
  bool needsSlash = !where.ends_with('/') && !where.ends_with(':');
  uint16_t start = 0;
  randomBytes(&start, sizeof start);
  for (uint32_t i = 0; i < 0x10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "QVZ%04X.TMP", static_cast<unsigned>((start + i) & 0xFFFF));
    HANDLE file = CreateFileW(win32::nativePath(where + (needsSlash ? "/" : "") + name).c_str(),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return win32::programHandle(file);
    if (GetLastError() != ERROR_FILE_EXISTS) return kInvalidHandle;
  }
  return kInvalidHandle;
}

int writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  checkInterrupt();
  if (handle == kInvalidHandle) return 1;
  HANDLE file = win32::nativeHandle(handle);
  if (win32::isConsole(file)) {
    if (!win32::writeConsoleText(file, static_cast<const char*>(buffer), count)) return 1;
    *done = count;
    return 0;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < count) {
    DWORD n = 0;
    if (!WriteFile(file, bytes + *done, count - *done, &n, nullptr)) {
      // A full disk is a short count with success: the caller compares
      // counts (that is how spanning notices the end of a disk).
      DWORD error = GetLastError();
      return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? 0 : 1;
    }
    if (n == 0) return 0;
    *done += n;
    checkInterrupt();
  }
  return 0;
}

int closeFile(FileHandle handle) {
  if (handle == kInvalidHandle) return 1;
  return CloseHandle(win32::nativeHandle(handle)) ? 0 : 1;
}

int truncateFile(FileHandle handle) { return SetEndOfFile(win32::nativeHandle(handle)) ? 0 : 1; }

int seekFile(FileHandle handle, int64_t distance, uint32_t* newPosition, int origin) {
  static constexpr DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return 1;
  LARGE_INTEGER move, position;
  move.QuadPart = distance;
  if (!SetFilePointerEx(win32::nativeHandle(handle), move, &position, kMethod[origin])) return 1;
  if (newPosition) *newPosition = static_cast<uint32_t>(position.QuadPart);
  return 0;
}

int syncFile(FileHandle handle) { return FlushFileBuffers(win32::nativeHandle(handle)) ? 0 : 1; }

int deleteFile(const std::string& path) {
  return DeleteFileW(win32::nativePath(path).c_str()) ? 0 : 1;
}

int renameFile(const std::string& oldPath, const std::string& newPath) {
  // Without MOVEFILE_COPY_ALLOWED a move across volumes fails, as the
  // callers expect: they copy instead.
  return MoveFileExW(win32::nativePath(oldPath).c_str(), win32::nativePath(newPath).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : 1;
}

int getAttributes(const std::string& path, uint32_t* attributes) {
  DWORD word = attributeWord(path);
  if (word == INVALID_FILE_ATTRIBUTES) {
    *attributes = kAttrInvalid;
    return 1;
  }
  *attributes = knownAttributes(word);
  return 0;
}

int setAttributes(const std::string& path, uint32_t attributes) {
  DWORD word = attributes & kSettableAttributes;
  if (!SetFileAttributesW(win32::nativePath(path).c_str(), word ? word : FILE_ATTRIBUTE_NORMAL)) return 1;
  if (attributes & kAttrCompressed) requestCompression(path, (attributes & kAttrDirectory) != 0);
  return 0;
}

bool isDirectory(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return false;
  DWORD word = attributeWord(path);
  return word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY);
}

int setPermissions(const std::string&, uint32_t) { return 0; }

// Attributes of an open file are set by its name: an open handle does not
// keep Windows from changing them. Files have no permission bits.
int setAttributes(FileHandle, const std::string& path, uint32_t attributes, std::optional<uint32_t>) {
  return setAttributes(path, attributes);
}

uint32_t umaskedPermissions(uint32_t) { return 0; }

// Whether a file runs is its name's business on Windows.
int makeExecutable(const std::string&) { return 0; }

bool isPlainFile(const std::string& path) {
  DWORD word = attributeWord(path);
  return word != INVALID_FILE_ATTRIBUTES && !(word & FILE_ATTRIBUTE_DIRECTORY);
}

int adoptFileMode(const std::string&, const std::string&) { return 0; }

bool isSymbolicLink(const std::string& path) {
  WIN32_FIND_DATAW entry;
  return linkEntry(path, &entry) && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

std::string linkTarget(const std::string& path) {
  if (!isSymbolicLink(path)) return path;
  HANDLE file = CreateFileW(win32::nativePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A link to a name that does not exist yet leads nowhere that can be
  // opened: the link itself is the name then.
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring target(32768, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()),
                                           VOLUME_NAME_DOS);
  CloseHandle(file);
  if (length == 0 || length >= target.size()) return path;
  return win32::programPath(std::wstring_view(target.data(), length));
}

int fileAccessible(const std::string& path, int mode) {
  DWORD word = attributeWord(path);
  if (word == INVALID_FILE_ATTRIBUTES) return 1;
  if ((mode & 2) && (word & FILE_ATTRIBUTE_READONLY)) return 1;
  return 0;
}

int createDirectory(const std::string& path) {
  return CreateDirectoryW(win32::nativePath(path).c_str(), nullptr) ? 0 : 1;
}

int removeDirectory(const std::string& path) {
  return RemoveDirectoryW(win32::nativePath(path).c_str()) ? 0 : 1;
}

namespace system {

NewFile createNewFile(const std::string& path) {
  HANDLE file = CreateFileW(win32::nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return NewFile::Created;
  }
  return GetLastError() == ERROR_FILE_EXISTS ? NewFile::NameTaken : NewFile::Failed;
}

}  // namespace system

}  // namespace qarvo
