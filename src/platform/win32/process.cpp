// Process-wide services on Windows: the preview switch, the environment
// (read wide, handed on as UTF-8), the random source, the command line, the
// exit path, the user's date and clock conventions, and the conventions of
// the system.
#include "platform/win32/internal.h"

#include <bcrypt.h>
#include <shellapi.h>

#include <cstdlib>
#include <vector>

namespace qarvo {

namespace {

const int* gPreviewFlag = nullptr;
ExitHook gExitHook = nullptr;

std::wstring localeText(LCTYPE what) {
  wchar_t text[80] = {};
  int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, text, 80);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length - 1)) : std::wstring();
}

}  // namespace

void setPreviewFlag(const int* flag) { gPreviewFlag = flag; }

bool previewActive() { return gPreviewFlag && *gPreviewFlag != 0; }

std::string getEnvironment(const char* name) {
  std::wstring wideName = win32::widen(name);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(length < size ? length : 0);
  return win32::narrow(value);
}

std::string programPath(const char* invokedAs) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return invokedAs ? std::string(invokedAs) : std::string();
    if (length < path.size()) {
      path.resize(length);
      return win32::narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

int randomBytes(void* buffer, size_t count) {
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(count),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))
             ? 0
             : 1;
}

// The texts live as long as the process: the command line is parsed into
// pointers that the whole run keeps.
char** programArguments(char** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return argv;
  for (int i = 0; i < count; ++i) texts.push_back(win32::narrow(wide[i]));
  LocalFree(wide);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

void setExitHook(ExitHook hook) { gExitHook = hook; }

[[noreturn]] void exitProcess(int code) {
  restoreConsole();
  if (gExitHook) gExitHook(code);
  std::exit(code);
}

// LOCALE_IDATE: 0 month-day-year, 1 day-month-year, 2 year-month-day;
// LOCALE_ITIME: 1 for the 24-hour clock.
int readLocaleDate(int* dateOrder, char* separator, int* clock24) {
  std::wstring order = localeText(LOCALE_IDATE);
  std::wstring dateSeparator = localeText(LOCALE_SDATE);
  std::wstring clock = localeText(LOCALE_ITIME);
  *dateOrder = order == L"1" ? 3 : order == L"2" ? 4 : 2;
  *separator = dateSeparator.size() == 1 && dateSeparator[0] < 0x80 ? static_cast<char>(dateSeparator[0]) : '/';
  *clock24 = clock == L"0" ? 0 : 1;
  return order.empty() ? 1 : 0;
}

bool consoleUsesUtf8() { return true; }

constexpr std::string_view kConsoleLineBreak = "\r\n";

// `/` begins an option; paths begin with a drive letter, `\\` or a name.
bool slashBeginsPaths() { return false; }

int internalErrorExitCode(int code) { return code + 149; }

}  // namespace qarvo
