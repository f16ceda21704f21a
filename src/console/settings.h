// What the console needs to know of the run: whether informational output
// is silenced, how long a page is, whether a warning pauses, and the order
// in which dates are shown. The record belongs to the command-line layer,
// which fills it as options are read; the driver hands it over once at
// start-up, so the console always sees the run's current settings without
// knowing where they come from.
#pragma once

namespace qarvo {

struct ConsoleSettings {
  int silent = 0;         // no informational output (errors still show)
  int warningPause = 0;   // each warning waits for a key
  int moreLines = 0;      // rows per page when paging; 0: the console's own
  int dateOrder = 2;      // 2 month-day-year, 3 day-month-year, 4 year-month-day
};

// Installs the record the console reads from; null restores the defaults.
void useConsoleSettings(const ConsoleSettings* settings);
const ConsoleSettings& consoleSettings();

// Whether a warning waits for a key: the setting, until the user answers a
// pause with <C> (cancelWarningPause) for the rest of the run.
bool warningPauseOn();
void cancelWarningPause();

}  // namespace qarvo
