// The view command: the members of the loaded archive in the normal, brief
// or details layout, sorted, selected by the file specifications and the
// date filters, and closed with their totals.
#pragma once

#include "zip/member_selection.h"
#include "zip/zip_archive.h"

namespace qarvo {

struct ViewSettings {
  int layout = 76;          // the stored view mode: 76 normal, 78 details, otherwise brief
  int sortKey = 0;          // as sortMembers takes it; kSortDescending and above run backwards
  MemberSelection selection;
  bool clock24 = false;
  int dateOrder = 2;        // 2 month-day-year, 3 day-month-year, 4 year-month-day
};

// Lists the archive's selected members; returns how many were listed.
// Prints nothing for an archive without members or when none is selected.
int listMembers(ZipArchive& archive, const ViewSettings& view);

}  // namespace qarvo
