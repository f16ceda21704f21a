// Fixed texts of the configuration listing, worded by this program. The
// listing is laid out in two columns whose positions depend on these
// lengths (labels of 18 characters, one of 24, headings of 8, 10 and 17, a
// title of 32), so each is checked at compile time. Item labels begin with
// a space and the labels of per-command variants with three, so that a
// heading stands out to their left and a value that fills its column never
// runs into the label beside it; every label ends in at least one space.
#pragma once

#include <string_view>

#include "console/fixed_text.h"

namespace qarvo::texts {

QARVO_FIXED_TEXT(kConfigTitle, 32, "Configured defaults for qarvo25:");

// Item labels, one per setting.
QARVO_FIXED_TEXT(kLabel204, 18, " 2.04 compatible: ");
QARVO_FIXED_TEXT(kLabelAddMode, 18, " Add mode:        ");
QARVO_FIXED_TEXT(kLabelAfter, 18, " After date:      ");
QARVO_FIXED_TEXT(kLabelAttributes, 18, " Include attrib.: ");
QARVO_FIXED_TEXT(kLabelBefore, 18, " Before date:     ");
QARVO_FIXED_TEXT(kLabelComment, 18, " Comments for:    ");
QARVO_FIXED_TEXT(kLabelDirectories, 18, " Directories:     ");
QARVO_FIXED_TEXT(kLabelExtractMode, 18, " Extract mode:    ");
QARVO_FIXED_TEXT(kLabelHeader, 18, " Header comment:  ");
QARVO_FIXED_TEXT(kLabelListChar, 18, " List-file char:  ");
QARVO_FIXED_TEXT(kLabelClock, 18, "   Clock:         ");
QARVO_FIXED_TEXT(kLabelDateOrder, 18, "   Date order:    ");
QARVO_FIXED_TEXT(kLabelMove, 18, " Move files:      ");
QARVO_FIXED_TEXT(kLabelNoExtended, 18, " No ext. attribs: ");
QARVO_FIXED_TEXT(kLabelNoFix, 18, " No auto repair:  ");
QARVO_FIXED_TEXT(kLabelNoZipExt, 18, " No zip ext.:     ");
QARVO_FIXED_TEXT(kLabelOptionChar, 18, " Option char:     ");
QARVO_FIXED_TEXT(kLabelOverwrite, 18, " Overwrite:       ");
QARVO_FIXED_TEXT(kLabelPassword, 18, " Password:        ");
QARVO_FIXED_TEXT(kLabelPath, 18, " Path mode:       ");
QARVO_FIXED_TEXT(kLabelRecurse, 18, " Recurse:         ");
QARVO_FIXED_TEXT(kLabelSfxType, 18, " SFX type:        ");
QARVO_FIXED_TEXT(kLabelShortName, 18, " Short names:     ");
QARVO_FIXED_TEXT(kLabelSilent, 18, " Silent:          ");
QARVO_FIXED_TEXT(kLabelTestMode, 18, " Test mode:       ");
QARVO_FIXED_TEXT(kLabelTimes, 18, " Stored times:    ");
QARVO_FIXED_TEXT(kLabelViewMode, 18, " View mode:       ");
QARVO_FIXED_TEXT(kLabelWarnPause, 18, " Warning pause:   ");
QARVO_FIXED_TEXT(kLabelZipDate, 18, " Archive date:    ");
QARVO_FIXED_TEXT(kLabelLevel, 24, " Compression level:     ");

// Labels of the per-command variants (masks, paging, volume labels, sort
// orders, file lists).
QARVO_FIXED_TEXT(kLabelAdd, 18, "   Add:           ");
QARVO_FIXED_TEXT(kLabelExtract, 18, "   Extract:       ");
QARVO_FIXED_TEXT(kLabelView, 18, "   View:          ");

// Headings of the right column, and of the file lists.
QARVO_FIXED_TEXT(kHeadingMask, 8, "Mask    ");
QARVO_FIXED_TEXT(kHeadingMore, 8, "More    ");
QARVO_FIXED_TEXT(kHeadingVolume, 10, "Volume    ");
QARVO_FIXED_TEXT(kHeadingExclude, 17, "Exclude file list");
QARVO_FIXED_TEXT(kHeadingInclude, 17, "Include file list");

}  // namespace qarvo::texts
