// The fix command: a damaged archive rebuilt into a new one from the member
// records still found in it, and the offer of that repair when reading an
// archive finds it damaged.
//
// The damaged file is only ever read. The new archive is written by the
// ArchiveWriter like any other: to a temporary file beside it, flushed and
// renamed into place when complete, never past 4 GB (E11), and discarded
// by whatever ends the run early. Member names recovered from the damaged
// bytes go into the new archive as they are; they never name anything on
// disk. What goes in, and why a member stays out, is said in
// repair_records.h.
#pragma once

#include <string>

#include "zip/zip_archive.h"

namespace qarvo {

// What the command line gives a repair.
struct RepairSettings {
  std::string tempDir;   // where the temporary output goes ("" beside it)
  unsigned threads = 1;  // members are checked on this many threads
};

// Asks for the new archive's name and rebuilds archive into it. True when
// a new archive was written (its name in *outputName); false when the user
// declined, nothing could be recovered (*nothingRecovered is then set), or
// a repair of this archive is already running (which is then marked
// aborted). Ends the run with E7
// when the output cannot be made, E11 when it would pass 4 GB or the disk
// is full, E106 without memory.
bool fixArchive(ZipArchive& archive, const RepairSettings& settings, std::string* outputName,
                bool* nothingRecovered = nullptr);

// Offered before the internal error of the damage is reported: true when
// the user accepted and the archive was rebuilt. Not offered (false) while
// a repair runs (it is aborted instead), for a spanned set, or for too many
// members, which no rebuild mends.
bool offerFix(ZipArchive& archive, Internal damage, const RepairSettings& settings, std::string* outputName);

// The handling of a damaged archive before its internal error is reported:
// after a repair that succeeded, the new archive is named and the run ends
// with exit code 0; otherwise this returns and the error is reported.
void repairDamagedArchive(ZipArchive& archive, Internal damage, const RepairSettings& settings);

}  // namespace qarvo
