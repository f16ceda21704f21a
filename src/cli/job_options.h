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

namespace qarvo {

using SpecList = std::vector<std::string>;

struct SfxModule {
  std::string name;
  std::vector<uint8_t> data;
};

struct SfxTypeEntry {
  std::string keyword;
  int32_t value;
};

// Every setting with its default; resetDefaults assigns a fresh copy of
// these, keeping the few fields it must leave alone.
struct JobFields {
  // Command and its modes.
  Command command = Command::None;
  int extractMode = 0;
  int addModeDefault = 1;
  int extractModeDefault = 0;
  int testModeDefault = 0;
  int incremental = 0;
  int viewMode = 76;
  OptionId helpTopic = OptionId::None;
  int versionExitCode = 0;
  int encode = 0;
  int decode = 0;
  int makeSfx = 0;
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
  int shortNames = 0;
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
  int localeGiven = 0;

  // Sorting.
  int sortKey = 0;
  int sortAdd = 0;
  int sortExtract = 0;
  int sortView = 0;
  int sortGiven = 0;

  // Archive writing and output.
  int move = 0;
  int overwriteMode = 0;
  const char* password = nullptr;   // points into the command line
  int passwordGiven = 0;
  int preview = 0;
  int noFix = 0;
  int noZipExtension = 0;
  int span = 0;
  int volumeLabels = 0;
  int volumeLabelsAdd = 0;
  int volumeLabelsExtract = 0;
  std::optional<std::string> volumeRoot;
  std::string tempDir;
  int authenticity = 0;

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
  int addGiven = 0;
  int addModeGiven = 0;
  int extractGiven = 0;
  int extractOrTestGiven = 0;
  int extractModeGiven = 0;
  int viewGiven = 0;
  int excludeGiven = 0;
  int includeGiven = 0;
  int maskGiven = 0;
  int volumeGiven = 0;
  int moreGiven = 0;
  int moveGiven = 0;
  int silentGiven = 0;
  int directoriesGiven = 0;
};

class JobOptions : public JobFields {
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

  // Self-extractor records, built at start-up; resetDefaults keeps them.
  std::vector<SfxTypeEntry> sfxTypes;
  std::optional<std::string> sfxDataPath;
  std::vector<SfxModule> sfxModules;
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
