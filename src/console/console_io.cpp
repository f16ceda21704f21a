// ConsoleIo: every question the program asks reads its answer here. Keys
// come from the platform's key reader (raw on a terminal, byte by byte from
// a pipe), so scripted answers work and the end of input is seen.
#include "console/console_io.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "console/settings.h"
#include "console/errors.h"
#include "console/output.h"
#include "console/texts.h"
#include "platform/platform.h"

namespace qarvo {
namespace {

std::unique_ptr<ConsoleIo> instance;

constexpr int kEsc = ConsoleIo::kEscape;
constexpr int kEnter = 13;
constexpr int kBackspace = 8;

// One key, with extended keys (a 0 or 224 lead byte, or a terminal escape
// sequence) passed over, or kEndOfInput. Escape sequences begin with Esc
// followed by `[` or `O`; a lone Esc is the key itself.
int keyOrEnd() {
  for (;;) {
    int key = readKey();
    if (key < 0) return ConsoleIo::kEndOfInput;
    if (key == 3) fatalError(Fatal::UserBreak, "");
    if (key == 0 || key == 224) {
      if (readKey() < 0) return ConsoleIo::kEndOfInput;
      continue;
    }
    return key;
  }
}

int rawKey() {
  int key = keyOrEnd();
  if (key == ConsoleIo::kEndOfInput) endOfInput();
  return key;
}

bool inSet(int key, const char* set) { return key != 0 && strchr(set, key) != nullptr; }

int keyFrom(ConsoleIo& io, const char* set, bool escAllowed) {
  for (int key = io.getKey();; key = io.nextKey())
    if ((escAllowed && key == kEsc) || inSet(key, set)) return key;
}

}  // namespace

ConsoleIo& consoleIo() {
  if (!instance) instance = std::make_unique<ConsoleIo>();
  return *instance;
}

void createConsoleIo() { consoleIo(); }
void deleteConsoleIo() { instance.reset(); }

// Keys typed before the question became visible are dropped; the input is
// emptied before the question is flushed to the screen, so an answer typed
// as soon as the question shows is never lost.
int ConsoleIo::getKey() {
  flushConsoleInput();
  flushOutput();
  return rawKey();
}

int ConsoleIo::nextKey() { return rawKey(); }

int ConsoleIo::getKeyOrEnd() {
  flushConsoleInput();
  flushOutput();
  return keyOrEnd();
}

int ConsoleIo::pauseKey() {
  if (!isTerminal(standardHandle(StdStream::Input))) return kEnter;
  int key = getKeyOrEnd();
  return key == kEndOfInput ? kEnter : key;
}

// The overwrite questions are warnings (so they reach standard error even
// when output is silenced, and count towards exit code 1): the name's line
// is the warning's text, the question follows on a line of its own.
int ConsoleIo::askExisting(const char* format, Warning which, const char* question, const char* keys,
                           const char* name) {
  snprintf(buffer_, sizeof buffer_, format, name);
  warning(which, buffer_, true);
  errorText(question);
  int key = keyFrom(*this, keys, true);
  flushConsoleInput();
  if (consoleSettings().silent) errorText(kLineBreak);
  return key;
}

int ConsoleIo::askOverwrite(const char* name) {
  return askExisting("%s already exists.", Warning::ExistingFile,
                     "Overwrite (<Y>es/<N>o/<A>ll/ne<V>er/<R>ename/<Esc>)? ", "YyNnAaVvRr", name);
}

int ConsoleIo::askOverwriteNoRename(const char* name) {
  return askExisting("%s already exists. ", Warning::ExistingDirectory,
                     "Overwrite (<Y>es/<N>o/<A>ll/ne<V>er/<Esc>)? ", "YyNnAaVv", name);
}

int ConsoleIo::readLine(const char* prompt, char* buffer, size_t size) {
  printText(prompt);
  flushOutput();
  flushConsoleInput();
  // Read through the file service, so a terminal gives back its own line
  // editing and echo, and a pending control-c is noticed.
  FileHandle input = standardHandle(StdStream::Input);
  size_t length = 0;
  bool sawAny = false;
  while (length + 1 < size) {
    char c;
    uint32_t got = 0;
    if (readFile(input, &c, 1, &got) != 0 || got == 0) break;
    sawAny = true;
    if (c == '\n') break;
    buffer[length++] = c;
  }
  if (!sawAny) endOfInput();
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) --length;
  buffer[length] = '\0';
  // A terminal has echoed the answer and the Enter that ended it; an answer
  // from a pipe is shown here, so that the output reads the same.
  if (isTerminal(input)) {
    lineEndedByTerminal();
  } else {
    printVisible(std::string_view(buffer, length));
    endLine();
  }
  return static_cast<int>(length);
}

int ConsoleIo::readEcho(char* buffer, size_t size) {
  size_t length = 0;
  int key;
  for (bool first = true;; first = false) {
    key = first ? getKeyOrEnd() : keyOrEnd();
    if (key == kEnter || key == '\n' || key == 0 || key == kEsc || key == kEndOfInput) break;
    if (key == kBackspace || key == 127) {
      if (length > 0) {
        --length;
        printText("\b \b");
        flushOutput();
      }
      continue;
    }
    if (length + 1 >= size) break;
    buffer[length++] = static_cast<char>(key);
    printChar(static_cast<char>(key));
    flushOutput();
  }
  buffer[length] = '\0';
  flushConsoleInput();
  return key;
}

int ConsoleIo::readHidden(char* buffer, size_t size) {
  size_t length = 0;
  int key;
  for (bool first = true;; first = false) {
    key = first ? getKey() : nextKey();
    if (key == kEnter || key == '\n' || key == 0) break;
    if (key == kEsc) fatalError(Fatal::QuietStop, nullptr);
    if (key == kBackspace || key == 127) {
      if (length > 0) {
        --length;
        printText("\b \b");
        flushOutput();
      }
      continue;
    }
    buffer[length++] = static_cast<char>(key);
    printChar('*');
    flushOutput();
    if (length + 1 >= size) break;
  }
  buffer[length] = '\0';
  flushConsoleInput();
  return key;
}

void ConsoleIo::readPassword(char* buffer, size_t size, bool confirm) {
  if (!confirm) {
    writeText(texts::kPasswordPrompt);
    readHidden(buffer, size);
    endLine();
    endLine();
    return;
  }
  for (;;) {
    endLine();
    writeText(texts::kPasswordPrompt);
    readHidden(buffer, size);
    endLine();
    writeText(texts::kPasswordAgain);
    endLine();
    writeText(texts::kPasswordPrompt);
    size_t second = size < kBufferSize ? size : kBufferSize;
    readHidden(buffer_, second);
    endLine();
    endLine();
    if (strcmp(buffer, buffer_) == 0) break;
    writeText(texts::kPasswordsDiffer);
  }
  memset(buffer_, 0, sizeof buffer_);
}

int ConsoleIo::editComment(const char* text, size_t length, char* buffer) {
  writeText(texts::kCommentLabel);
  printComment(std::string_view(text, length));
  printText("\nNew Comment? ");
  if (readEcho(buffer, 60) == kEndOfInput) endOfInput();
  endLine();
  return static_cast<int>(strlen(buffer));
}

int ConsoleIo::askYesNo(const char* question) {
  char text[64];
  snprintf(text, sizeof text, "%s", question);
  for (;;) {
    printText(text);
    printText(" (<Y>es/<N>o)? ");
    int key = getKey();
    printChar(static_cast<char>(key));
    endLine();
    flushConsoleInput();
    if (key == 'Y' || key == 'y') return 1;
    if (key == 'N' || key == 'n') return 0;
  }
}

int ConsoleIo::askYesNoAll(const char* name) {
  endLine();
  writeText(texts::kDiskHoldsData);
  endLine();
  writeText(texts::kOverwriteDisk);
  printText(name);
  endLine();
  writeText(texts::kYesNoAllKeys);
  int key = keyFrom(*this, "YyNnAa", true);
  flushConsoleInput();
  if (key == kEsc) {
    endLine();
    fatalError(Fatal::QuietStop, nullptr);
  }
  int answer = (key == 'Y' || key == 'y') ? 0 : (key == 'N' || key == 'n') ? 1 : 2;
  printCharLine("yna"[answer]);
  return answer;
}

int ConsoleIo::askStoredKey() {
  endLine();
  writeText(texts::kInsertLastDisk);
  int key = getKey();
  endLine();
  flushConsoleInput();
  return key;
}

int ConsoleIo::askStoredKeyFormat(unsigned value) {
  endLine();
  printFormat(texts::kInsertDiskFormat.data(), value);
  int key = getKey();
  endLine();
  flushConsoleInput();
  return key;
}

}  // namespace qarvo
