// The orders in which a new archive receives its files (name, extension,
// date, size; ascending, or descending for sort keys of 8 and above). Each
// order answers one question: does the new record go in front of this
// existing one? The found list is kept sorted by repeated insertion, so every
// order must be a consistent ranking of records; each of these is.
#pragma once

#include "select/file_record.h"

namespace qarvo {

using AddOrder = bool (*)(const FileRecord& newRecord, const FileRecord& existing, int sortAdd);

bool nameOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd);
bool extensionOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd);
bool dateOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd);
bool sizeOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd);

// The order for a sort key (2/10 name, 3/11 extension, 4/12 date, 5/13
// size), or null for every other key.
AddOrder addOrderFor(int sortAdd);

}  // namespace qarvo
