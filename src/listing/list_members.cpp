// The view listing. One line per member in the normal and brief layouts
// (the normal one adds the CRC, the attribute letters and the encryption
// mark), a block of labelled lines per member in the details layout. Names
// and comments are printed as loaded, but with their control bytes in caret
// notation (a comment keeps its line breaks), so that no member can drive
// the terminal or forge a line of the listing; a name is cut to 260 bytes in
// the listing only.
#include "listing/list_members.h"

#include <algorithm>
#include <string>

#include "console/date_text.h"
#include "console/output.h"
#include "listing/view_texts.h"
#include "zip/member_info.h"

namespace qarvo {
namespace {

// Any layout value other than these two gives the brief listing.
constexpr int kViewNormal = 76;
constexpr int kViewDetails = 78;
constexpr size_t kListedNameMax = 260;

struct ViewTotals {
  uint32_t members = 0;
  uint32_t uncompressed = 0;
  uint32_t compressed = 0;
};

struct DosClock {
  int hour, minute, second;
};

// Takes the time from the low 16 bits: hour in bits 11 to 15, minute in 5 to 10, seconds halved in
// 0 to 4. 0x6C55 gives 13, 34 and 21 * 2, so 13:34:42. The fields are not range-checked, so a
// damaged member can show minute 63.
DosClock clockOf(DosDateTime value) {
  return {static_cast<int>((value >> 11) & 31), static_cast<int>((value >> 5) & 63),
          static_cast<int>(value & 31) * 2};
}

// Hours above 12 count again from 1 with "p"; 12 is "p"; 0 to 11 are "a".
const char* twelveHour(int* hour) {
  if (*hour > 12) {
    *hour -= 12;
    return "p";
  }
  return *hour == 12 ? "p" : "a";
}

// The ratio is in tenths of a percent: 427 prints as 42.7%.
void printRatio(int ratio) { printFormat("%3d.%d%%", ratio / 10, ratio % 10); }

// Compressed bits per uncompressed byte, in thousandths.
void printBitsPerByte(uint32_t compressed, uint32_t uncompressed) {
  // An empty member gives 0 instead of a division by zero, and the floating-point product cannot
  // overflow 32 bits. 300 bytes from 1000 make 2400, passed on as 2 and 400.
  int thousandths = uncompressed == 0 ? 0 : static_cast<int>(compressed * 8000.0 / uncompressed);
  printFormat(texts::kViewBitsPerByte.data(), thousandths / 1000, thousandths % 1000);
}

void printAttributes(ConstCentralRecord member) {
  int host = hostSystem(member.versionMadeBy());
  // Host 3 gets the placeholder here, although creationAttributes in the extract command does use
  // its attributes.
  if (host != 0 && host != 6 && host != 10) {
    writeText(texts::kViewNoAttributes);
    return;
  }
  uint32_t bits = member.externalAttributes();
  // With this bit set only the low byte of the external attributes counts, so the t, c and o
  // columns stay dashes whatever the higher bits hold.
  bool plainFile = member.internalAttributes() & 4;
  // One fixed column per attribute. 0x21 gives --r---- and 0x12 gives -hwD---; a volume label
  // takes precedence over a directory in the shared fourth column.
  char letters[7] = {
      bits & 0x04 ? 's' : '-',
      bits & 0x02 ? 'h' : '-',
      bits & 0x01 ? 'r' : 'w',
      bits & 0x08 ? 'V' : (bits & 0x10 ? 'D' : '-'),
      !plainFile && (bits & 0x100) ? 't' : '-',
      !plainFile && (bits & 0x800) ? 'c' : '-',
      !plainFile && (bits & 0x1000) ? 'o' : '-',
  };
  // The array has no terminating NUL, so its length must be passed.
  writeText(letters, sizeof letters);
}

// The cut counts bytes of the stored name, before control bytes are widened to caret notation, so
// the printed text can be longer than the limit.
void printName(ConstCentralRecord member) { printVisible(member.name().substr(0, kListedNameMax)); }

// ---- Normal and brief layouts -------------------------------------------

void printColumnHeader(bool normal) {
  endLine();
  writeText(texts::kViewTitle);
  if (normal) writeText(texts::kViewTitleNormal);
  writeText(texts::kViewTitleName);
  endLine();
  writeText(texts::kViewRule);
  if (normal) writeText(texts::kViewRuleNormal);
  printText("----");
  endLine();
}

void printShortTime(DosDateTime when, const ViewSettings& view) {
  DosClock clock = clockOf(when);
  // Both clock forms fill seven columns, two spaces here against a suffix and one space below, so
  // what follows lines up either way.
  if (view.clock24) {
    printFormat("%2d:%02d  ", clock.hour, clock.minute);
    return;
  }
  // Must be a statement of its own: it changes clock.hour, and the order in which printFormat's
  // arguments are evaluated is not fixed.
  const char* suffix = twelveHour(&clock.hour);
  printFormat("%2d:%02d%s ", clock.hour, clock.minute, suffix);
}

void printMemberLine(ConstCentralRecord member, bool normal, const ViewSettings& view) {
  printFormat("%8lu %s %8lu", static_cast<unsigned long>(member.uncompressedSize()),
              methodName(member.method(), member.flags()), static_cast<unsigned long>(member.compressedSize()));
  printRatio(savingsRatio(member.compressedSize(), member.uncompressedSize()));
  printChar(' ');
  std::string date = dateText(member.dateTime());
  writeText(date);
  // Pads the date to ten columns but keeps at least one space, so a longer date cannot run into
  // the time.
  printSpaces(std::max(10 - static_cast<int>(date.size()), 1));
  printShortTime(member.dateTime(), view);
  if (normal) {
    printFormat("%08lx ", static_cast<unsigned long>(member.crc()));
    printAttributes(member);
    printChar(member.flags() & kFlagEncrypted ? '*' : ' ');
    printChar(' ');
  }
  printName(member);
  endLine();
  if (member.commentLength() != 0) {
    writeText(texts::kViewMemberComment);
    printComment(member.comment());
    endLine();
  }
}

void printLineTotals(const ViewTotals& totals, bool normal) {
  writeText(texts::kViewTotalsRule);
  if (normal) printSpaces(3);
  // The normal layout needs 18 more columns than the brief one (3 + 34 against 19), matching what
  // printMemberLine adds: nine for the CRC, seven attribute letters, the encryption mark and a
  // space. Change these widths together with that line, and the pair below too.
  printSpaces(normal ? 34 : 19);
  writeText(texts::kViewNoAttributes);
  endLine();
  printFormat("%8lu %16lu", static_cast<unsigned long>(totals.uncompressed),
              static_cast<unsigned long>(totals.compressed));
  printRatio(savingsRatio(totals.compressed, totals.uncompressed));
  if (normal) printSpaces(3);
  printSpaces(normal ? 33 : 18);
  printFormat("%5d", static_cast<int>(totals.members));
  endLine();
}

// ---- Details layout -------------------------------------------------------

void printLabel(std::string_view label) {
  // A label ends the line before it instead of its own, so values are printed without a line end
  // and whoever prints the last value leaves its line open.
  endLine();
  // Right-aligns labels so that the colons line up: "FileName" gets ten spaces, "Compression
  // Method" none. A label longer than 18 characters would make the count negative.
  printSpaces(18 - static_cast<int>(label.size()));
  writeText(label);
  printText(": ");
}

void printLongDate(DosDateTime when, const ViewSettings& view) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The date is in the high 16 bits: years since 1980 from bit 25, month from 21, day from 16.
  // 0x58CF in that half gives 44, 6 and 15, so Jun 15,2024 in the default order.
  int year = 1980 + static_cast<int>(when >> 25);
  int month = static_cast<int>((when >> 21) & 15);
  int day = static_cast<int>((when >> 16) & 31);
  // Four bits can hold 0 and 13 to 15 as well, which would index outside the table.
  const char* monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
  if (view.dateOrder == 3)
    printFormat("%02d %s,%04d", day, monthName, year);
  else if (view.dateOrder == 4)
    printFormat("%04d, %s %02d", year, monthName, day);
  else
    printFormat("%s %02d,%04d", monthName, day, year);
  DosClock clock = clockOf(when);
  if (view.clock24) {
    printFormat("  %2d:%02d:%02d", clock.hour, clock.minute, clock.second);
    return;
  }
  const char* suffix = twelveHour(&clock.hour);
  printFormat("  %2d:%02d:%02d%s ", clock.hour, clock.minute, clock.second, suffix);
}

void printMemberDetails(ConstCentralRecord member, const ViewSettings& view) {
  // Together with the line end inside printLabel this leaves a blank line between two members.
  endLine();
  printLabel("FileName");
  printName(member);
  printLabel("FileType");
  printText(member.internalAttributes() & kInternalText ? "text" : "binary");
  if (member.flags() & kFlagEncrypted) writeText(texts::kViewEncrypted);
  printLabel("Attributes");
  printAttributes(member);
  if (member.commentLength() != 0) {
    printLabel("Comment");
    printComment(member.comment());
    // The next label ends the line again, so a comment is followed by a blank line.
    endLine();
  }
  printLabel("Date and Time");
  printLongDate(member.dateTime(), view);
  printLabel("Compression Method");
  printText(methodName(member.method(), member.flags()));
  printLabel("Compressed Size");
  printFormat("%lu", static_cast<unsigned long>(member.compressedSize()));
  printLabel("Uncompressed Size");
  printFormat("%lu", static_cast<unsigned long>(member.uncompressedSize()));
  printLabel("Compression");
  printRatio(savingsRatio(member.compressedSize(), member.uncompressedSize()));
  printBitsPerByte(member.compressedSize(), member.uncompressedSize());
  printLabel("32 bit CRC value");
  printFormat("%08lx", static_cast<unsigned long>(member.crc()));
  // The low byte holds the version times ten, 20 being 2.0; the mask drops the high byte.
  int madeBy = member.versionMadeBy() & 0xFF;
  printLabel("Version created by");
  printFormat(texts::kViewMadeBy.data(), madeBy / 10, madeBy % 10);
  printLabel("Needed to extract");
  int needed = versionToExtract(member.versionNeeded());
  printFormat(texts::kViewNeeded.data(), needed / 10, needed % 10);
}

void printDetailsTotals(const ViewTotals& totals) {
  // The first line end closes the last member's open line, the second leaves a blank one.
  endLine();
  endLine();
  writeText(texts::kViewTotalsTitle);
  endLine();
  printLabel("Total Files");
  printFormat("%d", static_cast<int>(totals.members));
  printLabel("Compressed Size");
  printFormat("%lu", static_cast<unsigned long>(totals.compressed));
  printLabel("Uncompressed Size");
  printFormat("%lu", static_cast<unsigned long>(totals.uncompressed));
  printLabel("Compression");
  printRatio(savingsRatio(totals.compressed, totals.uncompressed));
  printBitsPerByte(totals.compressed, totals.uncompressed);
  endLine();
}

}  // namespace

// Returns how many members were listed, 0 for an empty archive or when the selection matches none.
int listMembers(ZipArchive& archive, const ViewSettings& view) {
  if (archive.entryCount() == 0) return 0;
  int layout = view.layout;
  bool normal = layout == kViewNormal;
  // The span refers to the archive's entries, not to a copy, so the sort below works on the
  // archive itself.
  std::span<CentralEntry> members = archive.entries();
  sortMembers(view.sortKey, members);
  bool backwards = view.sortKey >= kSortDescending;

  ViewTotals totals;
  for (size_t i = 0; i < members.size(); ++i) {
    // Descending keys are served by walking the sorted span from its end: with five members, i = 0
    // reads index 4. Members that compare equal therefore come out in reverse as well.
    ConstCentralRecord member(members[backwards ? members.size() - 1 - i : i]);
    if (!view.selection.selects(member)) continue;
    // The header waits for the first selected member, so a listing without a match prints nothing.
    // The test has to come before the count is raised.
    if (layout != kViewDetails && totals.members == 0) printColumnHeader(normal);
    ++totals.members;
    totals.uncompressed += member.uncompressedSize();
    totals.compressed += member.compressedSize();
    if (layout == kViewDetails)
      printMemberDetails(member, view);
    else
      printMemberLine(member, normal, view);
  }
  if (totals.members == 0) return 0;
  if (layout == kViewDetails)
    printDetailsTotals(totals);
  else
    printLineTotals(totals, normal);
  return static_cast<int>(totals.members);
}

}  // namespace qarvo
