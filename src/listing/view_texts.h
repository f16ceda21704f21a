// The fixed texts of the view listing, worded by this program. Each keeps
// the length the layout was built around, checked at compile time.
//
// Normal and brief layouts, by column: size 0-7, method 9-15, packed size
// 17-24, ratio 25-30, date 32-41, time 43-49. The brief layout puts the
// name at 50; the normal layout puts the CRC at 50, the attribute letters
// at 59, the encryption mark at 66 and the name at 68. The title rows are
// built from a common part, a part for the normal layout only and the name
// title, so the name title cannot stand over the names in both layouts; the
// rule under it reaches from the first name column to the title's end.
#pragma once

#include <string_view>

#include "console/fixed_text.h"

namespace qarvo::texts {

QARVO_FIXED_TEXT(kViewTitle, 54, "  Length Method    Packed Saved Date       Time       ");
QARVO_FIXED_TEXT(kViewTitleNormal, 22, " CRC Attribs          ");
QARVO_FIXED_TEXT(kViewTitleName, 8, "Name    ");
QARVO_FIXED_TEXT(kViewRule, 54, "-------- ------- -------- ----- ---------- ------ ----");
QARVO_FIXED_TEXT(kViewRuleNormal, 22, "---- -------  --------");
// Printed before a member's comment, on the line after the member.
QARVO_FIXED_TEXT(kViewMemberComment, 13, "    Comment: ");
// Stands in for the attribute letters of a member whose host keeps no
// MS-DOS attributes, and ends the first row of the totals.
QARVO_FIXED_TEXT(kViewNoAttributes, 8, "        ");
QARVO_FIXED_TEXT(kViewTotalsRule, 35, "-------- ---------------- -----    ");

// Details layout.
QARVO_FIXED_TEXT(kViewEncrypted, 15, ", encrypted (*)");
QARVO_FIXED_TEXT(kViewBitsPerByte, 24, " (%d.%03d bits per byte)");
QARVO_FIXED_TEXT(kViewMadeBy, 16, "ZIP format %d.%d");
QARVO_FIXED_TEXT(kViewNeeded, 25, "ZIP format %d.%d or later");
QARVO_FIXED_TEXT(kViewTotalsTitle, 23, "Totals for this archive");

}  // namespace qarvo::texts
