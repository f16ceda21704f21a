// The lookup of a name among the members of an archive: the first member,
// in directory order, stored under that name (its name cut at a zero byte
// and at the path limit, `\` read as `/`). Names are equal as the system
// says (nameKey: on Linux the same bytes), and a member name that holds `*`
// or `?` stands for nothing but itself.
//
// Asked for every file of an update, a walk over all members would make
// 65,535 files against 65,535 members cost billions of comparisons, so the
// names are hashed once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zip/central_directory.h"

namespace qarvo {

class MemberIndex {
 public:
  // Indexes the members, in directory order.
  void build(std::span<const CentralEntry> members);
  void clear();
  bool built() const { return built_; }
  // The first member stored under name, or null.
  CentralEntry find(std::string_view name) const;

 private:
  bool built_ = false;
  std::unordered_map<std::string, CentralEntry> firstWithName_;
};

}  // namespace qarvo
