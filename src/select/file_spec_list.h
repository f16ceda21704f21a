// The include and exclude specifications of a run. Specifications are kept
// with `\` turned into `/`, in the letter case typed, and in the order given,
// which is the order the include list is scanned in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

class FileSpecList {
 public:
  void addInclude(std::string_view spec);
  void addExclude(std::string_view spec);
  void releaseIncludes();

  // 1 if an exclude specification matches: one with a `/` or `:` is matched
  // against baseDir (through its last `/`) followed by name, any other
  // against name alone.
  int isExcluded(std::string_view name, const char* baseDir) const;
  // For archive members: the name (cut to 259 characters, `/` separators)
  // is selected if it is not excluded and there are no include
  // specifications or one of them matches it.
  bool isSelectedMember(std::string_view name) const;

  const std::vector<std::string>& includes() const { return includes_; }
  const std::vector<std::string>& excludes() const { return excludes_; }
  size_t includeCount() const { return includes_.size(); }
  size_t excludeCount() const { return excludes_.size(); }

 private:
  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;
};

}  // namespace qarvo
