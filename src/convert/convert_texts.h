// The fixed texts of the conversion listings, worded by this program, each
// at the length its layout was built around.
//
// A result line: size 0-7, format label 10-19, encoded size 20-27, ratio
// 33-39, date 41-48, time 50-55, the CRC stand-in 58-65, the kind and
// permission letters 68-71, the name from 76.
#pragma once

#include <string_view>

#include "console/fixed_text.h"

namespace qarvo::texts {

QARVO_FIXED_TEXT(kConvertListHeading, 20, "Contents of file:   ");
QARVO_FIXED_TEXT(kConvertTitle, 54, "  Length  Format     Encoded      Saved   Date    Time");
QARVO_FIXED_TEXT(kConvertTitleMiddle, 22, "      CRC     Kind    ");
QARVO_FIXED_TEXT(kConvertTitleName, 8, "Name    ");
QARVO_FIXED_TEXT(kConvertRule, 54, "--------  --------- --------     ------- -------- ----");
QARVO_FIXED_TEXT(kConvertRuleMiddle, 22, "--  --------  ----    ");

// Labels of the source formats, 10 characters each.
QARVO_FIXED_TEXT(kLabelUue, 10, "UUencoded ");
QARVO_FIXED_TEXT(kLabelXxe, 10, "XXencoded ");
QARVO_FIXED_TEXT(kLabelBinHex, 10, "BinHex    ");
QARVO_FIXED_TEXT(kLabelMime, 10, "MIME      ");
QARVO_FIXED_TEXT(kLabelTar, 10, "tar       ");
QARVO_FIXED_TEXT(kLabelGzip, 10, "gzip      ");

// The encoder's console lines.
QARVO_FIXED_TEXT(kEncodeHeading, 19, "UU-encoding file:  ");
QARVO_FIXED_TEXT(kEncodeTitle, 54, "  Length  Format    Original      Saved               ");
QARVO_FIXED_TEXT(kEncodeTitleName, 8, "Name    ");
QARVO_FIXED_TEXT(kEncodeRule, 54, "--------  --------- --------  -----------  ----    ---");
QARVO_FIXED_TEXT(kEncodeLabel, 10, "UUencoded ");

}  // namespace qarvo::texts
