// The job options record: defaults, the reset of the default command, the
// command classes and the value texts that headers and listings share.
#include "cli/job_options.h"

#include "platform/platform.h"

namespace qarvo {

// Holds the program-wide job options record and the small lookups around it. The constructor and
// the reset share one path for default values, and readLocale later writes the date order and
// clock style into the same global. The remaining functions keep no state: they sort commands into
// classes or turn stored bits and levels into display text.
JobOptions jobOptions;

JobOptions::JobOptions() {
  defaultOptionChar = '-';
  // The reset carries optionCount, excludeGiven and includeGiven over from before, so the
  // constructor must set them itself.
  resetDefaults();
  optionCount = 0;
  excludeGiven = false;
  includeGiven = false;
  span = false;
}

void JobOptions::resetDefaults() {
  // Fields the reset leaves as they are.
  const JobFields kept = *this;
  // Replaces only the JobFields part; a field that must survive a reset has to be copied back from
  // kept below.
  static_cast<JobFields&>(*this) = JobFields{};
  dclMode = kept.dclMode;
  dclDictionarySize = kept.dclDictionarySize;
  versionExitCode = kept.versionExitCode;
  console.moreLines = kept.console.moreLines;
  optionCount = kept.optionCount;
  excludeGiven = kept.excludeGiven;
  includeGiven = kept.includeGiven;
  authenticity = kept.authenticity;
  defaultOptionChar = kept.defaultOptionChar;
}

std::string JobOptions::attributeText(int bits) const {
  static const char* const kNames[] = {"Read-Only", "Hidden", "System"};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    // A set bit suppresses its name: 5 gives "Hidden", 0 lists all three and 7 gives "None".
    if (bits & (1 << i)) continue;
    if (!text.empty()) text += ", ";
    text += kNames[i];
  }
  return text.empty() ? "None" : text;
}

bool needsArchiveName(Command command) {
  switch (command) {
    case Command::Help: case Command::Configuration: case Command::Default: case Command::Version:
    case Command::Fix: case Command::ListSfxTypes:
      return false;
    // A command not listed above counts as needing a name, while the two functions below answer
    // false by default.
    default: return true;
  }
}

bool modifiesArchive(Command command) {
  switch (command) {
    case Command::Add: case Command::Freshen: case Command::Update: case Command::Incremental:
    case Command::Delete: case Command::Header: case Command::SfxFromArchive: case Command::Comment:
    case Command::Fix:
      return true;
    default: return false;
  }
}

bool requiresExistingArchive(Command command) {
  switch (command) {
    case Command::Freshen: case Command::Extract: case Command::Delete: case Command::View:
    case Command::Test: case Command::Print: case Command::Console: case Command::Header:
    case Command::SfxFromArchive: case Command::Comment: case Command::Fix:
      return true;
    default: return false;
  }
}

std::string timesText(int storedTimes) {
  static const struct { int bit; const char* name; } kTimes[] = {
      {1, "Access"}, {4, "Create"}, {2, "Modify"}};
  std::string text;
  // Names follow table order, not bit order, so 6 gives "Create, Modify".
  for (const auto& t : kTimes) {
    if (!(storedTimes & t.bit)) continue;
    if (!text.empty()) text += ", ";
    text += t.name;
  }
  return text.empty() ? "None" : text;
}

// Clears the low 16 bits, the DOS time, leaving the date at midnight.
uint32_t today() { return currentDosDateTime() & 0xFFFF0000u; }

int readLocale() {
  int order = 0;
  char separator = 0;
  int clock = 0;
  // Reading into locals leaves jobOptions unchanged on failure.
  if (readLocaleDate(&order, &separator, &clock) != 0) return 1;
  jobOptions.console.dateOrder = order;
  jobOptions.clock24 = clock;
  return 0;
}

const char* levelText(int level) {
  static const char* const kLevels[] = {"0 - Storing", "1 - Maximum speed", "2 - Fast", "3", "4",
                                        "5 - Default", "6", "7", "8", "9 - Maximum comp."};
  return level >= 0 && level <= 9 ? kLevels[level] : "";
}

}  // namespace qarvo
