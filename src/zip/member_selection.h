// Which members a command works on: the member names its file
// specifications select, within its date range. The command-line layer owns
// the specifications and hands the commands this view of them.
#pragma once

#include <functional>
#include <string_view>

#include "platform/platform.h"
#include "zip/records.h"

namespace qarvo {

// The -after and -before range: bit 1 of mode sets a lower bound, bit 2 an
// upper bound, both inclusive.
struct DateFilter {
  int mode = 0;
  DosDateTime after = 0;
  DosDateTime before = 0;

  bool admits(DosDateTime when) const {
    if ((mode & 1) && when < after) return false;
    if ((mode & 2) && when > before) return false;
    return true;
  }
};

struct MemberSelection {
  std::function<bool(std::string_view name)> names;   // unset: every name
  DateFilter dates;

  bool selects(ConstCentralRecord member) const {
    return dates.admits(member.dateTime()) && (!names || names(member.name()));
  }
};

}  // namespace qarvo
