// Include and exclude specifications.
#include "select/file_spec_list.h"

#include "platform/platform.h"

namespace qarvo {

void FileSpecList::addInclude(std::string_view spec) {
  std::string text(spec);
  toForwardSlashes(text);
  includes_.push_back(std::move(text));
}

void FileSpecList::addExclude(std::string_view spec) {
  std::string text(spec);
  toForwardSlashes(text);
  excludes_.push_back(std::move(text));
}

void FileSpecList::releaseIncludes() { includes_.clear(); }

}  // namespace qarvo
