// The member lookup index: the first member under each name key.
#include "zip/member_index.h"

#include "platform/platform.h"

namespace qarvo {
namespace {

// Names are read as C strings: a name ends at its first zero byte.
std::string keyOf(std::string_view name) {
  return nameKey(copyName(name.substr(0, name.find('\0'))));
}

}  // namespace

void MemberIndex::clear() {
  built_ = false;
  firstWithName_.clear();
}

void MemberIndex::build(std::span<const CentralEntry> members) {
  clear();
  firstWithName_.reserve(members.size());
  for (CentralEntry member : members) firstWithName_.try_emplace(keyOf(ConstCentralRecord(member).name()), member);
  built_ = true;
}

CentralEntry MemberIndex::find(std::string_view name) const {
  auto found = firstWithName_.find(keyOf(name));
  return found == firstWithName_.end() ? nullptr : found->second;
}

}  // namespace qarvo
