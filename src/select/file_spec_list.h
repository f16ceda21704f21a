// The include and exclude specifications of a run, and the files a scan of
// the include specifications selected. Specifications are kept with `\`
// turned into `/`, in the letter case typed, and in the order given, which is
// the order the include list is scanned in.
//
// The scan knows the archive only through a ScanContext, so that it can be
// run and tested without an open archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/codes.h"
#include "platform/platform.h"
#include "select/add_order.h"
#include "select/file_record.h"
#include "select/found_index.h"
#include "zip/member_selection.h"

namespace qarvo {

// What the scan needs from the archive it fills.
// What the command asks of the scan.
struct ScanSettings {
  Command command = Command::Add;
  bool recurse = false;        // enter subdirectories
  int pathMode = 0;            // 0 name only, 1 full path, 2 relative path, 3 path from the root
  int skipAttributes = 6;      // files with these attribute bits are left out
  int attributeMask = -1;      // read-only, hidden and system are kept where set
  DateFilter dates;
  bool shortNames = false;     // store short names
  int shortNameStyle = 0;      // 0 the system's short names, 1 the program's own
  int sortAdd = 0;             // the add order of a new archive; 0 as found
  int sfxType = 3;             // type 1 self-extractors take at most 512 files
  bool compat204 = false;      // the smaller member limit of older readers
};

// Most files one scan takes.
uint32_t recordLimit(const ScanSettings& settings);

struct ScanContext {
  ScanSettings settings;
  std::string archiveName;        // as the user sees it, for the error message
  std::string archiveFullPath;    // a candidate with this path is the archive itself
  // ... and so is one with the open archive's device and inode, whatever
  // name (a symbolic link, another hard link) it is reached by; 0 when the
  // archive is new.
  uint64_t archiveDevice = 0;
  uint64_t archiveInode = 0;
  bool archiveIsNew = true;
  uint32_t memberCount = 0;
  // The DOS date-time of the member stored under name, or none.
  std::function<std::optional<DosDateTime>(const std::string& name)> findMember;
  // Too many files: ends the run (internal error 155 naming the archive when
  // unset). One that returns stops the scan where it is.
  std::function<void(const std::string& archiveName)> tooManyFiles;
};

class FileSpecList {
 public:
  FileSpecList() = default;
  FileSpecList(const FileSpecList&) = delete;
  FileSpecList& operator=(const FileSpecList&) = delete;

  void addInclude(std::string_view spec);
  void addExclude(std::string_view spec);
  void releaseIncludes();

  // 1 if an exclude specification matches: one with a `/` or `:` is matched
  // against baseDir (through its last `/`) followed by name, any other
  // against name alone.
  int isExcluded(std::string_view name, const char* baseDir) const;
  // For archive members: the name (cut at a zero byte and at the path
  // limit, `/` separators)
  // is selected if it is not excluded and there are no include
  // specifications or one of them matches it.
  bool isSelectedMember(std::string_view name) const;

  const std::vector<std::string>& includes() const { return includes_; }
  const std::vector<std::string>& excludes() const { return excludes_; }
  size_t includeCount() const { return includes_.size(); }
  size_t excludeCount() const { return excludes_.size(); }

  // ---- The scan ----------------------------------------------------------

  // The order of the found list for a new archive, or null for the order
  // the files were found in.
  void setAddOrder(AddOrder order) { addOrder_ = order; }
  AddOrder addOrder() const { return addOrder_; }

  // Empties the found list, then scans every include specification in
  // turn; returns the first record found (null when none).
  FileRecord* scanFiles(const ScanContext& context);
  // The first found record stored under name (with `/` separators), or
  // null; names are equal as nameKey says.
  FileRecord* findFound(std::string_view name) const;
  // A record for the volume label of root, not linked into the found list;
  // null when the volume has no label.
  std::unique_ptr<FileRecord> addVolumeLabel(const std::string& root, uint32_t limit);
  void releaseFound();

  FileRecord* found() const { return found_; }
  FileRecord* foundLast() const { return foundLast_; }
  uint32_t foundCount() const { return foundCount_; }
  uint32_t newCount() const { return newCount_; }
  const std::string& scanDir() const { return scanDir_; }
  const std::string& scanPattern() const { return scanPattern_; }
  uint32_t baseLength() const { return baseLength_; }

 private:
  // Sorts the found list by the add order; records the order ranks alike
  // are kept newest first, which is where repeated insertion in front of
  // the first record that ranks the same puts them.
  struct OrderRank {
    AddOrder order;
    int sortAdd;
    bool operator()(const FileRecord* a, const FileRecord* b) const;
  };
  using OrderedSet = std::set<FileRecord*, OrderRank>;

  void scanDirectory(const std::string& dir);
  void scanMatching(const std::string& dir, const std::string& searchText,
                    std::vector<FileInfo>* subdirectories);
  void enterSubdirectories(const std::string& dir, const std::vector<FileInfo>& subdirectories);
  bool entersDirectory(const FileInfo& directory) const;
  void markEntered(const std::string& dir);
  bool enterOnce(const FileInfo& directory);
  void testFile(const FileInfo& entry, const std::string& dir, const std::string& searchText);
  bool limitReached();
  bool isArchiveItself(const FileInfo& entry) const;
  std::string storedName(std::string_view path) const;
  std::string fullPath(const std::string& path) const;
  void link(std::unique_ptr<FileRecord> record);
  bool listedBefore(const FileRecord* a, const FileRecord* b) const;

  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;

  FileRecord* found_ = nullptr;
  FileRecord* foundLast_ = nullptr;
  uint32_t foundCount_ = 0;
  uint32_t newCount_ = 0;
  std::string scanDir_;
  std::string scanPattern_;
  uint32_t baseLength_ = 0;
  AddOrder addOrder_ = nullptr;

  std::vector<std::unique_ptr<FileRecord>> records_;
  FoundIndex index_;
  std::unique_ptr<OrderedSet> ordered_;   // set while the list is kept in add order
  uint64_t nextSequence_ = 0;

  // State of one scan.
  const ScanContext* context_ = nullptr;
  bool stopped_ = false;
  std::string archiveKey_;           // the archive's full path, as nameKey gives it
  std::string archiveNameKey_;       // its last component
  std::string currentDirectory_;     // full path, for path mode "current"
  std::string fullDir_;              // full path of the directory being scanned, with its `/`
  std::set<std::pair<uint64_t, uint64_t>> entered_;   // directories entered, by device and inode
};

}  // namespace qarvo
