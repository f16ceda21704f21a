// Indexes over the found list, so that a scan of tens of thousands of files
// does not compare every candidate with every record found before it.
//
// Paths are compared exactly, so a hash set answers "already found?".
// Stored names are compared the way the system compares names (nameKey: on
// Linux the same bytes), so the records are hashed under that key; a name
// that holds `*` or `?` is a name like any other and stands for nothing
// but itself.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "select/file_record.h"

namespace qarvo {

class FoundIndex {
 public:
  void clear();
  void add(FileRecord* record);
  bool hasPath(std::string_view path) const { return paths_.contains(path); }

  // The first record, by before(a, b) ("a comes first in the list"), stored
  // under the same name as name.
  template <typename Before>
  FileRecord* find(std::string_view name, Before before) const {
    auto bucket = names_.find(nameKey(name));
    if (bucket == names_.end()) return nullptr;
    FileRecord* first = nullptr;
    for (FileRecord* record : bucket->second)
      if (!first || before(record, first)) first = record;
    return first;
  }

 private:
  std::unordered_set<std::string_view> paths_;   // views of the records' own paths
  std::unordered_map<std::string, std::vector<FileRecord*>> names_;
};

}  // namespace qarvo
