// Indexes over the found list: exact paths, and stored names by fold key.
#include "select/found_index.h"

namespace qarvo {

std::string FoundIndex::foldKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = upperCase(static_cast<char>(c & 0x7F));
  while (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

void FoundIndex::clear() {
  paths_.clear();
  names_.clear();
  patterns_.clear();
}

void FoundIndex::add(FileRecord* record) {
  paths_.insert(record->path);
  if (record->archiveName.find_first_of("*?") != std::string::npos)
    patterns_.push_back(record);
  else
    names_[foldKey(record->archiveName)].push_back(record);
}

}  // namespace qarvo
