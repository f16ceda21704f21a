// What the converters need to know of the run: how an existing output file
// is treated and how names with folders are written. The driver keeps one
// record for the whole run, because the answers All and neVer to the
// overwrite question hold for every later file.
#pragma once

#include "console/codes.h"

namespace qarvo {

struct ConvertSettings {
  OverwriteMode overwriteMode = OverwriteMode::Ask;
  bool recurse = false;    // keep the folders of decoded names
  int pathMode = 0;        // non-zero: missing folders may be created
  bool clock24 = false;    // listing times on the 24-hour clock
};

}  // namespace qarvo
