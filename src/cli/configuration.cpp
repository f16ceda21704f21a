// The stored configuration: loading it into the job options at start-up,
// saving the job options back, and the two-screen listing that the
// configuration and default commands print. The registry holds four text
// lists, two one-character texts and forty numbers; the numbers are visited
// in one fixed order by load and save alike, so "WarnPause", read after
// "Pause", decides the warning pause when both are stored.
#include "cli/configuration.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/config_texts.h"
#include "cli/job_options.h"
#include "codec/bytes.h"
#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "platform/registry.h"

namespace qarvo {
namespace {

// Ties the name of a stored text list to the JobFields member that holds it. Load and save both
// walk the table below and reach the field through this->*, so the two cannot disagree about which
// list belongs to which name.
struct ListValue {
  const char* name;
  SpecList JobFields::*field;
};

// A row added here is both loaded and saved without further code. The names are the keys of the
// stored values, so renaming one leaves what was stored under the old name unread.
constexpr ListValue kLists[] = {
    {"ExcludeFileAdd", &JobFields::excludeSpecsAdd},
    {"ExcludeFileExtract", &JobFields::excludeSpecsExtract},
    {"IncludeFileAdd", &JobFields::includeSpecsAdd},
    {"IncludeFileExtract", &JobFields::includeSpecsExtract},
};

// Every number of the configuration, in the order in which it is read and
// written.
template <typename Visit>
void visitNumbers(JobOptions& job, Visit visit) {
  // The visitor receives each field by reference: loading assigns to it, saving just reads it. The
  // fields differ in type, so the visitor is a generic lambda, and readNumber refuses at compile
  // time a field that is not four bytes wide.
  visit("204", job.compat204);
  visit("Add", job.addModeDefault);
  visit("AfterDate", job.afterDate);
  visit("Attributes", job.skipAttributes);
  visit("BeforeDate", job.beforeDate);
  visit("Comment", job.commentMode);
  visit("Compression", job.level);
  visit("Directory", job.directoryDefault);
  visit("Extract", job.extractModeDefault);
  visit("Header", job.headerComment);
  visit("LocaleDate", job.console.dateOrder);
  visit("LocaleTime", job.clock24);
  visit("MaskAdd", job.attributeMaskAdd);
  visit("MaskExtract", job.attributeMaskExtract);
  visit("MoreAdd", job.moreAdd);
  visit("MoreExtract", job.moreExtract);
  visit("MoreView", job.moreView);
  visit("Move", job.move);
  visit("NameType", job.nameType);
  visit("NoExtended", job.extendedAttributes);   // the flag itself: 1 keeps them
  visit("NoFix", job.noFix);
  visit("NoZipExt", job.noZipExtension);
  visit("Overwrite", job.overwriteMode);
  visit("Password", job.passwordGiven);   // only the flag; never a password
  visit("Path", job.pathMode);
  visit("Pause", job.console.warningPause);
  visit("Recurse", job.recurse);
  visit("SfxType", job.sfxType);
  visit("ShortType", job.shortNameStyle);
  visit("Silent", job.console.silent);
  visit("SortAdd", job.sortAdd);
  visit("SortExtract", job.sortExtract);
  visit("SortView", job.sortView);
  visit("Times", job.storedTimes);
  visit("Test", job.testModeDefault);
  visit("View", job.viewMode);
  visit("VolumeAdd", job.volumeLabelsAdd);
  visit("VolumeExtract", job.volumeLabelsExtract);
  // Saving writes the same field as under "Pause", so after a save the two stored values agree.
  // This line must stay behind the "Pause" line for the later one to win on load.
  visit("WarnPause", job.console.warningPause);
  visit("ZipDate", job.zipDateMode);
}

// ---- Value images --------------------------------------------------------

// Each text with its zero byte, then one more zero; the empty list is the
// two zero bytes. A list never holds an empty text.
std::vector<uint8_t> listImage(const SpecList& list) {
  // For example, {"a", "bc"} becomes the six bytes a 0 b c 0 0.
  std::vector<uint8_t> image;
  for (const std::string& text : list) {
    // An empty text would add a lone zero byte, which listFromImage takes for the end of the list,
    // and the texts after it would be lost on the next load.
    if (text.empty()) continue;
    image.insert(image.end(), text.begin(), text.end());
    image.push_back(0);
  }
  // With no text written, this zero and the one below give the two-byte empty list that readList
  // recognises by its size.
  if (image.empty()) image.push_back(0);
  image.push_back(0);
  return image;
}

// Reverses listImage. For a 0 b c 0 0 the starts are 0 and 2, and the zero at 5 ends the list. An
// image without its closing zeros is also read within bounds, because both loops test the size
// before the byte.
SpecList listFromImage(const std::vector<uint8_t>& image) {
  SpecList list;
  size_t at = 0;
  while (at < image.size() && image[at] != 0) {
    size_t end = at;
    while (end < image.size() && image[end] != 0) ++end;
    list.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(end));
    // Steps over the zero byte. When the last text had none, this lands one past the size, and the
    // outer loop's size test ends the walk.
    at = end + 1;
  }
  return list;
}

// Asks twice: first without a buffer to learn the size, then for the bytes. A value that is
// missing, fails to read or holds just the two-byte empty list leaves the field as it was, so a
// default list is not replaced by an empty one.
void readList(const RegistryKey& key, const char* name, SpecList& field) {
  uint32_t size = 0;
  if (key.queryValue(name, RegistryType::TextList, nullptr, &size) != 0 || size <= 2) return;
  std::vector<uint8_t> image(size);
  if (key.queryValue(name, RegistryType::TextList, image.data(), &size) == 0)
    field = listFromImage(image);
}

// An empty text would leave a zero byte as the character; it counts as
// not stored.
void readCharacter(const RegistryKey& key, const char* name, char& field) {
  // Room for the character and the zero byte that saveConfiguration writes, with two bytes to
  // spare. Only the first byte is used.
  char buffer[4];
  uint32_t size = sizeof buffer;
  if (key.queryValue(name, RegistryType::Text, buffer, &size) == 0 && buffer[0] != 0)
    field = buffer[0];
}

template <typename Field>
void readNumber(const RegistryKey& key, const char* name, Field& field) {
  // Fields are ints, unsigned values or other four-byte types, and the stored form is always four
  // bytes; a field of another width would not survive the trip through writeNumber and back.
  static_assert(sizeof(Field) == 4);
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  if (key.queryValue(name, RegistryType::Number, bytes, &size) != 0) return;
  // The number is taken without a range check, which is why the listing needs a fallback for
  // values its tables do not name.
  field = static_cast<Field>(load32(bytes));
}

template <typename Field>
void writeNumber(RegistryKey& key, const char* name, Field field) {
  uint8_t bytes[4];
  store32(bytes, static_cast<uint32_t>(field));
  key.setValue(name, RegistryType::Number, bytes, sizeof bytes);
}

// The run goes on with the defaults; the user is told once why the stored
// settings had no effect and where to look.
void reportUnreadableStore(const std::string& problem) {
  errorLine("QARVO: Stored configuration not used, defaults apply: " + problem);
}

// ---- The listing -----------------------------------------------------------

constexpr int kLeftValueWidth = 26;    // so the right column starts 44 characters in
constexpr int kRightColumn = 44;
// 44 + 18 = 62, just behind a right-hand label. Up to kLastColumn that leaves 17 characters for a
// value, the room printRightValue works with.
constexpr int kRightValueColumn = kRightColumn + 18;
constexpr int kLastColumn = 79;        // a full 80-character line would wrap on its own
constexpr int kListColumn = 18;

struct ValueText {
  int value;
  const char* text;
};

// The text of a value from a fixed table; a value that no table row names
// (a hand-edited store) shows as its number.
std::string textOf(const ValueText* table, size_t count, int value) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].value == value) return table[i].text;
  return std::to_string(value);
}

// Takes the row count from the array type, so a table can gain rows without a count to keep in
// step.
template <size_t N>
std::string textOf(const ValueText (&table)[N], int value) {
  return textOf(table, N, value);
}

// The values have gaps, so textOf searches for the matching row instead of indexing; the order of
// rows does not matter.
constexpr ValueText kAddModes[] = {
    {1, "All"}, {3, "Freshen"}, {4, "Update"}, {5, "Incremental"}, {19, "-Incremental"}};
// Also names the test mode on the second screen.
constexpr ValueText kExtractModes[] = {{0, "All"}, {1, "Freshen"}, {2, "Update"}};
constexpr ValueText kCommentModes[] = {{0, "No files"},  {1, "Added files"}, {2, "Updated files"},
                                       {3, "New files"}, {4, "Old files"},   {7, "All files"}};
constexpr ValueText kPathModes[] = {
    {0, "None"}, {1, "Current"}, {2, "Specify"}, {3, "Full"}, {4, "Auto"}};
constexpr ValueText kOverwriteModes[] = {{0, "Prompt"}, {1, "Never"}, {2, "All"}};
constexpr ValueText kViewModes[] = {{76, "Normal"}, {77, "Brief"}, {78, "Details"}};
constexpr ValueText kZipDateModes[] = {{0, "Disabled"}, {1, "Retain"}, {2, "Oldest"}, {3, "Newest"}};
constexpr ValueText kDateOrders[] = {{2, "MMDDYY"}, {3, "DDMMYY"}, {4, "YYMMDD"}};
constexpr ValueText kShortNameStyles[] = {{0, "DOS"}, {1, "OS/2"}};

// The low three bits pick the key and 8 adds the reverse order: 10 is 8 + 2, "File Name, Reverse".
// Keys 0 and 1 both read "Natural", and anything outside 0 to 15 shows as its number. The longest
// result, "Compression Ratio, Reverse", has 26 characters and exactly fills kLeftValueWidth.
std::string sortText(int key) {
  static const char* const kKeys[] = {"Natural",   "Natural",        "File Name",
                                      "File Extension", "File Date", "File Size",
                                      "Compression Ratio", "Crc"};
  if (key < 0 || key > 15) return std::to_string(key);
  std::string text = kKeys[key & 7];
  if (key >= 8) text += ", Reverse";
  return text;
}

const char* flagText(int flag) { return flag ? "Enabled" : "Disabled"; }

// The filter bit decides, not the date itself: 1 stands for the after date, 2 for the before date.
std::string dateSetting(const JobOptions& job, int bit, uint32_t date) {
  return (job.dateFilter & bit) ? dateText(date) : "None";
}

std::string sfxTypeName(const JobOptions& job) {
  for (const SfxTypeEntry& entry : job.sfxTypes)
    if (entry.value == job.sfxType) return entry.keyword;
  return "UNKNOWN";
}

// A text as long as the width or longer is written whole, without a space behind it, and pushes
// what follows to the right.
void printPadded(std::string_view text, int width) {
  writeText(text);
  if (static_cast<int>(text.size()) < width) printSpaces(width - static_cast<int>(text.size()));
}

// Leaves the line open: a right-hand item or heading must follow to end it.
void leftItem(std::string_view label, std::string_view value) {
  writeText(label);
  printPadded(value, kLeftValueWidth);
}

// A left-hand heading takes the whole left column.
void leftHeading(std::string_view heading) { printPadded(heading, kRightColumn); }

// A right-hand value that would run past the last column goes on below,
// under its own start, broken after a comma of the list it is.
void printRightValue(std::string_view value) {
  constexpr size_t room = kLastColumn - kRightValueColumn;
  while (value.size() > room) {
    // The comma may be at most the 17th character, so the piece written with it still fits.
    // "Hidden, System, Read-only" has commas at 6 and 14; the one at 14 is chosen, "Hidden,
    // System," is written and "Read-only" goes below.
    size_t comma = value.rfind(", ", room - 1);
    // With no comma to break at, the rest is written whole even though it is too long.
    if (comma == std::string_view::npos) break;
    writeText(value.substr(0, comma + 1));
    endLine();
    printSpaces(kRightValueColumn);
    value.remove_prefix(comma + 2);
  }
  writeText(value);
}

// Expects the cursor at kRightColumn, since continuation lines are indented to a fixed column
// rather than to where the label really ended.
void rightItem(std::string_view label, std::string_view value) {
  writeText(label);
  printRightValue(value);
  endLine();
}

void rightHeading(std::string_view heading) {
  writeText(heading);
  endLine();
}

// Every text followed by a space; a text that would run past the last
// column starts a new line under the first.
void listLine(std::string_view label, const SpecList& list) {
  writeText(label);
  if (list.empty()) writeText("None");
  int column = kListColumn;
  for (const std::string& text : list) {
    int width = static_cast<int>(text.size()) + 1;
    // The first text on a line is never moved, however long, as that would only leave an empty
    // line. Otherwise the width, trailing space included, must fit: at column 70, "*.bak" ends at
    // 76 and stays, while "readme.txt" would end at 81 and wraps.
    if (column > kListColumn && column + width > kLastColumn) {
      endLine();
      printSpaces(kListColumn);
      column = kListColumn;
    }
    writeText(text);
    printChar(' ');
    column += width;
  }
  endLine();
}

void printTitle() {
  endLine();
  printSpaces(20);
  writeText(texts::kConfigTitle);
  endLine();
  endLine();
}

// The calls come in pairs, a left one that opens a line and a right one that ends it. Adding or
// removing an item on one side shifts the pairing of everything after it.
void showFirstScreen(const JobOptions& job) {
  printTitle();
  leftItem(texts::kLabel204, flagText(job.compat204));
  rightHeading(texts::kHeadingMask);
  leftItem(texts::kLabelAddMode, textOf(kAddModes, job.addModeDefault));
  rightItem(texts::kLabelAdd, job.attributeText(job.attributeMaskAdd));
  leftItem(texts::kLabelAfter, dateSetting(job, 1, job.afterDate));
  rightItem(texts::kLabelExtract, job.attributeText(job.attributeMaskExtract));
  leftItem(texts::kLabelAttributes, job.attributeText(job.skipAttributes));
  rightHeading(texts::kHeadingMore);
  leftItem(texts::kLabelBefore, dateSetting(job, 2, job.beforeDate));
  rightItem(texts::kLabelAdd, flagText(job.moreAdd));
  leftItem(texts::kLabelComment, textOf(kCommentModes, job.commentMode));
  rightItem(texts::kLabelExtract, flagText(job.moreExtract));
  writeText(texts::kLabelLevel);
  // This label is 24 wide instead of 18, so the value is padded to 20 rather than 26 to bring the
  // right column back to 44.
  printPadded(levelText(job.level), kRightColumn - static_cast<int>(texts::kLabelLevel.size()));
  rightItem(texts::kLabelView, flagText(job.moreView));
  leftItem(texts::kLabelDirectories, flagText(job.directoryDefault));
  rightItem(texts::kLabelMove, flagText(job.move));
  leftItem(texts::kLabelExtractMode, textOf(kExtractModes, job.extractModeDefault));
  // The field says that the attributes are kept while the label says that they are not, hence the
  // negation.
  rightItem(texts::kLabelNoExtended, flagText(!job.extendedAttributes));
  leftItem(texts::kLabelHeader, flagText(job.headerComment));
  rightItem(texts::kLabelNoFix, flagText(job.noFix));
  // The character has no zero byte behind it, so the view is given its length of 1.
  leftItem(texts::kLabelListChar, std::string_view(&job.listChar, 1));
  rightItem(texts::kLabelNoZipExt, flagText(job.noZipExtension));
  leftHeading("Locale");
  rightItem(texts::kLabelOptionChar, std::string_view(&job.optionChar, 1));
  leftItem(texts::kLabelClock, job.clock24 ? "24-Hour" : "12-Hour");
  rightItem(texts::kLabelOverwrite, textOf(kOverwriteModes, job.overwriteMode));
  leftItem(texts::kLabelDateOrder, textOf(kDateOrders, job.console.dateOrder));
  rightItem(texts::kLabelPassword, flagText(job.passwordGiven));
}

void pauseBetweenScreens(const JobOptions& job) {
  endLine();
  printText("More - Press Enter or Space for next screen, Esc to abort");
  // A silent run prints the prompt but waits for no key, and the second screen follows at once.
  if (job.console.silent) return;
  ConsoleIo& io = consoleIo();
  int key = io.pauseKey();
  while (key != ' ' && key != 13 && key != 27) key = io.nextKey();
  // Enter (13) and Space go on; Esc (27) stops the run before the second screen. Other keys were
  // skipped by the loop above.
  if (key == 27) fatalError(Fatal::QuietStop, nullptr);
}

void showSecondScreen(const JobOptions& job) {
  printTitle();
  leftItem(texts::kLabelPath, textOf(kPathModes, job.pathMode));
  rightItem(texts::kLabelTestMode, textOf(kExtractModes, job.testModeDefault));
  leftItem(texts::kLabelRecurse, flagText(job.recurse));
  rightItem(texts::kLabelTimes, timesText(job.storedTimes));
  leftItem(texts::kLabelSfxType, sfxTypeName(job));
  rightItem(texts::kLabelViewMode, textOf(kViewModes, job.viewMode));
  leftItem(texts::kLabelShortName, textOf(kShortNameStyles, job.shortNameStyle));
  rightHeading(texts::kHeadingVolume);
  leftItem(texts::kLabelSilent, flagText(job.console.silent));
  rightItem(texts::kLabelAdd, flagText(job.volumeLabelsAdd));
  leftHeading("Sort");
  rightItem(texts::kLabelExtract, flagText(job.volumeLabelsExtract));
  leftItem(texts::kLabelAdd, sortText(job.sortAdd));
  rightItem(texts::kLabelWarnPause, flagText(job.console.warningPause));
  leftItem(texts::kLabelExtract, sortText(job.sortExtract));
  rightItem(texts::kLabelZipDate, textOf(kZipDateModes, job.zipDateMode));
  // The last item on the left has no partner on the right, so it is written without padding. The
  // first of the five line ends closes its line and the other four leave blank lines.
  writeText(texts::kLabelView);
  writeText(sortText(job.sortView));
  for (int i = 0; i < 5; ++i) endLine();
  writeText(texts::kHeadingExclude);
  endLine();
  listLine(texts::kLabelAdd, job.excludeSpecsAdd);
  listLine(texts::kLabelExtract, job.excludeSpecsExtract);
  writeText(texts::kHeadingInclude);
  endLine();
  listLine(texts::kLabelAdd, job.includeSpecsAdd);
  listLine(texts::kLabelExtract, job.includeSpecsExtract);
  endLine();
}

}  // namespace

// Runs in startUp after the SFX types are built and before the command line is parsed, so options
// given there act on top of the stored values. A value that is not stored keeps what the field
// already holds.
void JobOptions::loadConfiguration() {
  RegistryKey key;
  int opened = key.open(kConfigurationKey);
  if (opened == RegistryKey::kUnreadable) reportUnreadableStore(key.problem());
  // A key that is neither open nor unreadable, such as one never saved, is passed over without a
  // message.
  if (opened != RegistryKey::kOpened) return;
  for (const ListValue& list : kLists) readList(key, list.name, this->*list.field);
  readCharacter(key, "ListChar", listChar);
  readCharacter(key, "OptionChar", optionChar);
  visitNumbers(*this, [&](const char* name, auto& field) { readNumber(key, name, field); });
  key.close();
  // The filter bits are not stored but derived from the dates just read, with 0 meaning no date;
  // both dates together add 1 and 2. This must come after visitNumbers.
  if (afterDate != 0) dateFilter |= 1;
  if (beforeDate != 0) dateFilter |= 2;
}

void JobOptions::saveConfiguration() {
  // Without options there is nothing to change, so the configuration command then only lists.
  if (optionCount == 0) return;
  RegistryKey key;
  if (key.create(kConfigurationKey) != RegistryKey::kOpened) return;
  for (const ListValue& list : kLists) {
    std::vector<uint8_t> image = listImage(this->*list.field);
    key.setValue(list.name, RegistryType::TextList, image.data(), static_cast<uint32_t>(image.size()));
  }
  // The zero byte is part of the stored text, so sizeof passes 2.
  const char listText[2] = {listChar, 0};
  const char optionText[2] = {optionChar, 0};
  key.setValue("ListChar", RegistryType::Text, listText, sizeof listText);
  key.setValue("OptionChar", RegistryType::Text, optionText, sizeof optionText);
  visitNumbers(*this, [&](const char* name, auto& field) { writeNumber(key, name, field); });
  key.close();
}

// Prints the job options in memory, not what the registry holds.
void JobOptions::showConfiguration() {
  showFirstScreen(*this);
  pauseBetweenScreens(*this);
  showSecondScreen(*this);
}

void runConfigurationCommand() {
  // Saved before it is listed, because Esc between the two screens ends the run.
  jobOptions.saveConfiguration();
  jobOptions.showConfiguration();
}

void runDefaultCommand() {
  jobOptions.resetDefaults();
  // saveConfiguration returns at once while this is zero; 1 makes it write the defaults even when
  // the command came without options.
  jobOptions.optionCount = 1;
  jobOptions.excludeGiven = true;
  jobOptions.includeGiven = true;
  jobOptions.saveConfiguration();
  jobOptions.showConfiguration();
}

}  // namespace qarvo
