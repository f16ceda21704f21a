// The keyboard: single keys for the pauses, answers to yes/no and overwrite
// questions, a line of text, a hidden password, and comments. Esc ends the
// run through the quiet stop wherever a prompt treats it so; control-c read
// as a key ends it with error 255; the end of standard input while an
// answer is awaited ends it with endOfInput() instead of hanging.
#pragma once

#include <cstddef>
#include <string>

#include "console/codes.h"

namespace qarvo {

class ConsoleIo {
 public:
  static constexpr size_t kBufferSize = 332;
  // What getKeyOrEnd and readEcho return when standard input has ended.
  static constexpr int kEndOfInput = -1;
  static constexpr int kEscape = 27;

  int getKey();
  int askOverwrite(const char* name);
  int askOverwriteNoRename(const char* name);
  int readLine(const char* prompt, char* buffer, size_t size);
  int editComment(const char* text, size_t length, char* buffer);
  int askStoredKey();
  int askStoredKeyFormat(unsigned value);
  // confirm: the password is typed twice (for writing), until both agree.
  void readPassword(char* buffer, size_t size, bool confirm);
  // Returns the key that ended the input, or kEndOfInput when standard
  // input ended first (what was typed until then is kept).
  int readEcho(char* buffer, size_t size);
  int askYesNo(const char* question);
  int askYesNoAll(const char* name);

  int readHidden(char* buffer, size_t size);
  // One key, without emptying the input first (for prompts that emptied it
  // before they were written).
  int nextKey();
  // As getKey, but the end of standard input is returned as kEndOfInput
  // rather than ending the run, for a caller to whom it means "done".
  int getKeyOrEnd();
  // The key that ends a pause for the reader of a screen: on a terminal the
  // key pressed (the end of input counts as Enter); from a pipe or a file
  // Enter at once, as no one reads the screen there and a byte taken here
  // would be lost to the answer typed next.
  int pauseKey();

 private:
  int askExisting(const char* format, Warning which, const char* question, const char* keys,
                  const char* name);

  char buffer_[kBufferSize] = {};
};

// The one instance, created at start-up.
ConsoleIo& consoleIo();
void createConsoleIo();
void deleteConsoleIo();

}  // namespace qarvo
