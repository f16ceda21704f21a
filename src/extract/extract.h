// The extract family: extract (6) writes members to files, test (9) decodes
// them and checks their CRC, console (13) shows them, print (12) appends
// them to the print device. One driver serves all four.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/codes.h"
#include "extract/output_names.h"
#include "zip/member_selection.h"

namespace qarvo {

class ZipArchive;

// Which of the named members are processed: the number is the stored
// -extract and -test setting.
enum class ExtractMode : int {
  All = 0,
  Freshen = 1,   // only members whose file exists and is older
  Update = 2,    // members whose file is missing or older
};

// What the run asks of the extract family. The driver makes it once for
// all the archives of the run: a password typed and an overwrite answer of
// All or neVer hold for every archive that follows.
struct ExtractSettings {
  Command command = Command::Extract;   // Extract, Test, Print or Console
  MemberSelection selection;
  ExtractMode extractMode = ExtractMode::All;
  OutputRules output;
  int storedTimes = 7;                   // times restored: 1 access, 2 modification, 4 creation
  bool extendedAttributes = true;        // read the NTFS times of the local extra field
  int sortKey = 0;
  bool passwordGiven = false;
  std::optional<std::string> password;   // the password given or typed
  std::string printDevice = "PRN";
};

// Sorts and selects the members of the open archive and processes each;
// returns the number of members done (extracted or tested successfully,
// directories included).
uint32_t extractMembers(ZipArchive& archive, ExtractSettings& settings);

}  // namespace qarvo
