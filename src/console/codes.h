// The command numbers of a run. They are stored in the configuration and
// shown in help, so each keeps its number; the names say what it is.
#pragma once

namespace qarvo {

enum class Command : int {
  None = 0,             // no command named: the archive is listed
  Add = 1,
  Freshen = 3,
  Update = 4,
  Incremental = 5,      // add only files whose archive attribute is set
  Extract = 6,
  Delete = 7,
  View = 8,
  Test = 9,
  Help = 10,
  Print = 12,
  Console = 13,
  Header = 14,          // set the archive comment only
  SfxFromArchive = 15,  // put a self-extractor stub in front of an archive
  Comment = 16,         // edit member comments only
  Configuration = 17,
  Default = 18,
  IncrementalKeyword = 19,   // "-add=incremental" as stored; becomes Incremental
  Version = 20,
  Fix = 21,
  ListSfxTypes = 22,
};

}  // namespace qarvo
