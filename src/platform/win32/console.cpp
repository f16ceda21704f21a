// Console handles, the interrupt flag and the key reader on Windows.
//
// Text goes to a console as UTF-16 (WriteConsoleW), so names show as they
// are whatever the console's code page; output to a file or a pipe stays
// UTF-8, byte for byte what the Linux build writes apart from the `\r\n`
// line breaks. A console line is read the same way (ReadConsoleW) and handed
// on as UTF-8.
//
// The control handler only sets the interrupt flag, for control-c and
// control-break; other console events (closing the window, logging off)
// take the system's default path. Keys are read with ReadConsoleInputW with
// processed input off, so control-c arrives as the key 3 like any other
// key; the mode stays so between keys and is restored at exit, by
// restoreConsole, and before a line is read. A key without a character (an
// arrow, a function key) is delivered as an extended key: 224, then its
// virtual scan code. When standard input is not a console, keys are the
// bytes of standard input, as on Linux.
#include <cstdlib>

#include "platform/win32/internal.h"

namespace qarvo {

namespace {

constexpr int kExtendedKey = 224;

volatile LONG gInterrupt = 0;
InterruptReporter gReporter = nullptr;

struct RawMode {
  bool active = false;
  bool exitHookInstalled = false;
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD saved = 0;
};
RawMode gRaw;

int gPendingKey = -1;          // second code of an extended key
bool gLastKeyWasCr = false;    // scripted input: "\r\n" is one Enter

// A UTF-8 sequence cut by the end of one write, completed by the next.
struct Carry {
  HANDLE console = nullptr;
  std::string bytes;
};
Carry gCarry[2];

// UTF-8 of a console line not yet handed out.
std::string gTypedLine;

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&gInterrupt, 1);
  return TRUE;
}

void enterRawMode(HANDLE input) {
  if (gRaw.active) return;
  if (!GetConsoleMode(input, &gRaw.saved)) return;
  DWORD raw = gRaw.saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  if (!SetConsoleMode(input, raw)) return;
  gRaw.active = true;
  gRaw.input = input;
  if (!gRaw.exitHookInstalled) {
    std::atexit(restoreConsole);
    gRaw.exitHookInstalled = true;
  }
}

Carry& carryFor(HANDLE console) {
  for (Carry& carry : gCarry)
    if (carry.console == console) return carry;
  Carry& free = gCarry[0].console == nullptr ? gCarry[0] : gCarry[1];
  free.console = console;
  free.bytes.clear();
  return free;
}

// How many bytes at the end of text begin a UTF-8 sequence that is not
// complete yet.
size_t incompleteTail(const std::string& text) {
  size_t back = 0;
  while (back < text.size() && back < 4) {
    auto byte = static_cast<unsigned char>(text[text.size() - 1 - back]);
    ++back;
    if ((byte & 0xC0) == 0x80) continue;   // a continuation byte: look further back
    size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? back : 0;
  }
  return 0;
}

int consoleKey(HANDLE input) {
  enterRawMode(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return -1;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    switch (key.wVirtualKeyCode) {
      case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
        continue;   // a modifier alone is no key
      default:
        break;
    }
    if (key.uChar.UnicodeChar != 0) return key.uChar.UnicodeChar;
    gPendingKey = key.wVirtualScanCode ? key.wVirtualScanCode : 1;
    return kExtendedKey;
  }
}

int byteKey(HANDLE input) {
  for (;;) {
    unsigned char byte;
    DWORD n = 0;
    if (!ReadFile(input, &byte, 1, &n, nullptr) || n == 0) return -1;
    bool lfAfterCr = byte == '\n' && gLastKeyWasCr;
    gLastKeyWasCr = byte == '\r';
    if (lfAfterCr) continue;
    return byte == '\n' ? 13 : byte;
  }
}

}  // namespace

namespace win32 {

bool isConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

bool writeConsoleText(HANDLE console, const char* data, uint32_t count) {
  Carry& carry = carryFor(console);
  carry.bytes.append(data, count);
  size_t tail = incompleteTail(carry.bytes);
  std::wstring wide = widen(std::string_view(carry.bytes).substr(0, carry.bytes.size() - tail));
  carry.bytes.erase(0, carry.bytes.size() - tail);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

bool readConsoleText(HANDLE console, void* buffer, uint32_t count, uint32_t* got) {
  if (gRaw.active && gRaw.input == console) restoreConsole();
  if (gTypedLine.empty()) {
    wchar_t typed[512];
    DWORD read = 0;
    if (!ReadConsoleW(console, typed, 512, &read, nullptr)) return false;
    gTypedLine = narrow(std::wstring_view(typed, read));
  }
  size_t n = gTypedLine.size() < count ? gTypedLine.size() : count;
  gTypedLine.copy(static_cast<char*>(buffer), n);
  gTypedLine.erase(0, n);
  *got = static_cast<uint32_t>(n);
  return true;
}

void reportInterrupt() {
  InterlockedExchange(&gInterrupt, 0);
  if (gReporter) {
    gReporter();
    return;
  }
  exitProcess(255);
}

}  // namespace win32

FileHandle standardHandle(StdStream which) {
  static constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return win32::programHandle(GetStdHandle(kWhich[static_cast<int>(which)]));
}

bool isTerminal(FileHandle handle) {
  return handle != kInvalidHandle && win32::isConsole(win32::nativeHandle(handle));
}

// The page is the console window's height, what the user sees at once;
// the buffer behind it may hold thousands of lines.
int consoleSize(FileHandle handle, int* columns, int* lines) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == kInvalidHandle || !GetConsoleScreenBufferInfo(win32::nativeHandle(handle), &info)) {
    *columns = 80;
    *lines = 23;
    return 1;
  }
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  *columns = info.dwSize.X;
  *lines = rows - 2 < 5 ? 5 : rows - 2;
  return 0;
}

void installInterruptHandler() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// Control-c arrives on a thread of the system's own, which only sets the
// flag: there is nothing to keep from worker threads.
void leaveSignalsToMainThread() {}

bool interruptPending() { return gInterrupt != 0; }
void answerInterrupt() {
  if (interruptPending()) win32::reportInterrupt();
}
void clearInterrupt() { InterlockedExchange(&gInterrupt, 0); }
void raiseInterrupt() { InterlockedExchange(&gInterrupt, 1); }
void setInterruptReporter(InterruptReporter reporter) { gReporter = reporter; }

// Raw mode starts here rather than at the first read: a question calls this
// before it becomes visible, so an answer typed as soon as it shows is
// neither echoed nor held back for a line end.
void flushConsoleInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!win32::isConsole(input)) return;
  enterRawMode(input);
  FlushConsoleInputBuffer(input);
  gPendingKey = -1;
}

int readKey() {
  if (gPendingKey >= 0) {
    int key = gPendingKey;
    gPendingKey = -1;
    return key;
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return -1;
  return win32::isConsole(input) ? consoleKey(input) : byteKey(input);
}

void restoreConsole() {
  if (!gRaw.active) return;
  SetConsoleMode(gRaw.input, gRaw.saved);
  gRaw.active = false;
}

}  // namespace qarvo
