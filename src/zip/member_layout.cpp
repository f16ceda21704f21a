// The members' stretches, sorted once, with the furthest reach of every
// stretch up to each one, so that a member is checked in logarithmic time.
#include "zip/member_layout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <tuple>

namespace qarvo {
namespace {

auto keyOf(uint16_t disk, uint64_t start, const uint8_t* member) {
  return std::tuple(disk, start, reinterpret_cast<uintptr_t>(member));
}

}  // namespace

MemberLayout::MemberLayout(std::span<const CentralEntry> members, ConstEndRecord end)
    : centralDisk_(end.centralDisk()),
      centralStart_(end.centralOffset()),
      centralEnd_(uint64_t{end.centralOffset()} + end.centralSize()) {
  stretches_.reserve(members.size());
  for (CentralEntry member : members) {
    ConstCentralRecord record(member);
    uint64_t start = record.localHeaderOffset();
    stretches_.push_back({record.diskNumberStart(), start, start + kLocalHeaderSize + record.compressedSize(),
                          member, 0});
  }
  std::sort(stretches_.begin(), stretches_.end(), [](const Stretch& a, const Stretch& b) {
    return keyOf(a.disk, a.start, a.member) < keyOf(b.disk, b.start, b.member);
  });
  for (size_t i = 0; i < stretches_.size(); ++i) {
    bool sameDisk = i > 0 && stretches_[i - 1].disk == stretches_[i].disk;
    stretches_[i].reach = std::max(stretches_[i].leastEnd, sameDisk ? stretches_[i - 1].reach : 0);
  }
}

Overlap MemberLayout::overlapOf(ConstCentralRecord record, uint64_t end) const {
  const uint8_t* member = record.data();
  uint16_t disk = record.diskNumberStart();
  uint64_t start = record.localHeaderOffset();
  if (disk == centralDisk_ && start < centralEnd_ && end > centralStart_) return Overlap::kCentralDirectory;
  auto at = std::lower_bound(stretches_.begin(), stretches_.end(), keyOf(disk, start, member),
                             [](const Stretch& s, const auto& key) { return keyOf(s.disk, s.start, s.member) < key; });
  if (at == stretches_.end() || at->member != member) return Overlap::kNone;
  // A stretch before this one that reaches into it, or one after it that
  // starts before its end.
  bool before = at != stretches_.begin() && std::prev(at)->disk == disk && std::prev(at)->reach > start;
  auto next = std::next(at);
  bool after = next != stretches_.end() && next->disk == disk && next->start < end;
  return before || after ? Overlap::kMember : Overlap::kNone;
}

}  // namespace qarvo
