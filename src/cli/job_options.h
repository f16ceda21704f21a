// JobOptions: the one record of everything a run was asked to do. It is
// filled in four layers (defaults, stored configuration, command line,
// configured per-command defaults) by the command-line code and read by every
// other part of the program, which is why its declaration is included from
// every folder even though only cli/ writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "console/codes.h"
#include "console/date_text.h"
#include "console/settings.h"
#include "sfx/sfx_types.h"

namespace qarvo {

using SpecList = std::vector<std::string>;

// Every setting with its default; resetDefaults assigns a fresh copy of
// these, keeping the few fields it must leave alone. What the configuration
// stores is held as the stored number, flags included; so are the settings
// in effect that are copied from stored ones (more, volumeLabels), and
// preview, which the platform layer reads as a number.
struct JobFields {
  // Command and its modes.
  Command command = Command::None;
  int extractMode = 0;
  int addModeDefault = 1;
  int extractModeDefault = 0;
  int testModeDefault = 0;
  bool incremental = false;
  int viewMode = 76;
  OptionId helpTopic = OptionId::None;
  int versionExitCode = 0;
  bool encode = false;
  bool decode = false;
  bool makeSfx = false;
  int sfxType = 3;
  int headerComment = 0;
  std::optional<std::string> headerFile;
  std::optional<std::string> headerText;
  int commentMode = 0;
  std::optional<std::string> printDevice;

  // Compression.
  int method = 8;
  int level = 5;
  int dclMode = 0;
  int dclDictionarySize = 0;
  int compat204 = 0;
  int extendedAttributes = 1;

  // Selection of files.
  int skipAttributes = 6;
  int recurse = 0;
  int pathMode = 0;
  int directoryDefault = 0;
  int dateFilter = 0;
  uint32_t afterDate = 0;
  uint32_t beforeDate = 0;
  bool shortNames = false;
  int shortNameStyle = 0;
  int nameType = 0;
  SpecList includeSpecs, includeSpecsAdd, includeSpecsExtract;
  SpecList excludeSpecs, excludeSpecsAdd, excludeSpecsExtract;

  // Attributes and times.
  int attributeMask = -1;
  int attributeMaskAdd = -1;
  int attributeMaskExtract = -8;
  int storedTimes = 7;
  int zipDateMode = 0;
  int clock24 = 0;
  int localeMode = 0;
  bool localeGiven = false;

  // Sorting.
  int sortKey = 0;
  int sortAdd = 0;
  int sortExtract = 0;
  int sortView = 0;
  bool sortGiven = false;

  // Archive writing and output.
  int move = 0;
  int overwriteMode = 0;
  const char* password = nullptr;   // points into the command line
  int passwordGiven = 0;
  int preview = 0;
  int noFix = 0;
  int noZipExtension = 0;
  bool span = false;
  int volumeLabels = 0;
  int volumeLabelsAdd = 0;
  int volumeLabelsExtract = 0;
  std::optional<std::string> volumeRoot;
  std::string tempDir;
  bool authenticity = false;

  // Console.
  ConsoleSettings console;
  int more = 0;
  int moreAdd = 0;
  int moreExtract = 0;
  int moreView = 0;
  char optionChar = '-';
  char listChar = '@';
  char defaultOptionChar = '-';

  // Which options the command line named (for applyConfiguration).
  int optionCount = 0;
  bool addGiven = false;
  bool addModeGiven = false;
  bool extractGiven = false;
  bool extractOrTestGiven = false;
  bool extractModeGiven = false;
  bool viewGiven = false;
  bool excludeGiven = false;
  bool includeGiven = false;
  bool maskGiven = false;
  bool volumeGiven = false;
  bool moreGiven = false;
  bool moveGiven = false;
  bool silentGiven = false;
  bool directoriesGiven = false;
};

// The self-extractor records (SfxRecords) are built at start-up;
// resetDefaults keeps them.
class JobOptions : public JobFields, public SfxRecords {
 public:
  JobOptions();

  // The names of the attribute bits (1 read-only, 2 hidden, 4 system) that
  // are clear in bits; "None" when all three are set.
  std::string attributeText(int bits) const;
  // The two screens of the configuration listing, with a pause between.
  void showConfiguration();
  // Stores the record in the user's registry, unless the command line set
  // no option; failures to write are not reported.
  void saveConfiguration();
  // Copies the stored configuration into the record; what is not stored
  // keeps its default.
  void loadConfiguration();
  void resetDefaults();
};

extern JobOptions jobOptions;

// Command classes.
bool needsArchiveName(Command command);
bool modifiesArchive(Command command);
bool requiresExistingArchive(Command command);

// Value texts shared by the headers and the configuration listing.
std::string timesText(int storedTimes);
// The current local date as a DOS date-time with time 0.
uint32_t today();
// The user's date order and clock from the locale; 0, or 1 when unreadable.
int readLocale();
const char* levelText(int level);

}  // namespace qarvo
