// Temporary directories for tests. The tree is made with mkdtemp so parallel
// test processes never share one; removal first gives every folder back its
// write and search permissions, since the program under test restores
// read-only attributes and a read-only folder cannot be emptied by a user
// other than root.
#include "support/tempdir.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace qarvo::test {

std::time_t utcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so 2020, 1, 2 is stored as 120, 0, 2.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC whatever TZ says, where mktime would apply the local zone.
  return timegm(&tm);
}

namespace {

// Returns an empty path on failure, which the constructor and destructor of TempDir both check
// for.
fs::path makeUniqueRoot() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base && *base ? std::string(base) : std::string("/tmp")) + "/qarvo-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so from here on pattern holds the real directory name.
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot create a temporary directory from " << pattern << ": " << std::strerror(errno);
    return {};
  }
  return pattern;
}

void makeRemovable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  // Each folder gets its permissions in the loop body, before increment() tries to open it and
  // descend.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_directory follows links, so without the second check a link would change the permissions
    // of a folder outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

// Unset, empty and "0" mean remove; any other value keeps the tree, even "no".
bool keepRequested() {
  const char* keep = std::getenv("QARVO_KEEP_TEMP");
  return keep && *keep && std::strcmp(keep, "0") != 0;
}

}  // namespace

TempDir::TempDir() : root_(makeUniqueRoot()) {
  // The failure is already recorded; work_ and home_ stay empty too.
  if (root_.empty()) return;
  work_ = root_ / "work";
  home_ = root_ / "home";
  fs::create_directory(work_);
  fs::create_directory(home_);
}

TempDir::~TempDir() {
  if (root_.empty()) return;
  if (keepRequested()) {
    std::cerr << "kept temporary directory " << root_ << "\n";
    return;
  }
  makeRemovable(root_);
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test process.
  std::error_code ec;
  fs::remove_all(root_, ec);
  if (ec) std::cerr << "could not remove temporary directory " << root_ << ": " << ec.message() << "\n";
}

// An absolute right-hand side replaces work_ altogether, which is how the helpers accept absolute
// paths.
fs::path TempDir::operator/(const fs::path& relative) const { return work_ / relative; }

fs::path TempDir::write(const fs::path& file, std::string_view bytes, std::time_t mtime) const {
  fs::path full = work_ / file;
  std::error_code ec;
  fs::create_directories(full.parent_path(), ec);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error shows in the check below and no later flush
  // disturbs the time set after it.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << full;
  if (mtime >= 0) setMtime(file, mtime);
  return full;
}

fs::path TempDir::makeDir(const fs::path& dir) const {
  fs::path full = work_ / dir;
  std::error_code ec;
  fs::create_directories(full, ec);
  if (ec) ADD_FAILURE() << "cannot make directory " << full << ": " << ec.message();
  return full;
}

void TempDir::setMtime(const fs::path& file, std::time_t mtime) const {
  fs::path full = work_ / file;
  struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
  if (utimes(full.c_str(), times) != 0)
    ADD_FAILURE() << "cannot set the time of " << full << ": " << std::strerror(errno);
}

std::string TempDir::read(const fs::path& file) const {
  fs::path full = work_ / file;
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << full;
    return {};
  }
  // In one piece: the tests' own code is built without optimisation, where
  // a byte-by-byte stream iterator took seconds for a 17 MB archive.
  std::ostringstream bytes;
  // An empty file inserts nothing and sets failbit on bytes, but str() still gives "".
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

std::time_t TempDir::mtime(const fs::path& file) const {
  fs::path full = work_ / file;
  struct stat st {};
  if (stat(full.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot stat " << full << ": " << std::strerror(errno);
    return -1;
  }
  return st.st_mtime;
}

// symlink_status looks at the link itself, so a dangling link counts as existing.
bool TempDir::exists(const fs::path& file) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(work_ / file, ec));
}

std::vector<std::string> TempDir::list(const fs::path& dir) const {
  fs::path top = work_ / dir;
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().lexically_relative(top).generic_string();
    if (it->is_directory(ec) && !it->is_symlink(ec)) name += '/';
    names.push_back(std::move(name));
  }
  // A missing folder ends up here as a test failure, not as a silently empty list.
  if (ec) ADD_FAILURE() << "cannot list " << top << ": " << ec.message();
  // Directory order is unspecified; sorting by bytes puts "a.txt" before "a/", since '.' is 0x2E
  // and '/' is 0x2F.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qarvo::test
