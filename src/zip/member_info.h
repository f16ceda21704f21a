// What the commands show about members and the orders they walk them in:
// the space saved by compression, the method's display name, and the sort
// of the member array shared by the view and extract commands.
#pragma once

#include <cstdint>
#include <span>

#include "zip/central_directory.h"

namespace qarvo {

// Space saved in tenths of a percent, 0 to 1000; 0 for an empty member and
// for one that grew.
int savingsRatio(uint32_t compressedSize, uint32_t uncompressedSize);

// The 7-character display name of a method; methods 8 and 9 carry the
// compression option of flag bits 1-2. The text lives in one static buffer
// that the next call overwrites.
const char* methodName(uint16_t method, uint16_t flags);

// Sort keys; a key of kSortDescending or more asks the caller to walk the
// sorted array backwards, which the sort itself ignores. Key 1 sorts as
// natural.
enum : int {
  kSortNatural = 0,
  kSortName = 2,
  kSortExtension = 3,
  kSortDate = 4,
  kSortSize = 5,
  kSortRatio = 6,
  kSortCrc = 7,
  kSortDescending = 8,
};

// Reorders members in place, ascending by the key's comparison. Members
// that compare equal end in no particular order.
void sortMembers(int key, std::span<CentralEntry> members);

}  // namespace qarvo
