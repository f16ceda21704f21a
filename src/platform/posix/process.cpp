// Process-wide services on Linux: the preview switch, the environment, the
// random source, the exit path, the user's date and clock conventions and
// the character set of the locale, and the conventions of the system.
//
// The locale is read through private locale objects (newlocale with LC_TIME
// or LC_CTYPE from the environment), so asking for the date order or the
// character set never changes the locale the rest of the program formats
// with.
#include <langinfo.h>
#include <locale.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/posix/internal.h"

namespace qarvo {

namespace {

// Works out a locale's date order, separator and clock from its strftime formats, and answers
// small questions about the running process from the kernel and the environment. readLocaleDate
// fetches the two formats and passes them to parseLocaleFormats, which sorts conversions with
// fieldOf, picks the separator with separatorFrom and judges the clock with containsConversion.
// setPreviewFlag and setExitHook store pointers in file-level variables that previewActive and
// exitProcess consult later; both start null, which counts as not installed.
const int* gPreviewFlag = nullptr;

enum class DateField { None, Month, Day, Year };

// Weekdays and other conversions give None and so take no place in the order: "%a %d %b %Y" counts
// as day, month, year.
DateField fieldOf(char conversion) {
  switch (conversion) {
    case 'm': case 'b': case 'B': case 'h':
      return DateField::Month;
    case 'd': case 'e':
      return DateField::Day;
    case 'y': case 'Y': case 'G': case 'g':
      return DateField::Year;
    default:
      return DateField::None;
  }
}

// The separator a locale writes between its first two date fields: the
// first ASCII punctuation there, else a blank, else "/".
char separatorFrom(std::string_view between) {
  for (char c : between) {
    auto u = static_cast<unsigned char>(c);
    // The range test drops blanks, control characters and the bytes of multi-byte characters, so
    // ". " gives '.' while " de " falls through to the blank.
    if (u > 0x20 && u < 0x7F && !std::isalnum(u)) return c;
  }
  return between.find(' ') != std::string_view::npos ? ' ' : '/';
}

bool containsConversion(std::string_view format, std::string_view conversions) {
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-_0^#EO").find(format[j]) != std::string_view::npos)
      ++j;
    if (j < format.size() && conversions.find(format[j]) != std::string_view::npos) return true;
    // Resuming after the conversion character keeps the second '%' of "%%" from opening a new
    // conversion, so "%%I" does not pass for an hour.
    i = j;
  }
  return false;
}

}  // namespace

namespace posix {

void parseLocaleFormats(const char* dateFormat, const char* timeFormat, int* dateOrder,
                        char* separator, int* clock24) {
  DateField order[3] = {DateField::None, DateField::None, DateField::None};
  int fields = 0;
  std::string between;
  bool separatorKnown = false;
  auto add = [&](DateField field) {
    // Only the first three fields are kept, but the count runs on, since text is collected for the
    // separator only while it is exactly 1.
    if (fields < 3) order[fields] = field;
    ++fields;
  };
  std::string_view format = dateFormat ? dateFormat : "";
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      if (fields == 1) between += format[i];
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-_0^#EO").find(format[j]) != std::string_view::npos)
      ++j;
    if (j >= format.size()) break;
    char conversion = format[j];
    i = j;
    if (conversion == 'D' || conversion == 'F') {
      bool american = conversion == 'D';
      // %D and %F bring their own separator, which holds only if they open the format; after an
      // earlier field the collected text decides.
      if (fields == 0) {
        *separator = american ? '/' : '-';
        separatorKnown = true;
      }
      add(american ? DateField::Month : DateField::Year);
      add(american ? DateField::Day : DateField::Month);
      add(american ? DateField::Year : DateField::Day);
    } else if (DateField field = fieldOf(conversion); field != DateField::None) {
      add(field);
    } else if (conversion == '%' && fields == 1) {
      between += '%';
    }
  }
  if (!separatorKnown) *separator = separatorFrom(between);

  auto rank = [&](DateField field) {
    for (int i = 0; i < 3; ++i)
      if (order[i] == field) return i;
    return 3;
  };
  // A field that is absent ranks 3, behind those present. "%d.%m.%Y" gives day 0, month 1, year 2
  // and so order 3; "%Y-%m-%d" gives year 0 and order 4; an empty format leaves all ranks equal
  // and ends at 2.
  int month = rank(DateField::Month), day = rank(DateField::Day), year = rank(DateField::Year);
  if (year < month && year < day)
    *dateOrder = 4;
  else if (day < month)
    *dateOrder = 3;
  else
    *dateOrder = 2;

  std::string_view time = timeFormat ? timeFormat : "";
  *clock24 = containsConversion(time, "IlpPr") ? 0 : 1;
}

}  // namespace posix

void setPreviewFlag(const int* flag) { gPreviewFlag = flag; }

// The flag is read through the pointer on each call, so later changes count and the pointed-to int
// must outlive its use here.
bool previewActive() { return gPreviewFlag && *gPreviewFlag != 0; }

std::string getEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string programPath(const char* invokedAs) {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return invokedAs ? std::string(invokedAs) : std::string();
  return std::string(path, static_cast<size_t>(length));
}

int randomBytes(void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t filled = 0;
  // getrandom may be interrupted or deliver less than asked, so the loop goes on from what is
  // filled; after a return of 1 the buffer may be partly written.
  while (filled < count) {
    ssize_t n = getrandom(bytes + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    filled += static_cast<size_t>(n);
  }
  return 0;
}

namespace {
ExitHook exitHook = nullptr;
}

void setExitHook(ExitHook hook) { exitHook = hook; }

[[noreturn]] void exitProcess(int code) {
  // The console comes first, so the terminal is already restored if the hook does not return.
  restoreConsole();
  if (exitHook) exitHook(code);
  std::exit(code);
}

int readLocaleDate(int* dateOrder, char* separator, int* clock24) {
  int result = 0;
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) {
    // The environment names a locale that is not installed.
    result = 1;
    locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }
  if (!locale) {
    *dateOrder = 2;
    *separator = '/';
    *clock24 = 1;
    return 1;
  }
  // The format strings belong to the locale object, so they must be parsed before it is freed.
  posix::parseLocaleFormats(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                            dateOrder, separator, clock24);
  freelocale(locale);
  return result;
}

bool consoleUsesUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return false;
  std::string_view codeset = nl_langinfo_l(CODESET, locale);
  bool utf8 = codeset == "UTF-8" || codeset == "utf8";
  freelocale(locale);
  return utf8;
}

constexpr std::string_view kConsoleLineBreak = "\n";

char** programArguments(char** argv) { return argv; }

bool slashBeginsPaths() { return true; }

int internalErrorExitCode(int code) { return code; }

}  // namespace qarvo
