// Where the members of an archive lie, so that a member whose local header
// and data run into another member's, or into the central directory, is
// known before anything is made of it. Such an archive (many central
// records over one stretch of data) can pass a CRC check member by member
// and still turn a small file into a great deal of output.
//
// A member's stretch begins at its local header. Its exact end is known
// only once that header has been read (its name and extra field may differ
// from the central ones), so every other member is taken at its least
// extent: the 30 fixed header bytes and the compressed data. A stretch that
// overlaps another's least extent overlaps the member itself, and a
// well-formed archive, whose members lie one after another, never does.
// Stretches are compared on the disk they start on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zip/central_directory.h"

namespace qarvo {

enum class Overlap { kNone, kMember, kCentralDirectory };

class MemberLayout {
 public:
  MemberLayout(std::span<const CentralEntry> members, ConstEndRecord end);

  // What the member, whose local header and data take [its local header
  // offset, end), overlaps.
  Overlap overlapOf(ConstCentralRecord member, uint64_t end) const;

 private:
  struct Stretch {
    uint16_t disk;
    uint64_t start;
    uint64_t leastEnd;
    const uint8_t* member;   // the member's record, which tells it from others at the same place
    // The largest least end of this stretch and those before it on its disk.
    uint64_t reach;
  };

  std::vector<Stretch> stretches_;   // by disk, then start
  uint16_t centralDisk_;
  uint64_t centralStart_;
  uint64_t centralEnd_;
};

}  // namespace qarvo
