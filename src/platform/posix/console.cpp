// Console handles, the interrupt flag and the key reader on Linux.
//
// SIGINT, SIGTERM, SIGHUP and SIGPIPE only set a flag (no SA_RESTART, so a
// blocked read returns and the file services can act on it): a closed
// terminal or a reader that stopped reading the output ends the run like
// control-c, with the unfinished archive discarded, instead of killing the
// process halfway through writing it. Keys on a terminal are read
// in raw mode: no echo, no line editing, and no signals, so control-c
// arrives as the byte 3 like any other key. Raw mode stays on between keys,
// so nothing typed while a key question is pending is echoed; it is undone
// at exit, by restoreConsole, and before any plain read of the terminal.
// A terminal's escape sequences (arrow and function keys) are delivered as
// an extended key: 224, then one more code, which the key questions drop.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/internal.h"

namespace qarvo {

namespace {

constexpr int kEscape = 27;
constexpr int kControlC = 3;
constexpr int kExtendedKey = 224;
// How long the bytes after an Esc may take to count as one escape sequence.
constexpr int kSequenceWaitMs = 30;

volatile sig_atomic_t gInterrupt = 0;
InterruptReporter gReporter = nullptr;

struct RawMode {
  bool active = false;
  bool exitHookInstalled = false;
  int fd = -1;
  termios saved{};
};
RawMode gRaw;

int gPendingKey = -1;          // second code of an extended key
bool gLastKeyWasCr = false;    // scripted input: "\r\n" is one Enter

void onInterruptSignal(int) { gInterrupt = 1; }

void enterRawMode(int fd) {
  if (gRaw.active) return;
  termios raw;
  if (tcgetattr(fd, &gRaw.saved) != 0) return;
  raw = gRaw.saved;
  raw.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
  gRaw.active = true;
  gRaw.fd = fd;
  if (!gRaw.exitHookInstalled) {
    std::atexit(restoreConsole);
    gRaw.exitHookInstalled = true;
  }
}

// One byte, -1 at the end of input; an interrupt while waiting counts as
// control-c, which every key question treats as the end of the run.
int readByte(int fd) {
  for (;;) {
    unsigned char byte;
    ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
    if (interruptPending()) {
      clearInterrupt();
      return kControlC;
    }
  }
}

bool byteArrives(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kSequenceWaitMs) == 1 && (p.revents & POLLIN);
}

// After an Esc: a lone Esc is the Esc key; "Esc [ ... final" and "Esc O x"
// are consumed whole and become an extended key.
int readAfterEscape(int fd) {
  if (!byteArrives(fd)) return kEscape;
  int next = readByte(fd);
  if (next < 0) return kEscape;
  int last = next;
  if (next == '[') {
    while (byteArrives(fd)) {
      last = readByte(fd);
      if (last < 0x20 || last > 0x3F) break;   // parameter bytes go on; the final byte ends it
    }
  } else if (next == 'O' && byteArrives(fd)) {
    last = readByte(fd);
  }
  gPendingKey = (last <= 0 || last == kExtendedKey) ? 1 : last;
  return kExtendedKey;
}

}  // namespace

namespace posix {

void leaveRawModeFor(int fd) {
  if (gRaw.active && fd == gRaw.fd) restoreConsole();
}

void reportInterrupt() {
  gInterrupt = 0;
  if (gReporter) {
    gReporter();
    return;
  }
  exitProcess(255);
}

}  // namespace posix

FileHandle standardHandle(StdStream which) { return static_cast<FileHandle>(which); }

bool isTerminal(FileHandle handle) { return isatty(static_cast<int>(handle)) == 1; }

int consoleSize(FileHandle handle, int* columns, int* lines) {
  winsize size{};
  if (ioctl(static_cast<int>(handle), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 ||
      size.ws_col == 0) {
    *columns = 80;
    *lines = 23;
    return 1;
  }
  *columns = size.ws_col;
  *lines = size.ws_row - 2 < 5 ? 5 : size.ws_row - 2;
  return 0;
}

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

// The signals that interrupt go to the main thread alone, so that the read
// or wait it is blocked in returns and it can answer them.
void leaveSignalsToMainThread() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool interruptPending() { return gInterrupt != 0; }
void answerInterrupt() {
  if (interruptPending()) posix::reportInterrupt();
}
void clearInterrupt() { gInterrupt = 0; }
void raiseInterrupt() { gInterrupt = 1; }
void setInterruptReporter(InterruptReporter reporter) { gReporter = reporter; }

// Raw mode starts here rather than at the first read: a question calls this
// before it becomes visible, so an answer typed as soon as it shows is
// neither echoed nor held back for a line end.
void flushConsoleInput() {
  if (!isatty(STDIN_FILENO)) return;
  enterRawMode(STDIN_FILENO);
  tcflush(STDIN_FILENO, TCIFLUSH);
  gPendingKey = -1;
}

int readKey() {
  if (gPendingKey >= 0) {
    int key = gPendingKey;
    gPendingKey = -1;
    return key;
  }
  if (isatty(STDIN_FILENO)) {
    enterRawMode(STDIN_FILENO);
    int key = readByte(STDIN_FILENO);
    return key == kEscape ? readAfterEscape(STDIN_FILENO) : key;
  }
  for (;;) {
    int key = readByte(STDIN_FILENO);
    bool lfAfterCr = key == '\n' && gLastKeyWasCr;
    gLastKeyWasCr = key == '\r';
    if (lfAfterCr) continue;
    return key == '\n' ? 13 : key;
  }
}

void restoreConsole() {
  if (!gRaw.active) return;
  tcsetattr(gRaw.fd, TCSANOW, &gRaw.saved);
  gRaw.active = false;
}

}  // namespace qarvo
