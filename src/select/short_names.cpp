// OS/2 short names and the numbering of clashing ones.
#include "select/short_names.h"

#include <algorithm>
#include <cstring>

#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "platform/platform.h"
#include "select/file_spec_list.h"

namespace qarvo {
namespace {

// Cuts stored paths to upper-case 8.3 components and, when the cut name is already in the found
// list, finds a free one by counting up a number in its last component. The scan shortens each
// name first and turns to clash handling only if the list holds the result. The user's answer is
// kept between clashes, so one reply can settle all later ones.
constexpr int kEsc = 27;
constexpr size_t kMaxDigits = 5;

enum class ClashAnswer { Ask, All, Never };
ClashAnswer clashAnswer = ClashAnswer::Ask;

// The base ends at the first dot and the extension starts at the last, so "my file.tar.gz" becomes
// "MY_FILE.GZ".
std::string shortComponent(std::string_view component) {
  std::string text(component);
  std::replace(text.begin(), text.end(), ' ', '_');
  size_t firstDot = text.find('.');
  if (firstDot == std::string::npos) {
    text.resize(std::min<size_t>(text.size(), 8));
  } else {
    std::string extension = text.substr(text.rfind('.'), 4);
    text = text.substr(0, std::min<size_t>(firstDot, 8)) + extension;
  }
  for (char& c : text) {
    // strchr also finds the terminating zero, hence the separate test.
    if (c != '\0' && std::strchr("[]:;=,", c)) c = '!';
    c = upperCase(c);
  }
  return text;
}

// Asks what to do about the clash; true when the name is to be numbered.
bool askIncrement(const std::string& name) {
  warning(Warning::ShortNameExists, (name + " short name already exists.").c_str(), true);
  errorText(" Increment (<Y>es/<N>o/<A>ll/ne<V>er/<Esc>)? ");
  ConsoleIo& io = consoleIo();
  int key = io.getKey();
  while (key != kEsc && (key == 0 || !std::strchr("YyNnAaVvRr", key))) key = io.nextKey();
  flushConsoleInput();
  switch (key) {
    case kEsc:
      endLine();
      fatalError(Fatal::QuietStop, nullptr);
    case 'N': case 'n':
      printCharLine('n');
      return false;
    case 'V': case 'v':
      printCharLine('v');
      clashAnswer = ClashAnswer::Never;
      return false;
    case 'A': case 'a':
      printCharLine('a');
      clashAnswer = ClashAnswer::All;
      return true;
    case 'Y': case 'y':
      printCharLine('y');
      return true;
    default:
      endLine();
      return true;
  }
}

}  // namespace

std::string os2ShortName(std::string_view name, uint32_t attributes) {
  // Without this, a directory's trailing slash would yield an empty last component; the attributes
  // decide whether it is put back.
  if (name.ends_with('/')) name.remove_suffix(1);
  std::string result;
  for (;;) {
    size_t slash = name.find('/');
    result += shortComponent(name.substr(0, slash));
    if (slash == std::string_view::npos) break;
    result += '/';
    name.remove_prefix(slash + 1);
  }
  if (attributes & kAttrDirectory) result += '/';
  return result;
}

std::string incrementShortName(std::string name) {
  bool directory = name.ends_with('/');
  if (directory) name.pop_back();
  size_t slash = name.rfind('/');
  size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.rfind('.');
  size_t tail = name.size() >= 4 ? name.size() - 4 : 0;
  // Only a dot in the last four characters and in the last component counts: "A.B/C" has no
  // extension and becomes "A.B/C1".
  bool hasExtension = dot != std::string::npos && dot >= tail && dot >= componentStart;
  size_t baseEnd = hasExtension ? dot : name.size();

  size_t digits = 0;
  while (digits < kMaxDigits && baseEnd - digits > componentStart &&
         name[baseEnd - digits - 1] >= '0' && name[baseEnd - digits - 1] <= '9')
    ++digits;

  if (digits > 0) {
    unsigned long value = std::stoul(name.substr(baseEnd - digits, digits)) + 1;
    std::string number = std::to_string(value);
    // Keeps leading zeros, so 007 is followed by 008.
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    // A number that gains a digit takes the place of a letter, so the base keeps its length:
    // "REPORT99.TXT" becomes "REPOR100.TXT".
    size_t start = baseEnd - std::min(number.size(), baseEnd - componentStart);
    name.replace(start, baseEnd - start, number);
  } else if (!hasExtension) {
    name += '1';
  } else if (baseEnd - componentStart < 8) {
    name.insert(name.begin() + static_cast<std::ptrdiff_t>(baseEnd), '1');
  } else {
    // A full base gives up its last character: "DOCUMENT.TXT" becomes "DOCUMEN1.TXT".
    name[baseEnd - 1] = '1';
  }
  if (directory) name += '/';
  return name;
}

// An empty result tells the scan to leave the file out.
std::string resolveShortNameClash(const std::string& name, const FileSpecList& list) {
  if (clashAnswer == ClashAnswer::Never) return {};
  if (clashAnswer == ClashAnswer::Ask && !askIncrement(name)) return {};
  std::string numbered = name;
  // The name passed in is known to be taken, so it is incremented before the first lookup.
  do {
    numbered = incrementShortName(numbered);
  } while (list.findFound(numbered));
  return numbered;
}

void resetShortNameClashes() { clashAnswer = ClashAnswer::Ask; }

}  // namespace qarvo
