// Date texts for headers, listings and the configuration screen.
#include "console/date_text.h"

#include <cstdio>

#include "console/settings.h"
#include "platform/platform.h"

namespace qarvo {
namespace {

// The locale is asked once: a failed call or a zero separator falls back to '/', and the nonzero
// static then serves later calls.
char dateSeparator() {
  static char separator = 0;
  if (!separator) {
    int order = 0;
    int clock = 0;
    if (readLocaleDate(&order, &separator, &clock) != 0 || !separator) separator = '/';
  }
  return separator;
}

}  // namespace

std::string dateText(uint32_t dosDateTime) {
  return formatDosDate(dosDateTime, consoleSettings().dateOrder, dateSeparator());
}

std::string formatDosDate(uint32_t dosDateTime, int dateOrder, char separator) {
  // The upper 16 bits hold the date: 0x24A1 there gives 18 + 1980 = 1998, month 5, day 1. The
  // lower 16 bits go unused.
  int year = static_cast<int>(dosDateTime >> 25) + 1980;
  int month = static_cast<int>((dosDateTime >> 21) & 15);
  int day = static_cast<int>((dosDateTime >> 16) & 31);
  // Month 0 or 13 to 15 and day 0 become 1, so a zero date shows as day 1 of month 1, 1980.
  if (month == 0 || month > 12) month = 1;
  if (day == 0) day = 1;
  char c = separator;
  char text[32];
  if (dateOrder == 4)
    snprintf(text, sizeof text, "%04d%c%02d%c%02d", year, c, month, c, day);
  else if (dateOrder == 3)
    snprintf(text, sizeof text, "%02d%c%02d%c%04d", day, c, month, c, year);
  else
    snprintf(text, sizeof text, "%02d%c%02d%c%04d", month, c, day, c, year);
  return text;
}

}  // namespace qarvo
