// Indexes over the found list: exact paths, and stored names by name key.
#include "select/found_index.h"

namespace qarvo {

void FoundIndex::clear() {
  paths_.clear();
  names_.clear();
}

void FoundIndex::add(FileRecord* record) {
  paths_.insert(record->path);
  names_[nameKey(record->archiveName)].push_back(record);
}

}  // namespace qarvo
