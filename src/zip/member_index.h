// The lookup of a name among the members of an archive. A member's name
// (cut to 259 bytes, `\` read as `/`) is the wild-card pattern, and the
// first member in directory order whose pattern matches the name wins.
//
// Asked for every file of an update, a scan of all members would make
// 65,535 files against 65,535 members cost billions of matches, so the
// index narrows the scan without changing its answer. A pattern without `*`
// or `?` can only match a name that agrees with it byte for byte once both
// are folded as the matcher folds them (letter case and bit 7 ignored) and
// their trailing dots are dropped (a dot in a pattern also matches the end
// of a name). Such patterns are hashed under that folded key; the few
// patterns with wild cards are tried in order. Every candidate is confirmed
// with the matcher itself, so the rule stays in one place.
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
  // The first member whose pattern matches name, or null.
  CentralEntry find(std::string_view name) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  uint32_t firstPlainMatch(const std::string& name) const;

  bool built_ = false;
  std::vector<CentralEntry> members_;
  std::vector<std::string> patterns_;
  // Members whose folded key is the map's key, chained in directory order.
  std::unordered_map<std::string, uint32_t> firstWithKey_;
  std::vector<uint32_t> nextWithKey_;
  std::vector<uint32_t> wildPatterns_;
};

}  // namespace qarvo
