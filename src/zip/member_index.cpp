// The member lookup index: folded keys for plain patterns, an ordered list
// for patterns with wild cards, and the matcher as the final judge.
#include "zip/member_index.h"

#include "platform/platform.h"
#include "platform/wildcard.h"

namespace qarvo {
namespace {

// The matcher reads C strings: a name ends at its first zero byte.
std::string asCString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// Case and bit 7 folded away, trailing dots dropped: two texts the matcher
// could pair as pattern and name have the same key.
std::string foldedKey(std::string_view text) {
  std::string key(text);
  for (char& c : key) {
    auto byte = static_cast<unsigned char>(c) & 0x7F;
    if (byte >= 'a' && byte <= 'z') byte -= 'a' - 'A';
    c = static_cast<char>(byte);
  }
  while (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

bool hasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

}  // namespace

void MemberIndex::clear() {
  built_ = false;
  members_.clear();
  patterns_.clear();
  firstWithKey_.clear();
  nextWithKey_.clear();
  wildPatterns_.clear();
}

void MemberIndex::build(std::span<const CentralEntry> members) {
  clear();
  members_.assign(members.begin(), members.end());
  nextWithKey_.assign(members.size(), kNone);
  firstWithKey_.reserve(members.size());
  // Walked backwards so that each member is put in front of the later ones
  // with its key.
  patterns_.resize(members.size());
  for (size_t i = members.size(); i-- > 0;) {
    patterns_[i] = asCString(copyName(ConstCentralRecord(members[i]).name()));
    if (hasWildcard(patterns_[i])) continue;
    auto [slot, inserted] = firstWithKey_.try_emplace(foldedKey(patterns_[i]), static_cast<uint32_t>(i));
    if (!inserted) {
      nextWithKey_[i] = slot->second;
      slot->second = static_cast<uint32_t>(i);
    }
  }
  for (size_t i = 0; i < members.size(); ++i)
    if (hasWildcard(patterns_[i])) wildPatterns_.push_back(static_cast<uint32_t>(i));
  built_ = true;
}

uint32_t MemberIndex::firstPlainMatch(const std::string& name) const {
  auto slot = firstWithKey_.find(foldedKey(name));
  if (slot == firstWithKey_.end()) return kNone;
  for (uint32_t i = slot->second; i != kNone; i = nextWithKey_[i])
    if (wildcardMatch(patterns_[i].c_str(), name.c_str())) return i;
  return kNone;
}

CentralEntry MemberIndex::find(std::string_view name) const {
  std::string text = asCString(name);
  uint32_t best = firstPlainMatch(text);
  for (uint32_t i : wildPatterns_) {
    if (i >= best) break;
    if (wildcardMatch(patterns_[i].c_str(), text.c_str())) {
      best = i;
      break;
    }
  }
  return best == kNone ? nullptr : members_[best];
}

}  // namespace qarvo
