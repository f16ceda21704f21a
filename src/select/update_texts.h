// The fixed texts of the update commands (add, freshen, update, delete,
// comments), worded by this program. Each keeps the length the progress
// lines were laid out for: the names after the labels line up, and the
// figures behind the method label are erased by count.
#pragma once

#include <string_view>

namespace qarvo::texts {

#define QARVO_UPDATE_TEXT(name, length, text)     \
  inline constexpr std::string_view name = text; \
  static_assert(name.size() == (length), #name " must keep its length")

// Progress lines: a label, then the member's name.
QARVO_UPDATE_TEXT(kAddingLabel, 19, "  Adding:          ");
QARVO_UPDATE_TEXT(kUpdatingLabel, 19, "  Updating:        ");
QARVO_UPDATE_TEXT(kDeletingLabel, 19, "  Deleting:        ");
// A source file removed after -move put it into the archive.
QARVO_UPDATE_TEXT(kMovedLabel, 16, "  Removed file: ");

// Behind the method label of a member: stored as it is, and encrypted.
QARVO_UPDATE_TEXT(kStoredNote, 11, " (as is)   ");
QARVO_UPDATE_TEXT(kEncryptingNote, 16, " and encrypting ");

// Preview: the size the archive would have had.
QARVO_UPDATE_TEXT(kPreviewSummary, 44, "Preview only, nothing written. Output size: ");
QARVO_UPDATE_TEXT(kPreviewBytes, 10, " bytes    ");

// Comments: the member offered for a comment, and an archive comment taken
// from a file or the command line.
QARVO_UPDATE_TEXT(kMemberCommentLabel, 21, " Comment for member: ");
QARVO_UPDATE_TEXT(kArchiveCommentSet, 19, "  Archive comment: ");

#undef QARVO_UPDATE_TEXT

}  // namespace qarvo::texts
