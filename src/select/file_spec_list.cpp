// Include and exclude specifications.
#include "select/file_spec_list.h"

#include "platform/platform.h"
#include "platform/wildcard.h"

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

// From here on isSelectedMember takes every member that is not excluded, since an empty include
// list selects all.
void FileSpecList::releaseIncludes() { includes_.clear(); }

int FileSpecList::isExcluded(std::string_view name, const char* baseDir) const {
  if (excludes_.empty()) return 0;
  std::string plain(name);
  std::string withDir = plain;
  if (baseDir) {
    std::string_view dir(baseDir);
    size_t slash = dir.rfind('/');
    withDir = std::string(slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash + 1)) +
              plain;
  }
  for (const std::string& spec : excludes_) {
    bool withPath = spec.find_first_of("/:") != std::string::npos;
    if (specMatches(spec, withPath ? withDir : plain)) return 1;
  }
  return 0;
}

bool FileSpecList::isSelectedMember(std::string_view name) const {
  // Without a zero byte find gives npos, and substr then takes the whole name.
  std::string member = copyName(name.substr(0, name.find('\0')));
  // Excludes are tested first, so they win over a matching include. With no baseDir,
  // specifications with a path see the member name itself.
  if (isExcluded(member, nullptr)) return false;
  if (includes_.empty()) return true;
  for (const std::string& spec : includes_)
    if (specMatches(spec, member)) return true;
  return false;
}

}  // namespace qarvo
