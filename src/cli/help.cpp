// The help interaction: the first screen (general, or the topic given with
// -help=), then a loop in which the user types topic names, looked up like
// option words, until an empty line or Esc. Help is always shown, even with
// -silent, and a topic's screen is paged so that a long one can be read.
//
// The pause after a screen waits for a key only on a terminal (pauseKey):
// typed ahead through a pipe, the byte it took would be the first letter of
// the next topic. The end of standard input ends help as Enter on an empty
// line does (a topic typed before it is still shown), and the run then ends
// as it would have after help.
#include "cli/help.h"

#include "cli/help_screens.h"
#include "cli/job_options.h"
#include "cli/options.h"
#include "console/console_io.h"
#include "console/output.h"

namespace qarvo {
namespace {

constexpr int kEsc = 27;
constexpr size_t kTopicLength = 39;

int showGeneralScreen() {
  writeText(texts::kHelpGeneral);
  endLine();
  return consoleIo().pauseKey();
}

// A topic's screen, then the line that says what the keys do; returns the
// key pressed. The minus forms have no screen of their own and get the
// general one.
int showTopic(OptionId id) {
  const char* text = helpTopicText(id);
  if (!text) return showGeneralScreen();
  setPaging(true);
  resetPaging();
  printLine(text);
  setPaging(false);
  endLine();
  writeText(texts::kHelpAfterScreen);
  return consoleIo().pauseKey();
}

// The typed topic less its leading blanks and one leading `-`, so that
// "  -add" finds what "add" finds.
const char* topicWord(const char* typed) {
  while (*typed == ' ') ++typed;
  if (*typed == '-') ++typed;
  return typed;
}

}  // namespace

void showHelp() {
  jobOptions.console.silent = 0;
  int key = jobOptions.helpTopic != OptionId::None ? showTopic(jobOptions.helpTopic) : showGeneralScreen();
  char typed[kTopicLength + 1];
  while (key != kEsc) {
    writeText(texts::kHelpTopicPrompt);
    key = consoleIo().readEcho(typed, sizeof typed);
    if (key == kEsc || typed[0] == '\0') break;
    endLine();
    OptionId id = OptionId::None;
    int found = findHelpTopic(topicWord(typed), &id);
    if (found == kFound) {
      key = showTopic(id);
      continue;
    }
    endLine();
    writeText(found == kAmbiguous ? texts::kHelpAmbiguous : texts::kHelpNoMatch);
  }
  // The line the help ended on is closed, so nothing is left half-written.
  endLine();
}

}  // namespace qarvo
