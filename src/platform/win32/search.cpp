// Directory searches on Windows.
//
// Wild cards may only stand in the last component of a pattern. Without
// them the search is the system's exact lookup (FindFirstFileW, letter case
// ignored as the file system does). With them the folder is listed once and
// the names the program's own matcher accepts are kept, so `*` and `?` mean
// the same on every system (the system's matcher has rules of its own about
// dots and short names). The entries are sorted by their names' bytes, so a
// scan visits files in the same order on every run and every file system.
#include <algorithm>
#include <vector>

#include "platform/win32/internal.h"

namespace qarvo {

struct Search {
  std::string prefix;   // directory part of the pattern, with its '/' or ':'
  std::vector<FileInfo> entries;
  size_t next = 0;
};

namespace {

// Every entry of the lookup, or of the folder listing that the matcher
// accepts. False when the system found nothing (its last-error code stays
// readable).
bool collect(Search* search, const std::string& lookup, const std::string* wildPattern) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(win32::nativePath(lookup).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    FileInfo info;
    win32::fillFileInfo(entry, &info);
    if (wildPattern && !matchSearchName(wildPattern->c_str(), info.name.c_str())) continue;
    if (info.attributes & kAttrDirectory) win32::fillDirectoryIdentity(search->prefix + info.name, &info);
    search->entries.push_back(std::move(info));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return true;
}

bool deliver(Search* search, FileInfo* info) {
  if (search->next >= search->entries.size()) return false;
  *info = search->entries[search->next++];
  return true;
}

}  // namespace

SearchHandle findFirst(const std::string& pattern, FileInfo* info) {
  size_t cut = pattern.rfind('/');
  if (cut == std::string::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  std::string last = pattern.substr(nameStart);
  if (last.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto* search = new Search;
  search->prefix = pattern.substr(0, nameStart);
  bool wild = last.find_first_of("*?") != std::string::npos;
  bool found = wild ? collect(search, search->prefix + "*", &last) : collect(search, pattern, nullptr);
  if (!found || search->entries.empty()) {
    if (found) SetLastError(ERROR_FILE_NOT_FOUND);
    delete search;
    return nullptr;
  }
  std::sort(search->entries.begin(), search->entries.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  deliver(search, info);
  return search;
}

int findNext(SearchHandle handle, FileInfo* info) {
  return handle && deliver(handle, info) ? 0 : 1;
}

int findClose(SearchHandle handle) {
  if (!handle) return 1;
  delete handle;
  return 0;
}

namespace win32 {

void fillFileInfo(const WIN32_FIND_DATAW& entry, FileInfo* info) {
  uint32_t known = entry.dwFileAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory |
                                             kAttrArchive | kAttrNormal | kAttrCompressed);
  info->attributes = known ? known : kAttrNormal;
  info->fileTimes[0] = fromFiletime(entry.ftCreationTime);
  info->fileTimes[1] = fromFiletime(entry.ftLastAccessTime);
  info->fileTimes[2] = fromFiletime(entry.ftLastWriteTime);
  info->created = dosFromFileTime(info->fileTimes[0]);
  info->accessed = dosFromFileTime(info->fileTimes[1]);
  info->modified = dosFromFileTime(info->fileTimes[2]);
  info->size = entry.nFileSizeLow;
  info->sizeHigh = entry.nFileSizeHigh;
  info->name = narrow(entry.cFileName);
  info->shortName = narrow(entry.cAlternateFileName);
  info->device = info->inode = 0;
  info->unixMode = info->owner = info->group = 0;
  info->plainFile = !(info->attributes & kAttrDirectory);
}

void fillDirectoryIdentity(const std::string& path, FileInfo* info) {
  HANDLE folder = CreateFileW(nativePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION identity;
  if (GetFileInformationByHandle(folder, &identity)) {
    info->device = identity.dwVolumeSerialNumber;
    // Index 0 means "unknown" to the scan; no real file has it.
    info->inode = (static_cast<uint64_t>(identity.nFileIndexHigh) << 32) | identity.nFileIndexLow;
  }
  CloseHandle(folder);
}

}  // namespace win32

}  // namespace qarvo
