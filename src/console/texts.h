// Fixed user texts worded by this program. Each keeps the length that the
// layout around it was designed for (columns line up, progress figures are
// erased by count), so every one is checked at compile time.
#pragma once

#include <string_view>

#include "console/fixed_text.h"

namespace qarvo::texts {

// Banner: a format into which the version, the platform and the date go.
inline constexpr std::string_view kBannerFormat =
    "qarvo25 ZIP archiver %s for %s (%s)\n"
    "Adds, updates, extracts, tests and lists ZIP archives; "
    "\"qarvo25 -help\" lists the commands and options.\n";
static_assert(kBannerFormat.size() <= 173);

// Prompts of the keyboard questions.
QARVO_FIXED_TEXT(kPasswordPrompt, 14, "Type password:");
QARVO_FIXED_TEXT(kPasswordAgain, 38, "Please retype the password to confirm.");
QARVO_FIXED_TEXT(kPasswordsDiffer, 44, "The two passwords differ: please type again.");
QARVO_FIXED_TEXT(kCommentLabel, 17, "Current comment: ");
QARVO_FIXED_TEXT(kDiskHoldsData, 49, "The disk in the drive already holds files or data");
QARVO_FIXED_TEXT(kOverwriteDisk, 15, "Overwrite disk ");
QARVO_FIXED_TEXT(kYesNoAllKeys, 41, "Yes, No, All, or Esc to stop (Y/N/A/Esc)?");
QARVO_FIXED_TEXT(kInsertLastDisk, 83,
           "Insert the last disk of the set in the drive and press a key to go on, Esc to stop.");
QARVO_FIXED_TEXT(kInsertDiskFormat, 62, "Insert disk %3u of the set in the drive, then press any key...");

// Options that are recognised but do nothing.
QARVO_FIXED_TEXT(kNoEffectBefore, 44, "This option is recognised but does nothing: ");
QARVO_FIXED_TEXT(kNoEffectAfter, 33, "It has no effect on this system. ");

// Command headers.
QARVO_FIXED_TEXT(kViewLabel, 18, "Listing ZIP file: ");
QARVO_FIXED_TEXT(kActionCreate, 13, "Creating ZIP ");
QARVO_FIXED_TEXT(kActionFreshen, 15, "Freshening ZIP ");
QARVO_FIXED_TEXT(kActionDelete, 24, "Deleting members of ZIP ");
QARVO_FIXED_TEXT(kActionUpdate, 13, "Updating ZIP ");
QARVO_FIXED_TEXT(kKindArchive, 10, "archive:  ");
QARVO_FIXED_TEXT(kKindSfx, 10, "SFX file: ");
QARVO_FIXED_TEXT(kExtractFrom, 22, " files from ZIP file: ");

// Extraction: an existing file that is kept (the path follows), and a new
// name typed with wild cards.
QARVO_FIXED_TEXT(kExistingKept, 28, "Existing file not replaced: ");
QARVO_FIXED_TEXT(kNoWildcardsInName, 34, "Wildcards are not allowed in names");

// Progress of the extract family.
QARVO_FIXED_TEXT(kTestLabel, 13, "      Testing");
QARVO_FIXED_TEXT(kProgressSeparator, 6, ":     ");
QARVO_FIXED_TEXT(kToConsole, 16, " (to the screen)");
QARVO_FIXED_TEXT(kTestPassed, 6, "passed");

// The seal: the mark after a sealed member's result, and the verdict of a
// seal that holds, followed by the creator's code and name.
QARVO_FIXED_TEXT(kSealMark, 8, "  [seal]");
QARVO_FIXED_TEXT(kSealVerified, 34, "Authenticity verified; sealed by: ");
QARVO_FIXED_TEXT(kSealCodeLabel, 23, "  Identification code: ");
QARVO_FIXED_TEXT(kSealNameLabel, 23, "  Name:                ");

}  // namespace qarvo::texts
