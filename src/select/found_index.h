// Indexes over the found list, so that a scan of tens of thousands of files
// does not compare every candidate with every record found before it.
//
// Paths are compared exactly, so a hash set answers "already found?".
//
// Stored names are looked up the way the wild-card rule compares them: a
// record's stored name is the pattern, the looked-up name the text. A
// pattern without `*` or `?` matches character by character, where two
// bytes match when they differ only in bit 7 or only in ASCII letter case,
// except that dots at its end may also match the end of the text. Every such
// pattern that matches a name therefore has the same fold key as the name
// (bit 7 cleared, letters upper-cased, trailing dots dropped), so the key's
// bucket holds every candidate; the rule itself then decides, since keys can
// agree for names that do not match. A stored name with `*` or `?` in it
// (legal on Linux) is a real pattern that may match anything: those few are
// kept aside and tried on every lookup.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "select/file_record.h"
#include "platform/wildcard.h"

namespace qarvo {

class FoundIndex {
 public:
  void clear();
  void add(FileRecord* record);
  bool hasPath(std::string_view path) const { return paths_.contains(path); }

  // The first record, by before(a, b) ("a comes first in the list"), whose
  // stored name as a pattern matches name (a terminated text).
  template <typename Before>
  FileRecord* find(const std::string& name, Before before) const {
    FileRecord* first = nullptr;
    auto consider = [&](FileRecord* record) {
      if ((!first || before(record, first)) &&
          wildcardMatch(record->archiveName.c_str(), name.c_str()))
        first = record;
    };
    if (auto bucket = names_.find(foldKey(name)); bucket != names_.end())
      for (FileRecord* record : bucket->second) consider(record);
    for (FileRecord* record : patterns_) consider(record);
    return first;
  }

  static std::string foldKey(std::string_view name);

 private:
  std::unordered_set<std::string_view> paths_;   // views of the records' own paths
  std::unordered_map<std::string, std::vector<FileRecord*>> names_;
  std::vector<FileRecord*> patterns_;
};

}  // namespace qarvo
