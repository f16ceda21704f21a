// The view command: the members of the loaded archive in the normal, brief
// or details layout, sorted, selected by the file specifications and the
// date filters, and closed with their totals.
#pragma once

#include "zip/zip_archive.h"

namespace qarvo {

// Lists the archive's selected members; returns how many were listed.
// Prints nothing for an archive without members or when none is selected.
int listMembers(ZipArchive& archive);

}  // namespace qarvo
