// Directory searches on Linux.
//
// Wild cards may only stand in the last component of a pattern. Without
// them the search is an exact lookup of one path (case-sensitive, as the
// file system is). With them the directory is listed once, the names the
// installed matcher accepts are kept and sorted by their bytes, so a scan
// visits files in the same order on every run, and each entry is looked up
// only when it is delivered.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix/internal.h"

namespace qarvo {

struct Search {
  std::string prefix;   // directory part of the mapped pattern, with its '/'
  std::vector<std::string> names;
  size_t next = 0;
};

namespace {

bool deliver(Search* search, FileInfo* info) {
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    std::string path = search->prefix + name;
    posix::PathStatus status;
    // An entry removed since the listing is simply not there any more.
    if (!posix::statusOf(path, &status)) continue;
    info->name = name;
    posix::fillFileInfo(path, name, status, info);
    return true;
  }
  return false;
}

bool listMatching(Search* search, const std::string& pattern) {
  DIR* dir = opendir(search->prefix.empty() ? "." : search->prefix.c_str());
  if (!dir) return false;
  while (dirent* entry = readdir(dir))
    if (matchSearchName(pattern.c_str(), entry->d_name)) search->names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(search->names.begin(), search->names.end());
  return true;
}

}  // namespace

SearchHandle findFirst(const std::string& pattern, FileInfo* info) {
  std::string mapped = posix::mapPath(pattern);
  size_t slash = mapped.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string last = mapped.substr(nameStart);
  if (last.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  auto* search = new Search;
  search->prefix = mapped.substr(0, nameStart);
  if (last.find_first_of("*?") == std::string::npos) {
    search->names.push_back(last);
  } else if (!listMatching(search, last)) {
    delete search;
    return nullptr;
  }
  if (!deliver(search, info)) {
    // errno still tells why the last lookup failed; an empty listing is
    // "not found".
    bool none = search->names.empty();
    delete search;
    if (none) errno = ENOENT;
    return nullptr;
  }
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

}  // namespace qarvo
