// The extract family: extract (6) writes members to files, test (9) decodes
// them and checks their CRC, console (13) shows them, print (12) appends
// them to the print device. One driver serves all four.
#pragma once

#include <cstdint>

namespace qarvo {

class ZipArchive;

// Sorts and selects the members of the open archive and processes each;
// returns the number of members done (extracted or tested successfully,
// directories included).
uint32_t extractMembers(ZipArchive& archive);

}  // namespace qarvo
