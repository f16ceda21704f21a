// The fixed texts of the update commands (add, freshen, update, delete,
// comments), worded by this program. Each keeps the length the progress
// lines were laid out for: the names after the labels line up, and the
// figures behind the method label are erased by count.
#pragma once

#include <string_view>

#include "console/fixed_text.h"

namespace qarvo::texts {

// Progress lines: a label, then the member's name.
QARVO_FIXED_TEXT(kAddingLabel, 19, "  Adding:          ");
QARVO_FIXED_TEXT(kUpdatingLabel, 19, "  Updating:        ");
QARVO_FIXED_TEXT(kDeletingLabel, 19, "  Deleting:        ");
// A source file removed after -move put it into the archive.
QARVO_FIXED_TEXT(kMovedLabel, 16, "  Removed file: ");

// Behind the method label of a member: stored as it is, and encrypted.
QARVO_FIXED_TEXT(kStoredNote, 11, " (as is)   ");
QARVO_FIXED_TEXT(kEncryptingNote, 16, " and encrypting ");

// Preview: the size the archive would have had.
QARVO_FIXED_TEXT(kPreviewSummary, 44, "Preview only, nothing written. Output size: ");
QARVO_FIXED_TEXT(kPreviewBytes, 10, " bytes    ");

// Comments: the member offered for a comment, and an archive comment taken
// from a file or the command line.
QARVO_FIXED_TEXT(kMemberCommentLabel, 21, " Comment for member: ");
QARVO_FIXED_TEXT(kArchiveCommentSet, 19, "  Archive comment: ");

}  // namespace qarvo::texts
