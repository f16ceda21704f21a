// The console side: the interrupt flag reaching the next read or write (also
// one that is blocked when the signal comes), keys from a pipe and from a
// terminal in raw mode, the window size, and the locale's date conventions.
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <setjmp.h>
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/internal.h"
#include "platform_fixture.h"

namespace qarvo {
namespace {

class Console : public test::PlatformTest {
 protected:
  void TearDown() override {
    restoreConsole();
    setInterruptReporter(nullptr);
    clearInterrupt();
    test::PlatformTest::TearDown();
  }
};

jmp_buf gEscape;
int gReports = 0;

void recordAndEscape() {
  ++gReports;
  longjmp(gEscape, 1);
}

TEST_F(Console, InterruptFlagEndsTheNextReadAndWrite) {
  std::string file = write("f", "data");
  FileHandle handle = createFile(file, Access::ReadWrite, Share::Read, Disposition::OpenExisting);
  ASSERT_NE(handle, kInvalidHandle);
  setInterruptReporter(recordAndEscape);
  gReports = 0;
  char buffer[4];
  uint32_t count = 0;

  raiseInterrupt();
  if (setjmp(gEscape) == 0) {
    readFile(handle, buffer, sizeof buffer, &count);
    ADD_FAILURE() << "read went on after an interrupt";
  }
  EXPECT_EQ(gReports, 1);
  EXPECT_FALSE(interruptPending());

  raiseInterrupt();
  if (setjmp(gEscape) == 0) {
    writeFile(handle, "x", 1, &count);
    ADD_FAILURE() << "write went on after an interrupt";
  }
  EXPECT_EQ(gReports, 2);
  EXPECT_EQ(read("f"), "data");

  // Once reported, the flag is gone and reads work again.
  EXPECT_EQ(readFile(handle, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 4u);
  closeFile(handle);
}

TEST_F(Console, WithoutAReporterAnInterruptEndsTheRunWith255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string file = write("f", "data");
  EXPECT_EXIT(
      {
        FileHandle handle =
            createFile(file, Access::Read, Share::Read, Disposition::OpenExisting);
        raiseInterrupt();
        char buffer[4];
        uint32_t count;
        readFile(handle, buffer, sizeof buffer, &count);
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(Console, SignalWakesABlockedRead) {
  installInterruptHandler();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  setInterruptReporter(recordAndEscape);
  gReports = 0;
  std::atomic<bool> returned{false};
  pthread_t reader = pthread_self();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGINT);
    // Should the read sleep on regardless, a byte wakes it and the test fails.
    for (int i = 0; i < 200 && !returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned && ::write(fds[1], "!", 1) < 0) ADD_FAILURE() << "could not wake the read";
  });
  if (setjmp(gEscape) == 0) {
    char byte;
    uint32_t count;
    readFile(fds[0], &byte, 1, &count);
    ADD_FAILURE() << "blocked read returned without reporting";
  }
  returned = true;
  sender.join();
  EXPECT_EQ(gReports, 1);
  close(fds[0]);
  close(fds[1]);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

// Puts the given descriptor in place of standard input for one scope.
class StdinSwap {
 public:
  explicit StdinSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinSwap() {
    restoreConsole();   // while the terminal it belongs to is still standard input
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(Console, KeysFromAPipeAreBytesWithLineEndsAsEnter) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string input = "y\nz\r\n\r\rq";
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  StdinSwap swap(fds[0]);
  close(fds[0]);
  flushConsoleInput();   // must not discard scripted answers
  std::vector<int> keys;
  for (int i = 0; i < 10; ++i) {
    keys.push_back(readKey());
    if (keys.back() < 0) break;
  }
  EXPECT_EQ(keys, (std::vector<int>{'y', 13, 'z', 13, 13, 13, 'q', -1}));
  EXPECT_EQ(readKey(), -1);
}

class Terminal {
 public:
  Terminal() {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 100;
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
  }
  ~Terminal() {
    if (typist_.joinable()) typist_.join();
    close(master_);
    close(slave_);
  }
  bool ok() const { return ok_; }
  int slave() const { return slave_; }
  void type(const std::string& keys) const {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // For the first key: typed a moment later, once the reader has put the
  // terminal in raw mode (in cooked mode control-c would never arrive).
  void typeSoon(const std::string& keys) {
    typist_ = std::thread([this, keys] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      type(keys);
    });
  }
  void waitForTypist() { typist_.join(); }
  tcflag_t localFlags() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode.c_lflag;
  }
  // Waits until typed bytes have reached the terminal's input queue.
  void settle() const {
    pollfd p{slave_, POLLIN, 0};
    poll(&p, 1, 1000);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  bool ok_ = false;
  std::thread typist_;
};

TEST_F(Console, TerminalKeysAreRawAndModeIsRestored) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  StdinSwap swap(terminal.slave());
  ASSERT_TRUE(terminal.localFlags() & ECHO);

  terminal.typeSoon("\x03");
  EXPECT_EQ(readKey(), 3);   // control-c is a key, not a signal
  terminal.waitForTypist();
  EXPECT_FALSE(terminal.localFlags() & (ECHO | ICANON | ISIG));

  terminal.type("\r");
  EXPECT_EQ(readKey(), 13);
  terminal.type("\x1b[A");
  EXPECT_EQ(readKey(), 224);   // an arrow key is an extended key...
  EXPECT_EQ(readKey(), 'A');   // ...whose second code follows
  terminal.type("\x1b[15~");
  EXPECT_EQ(readKey(), 224);
  EXPECT_EQ(readKey(), '~');
  terminal.type("\x1b");
  EXPECT_EQ(readKey(), 27);   // Esc alone is Esc

  terminal.type("abc");
  terminal.settle();
  flushConsoleInput();
  terminal.type("x");
  EXPECT_EQ(readKey(), 'x');

  restoreConsole();
  EXPECT_TRUE(terminal.localFlags() & ECHO);
  EXPECT_TRUE(terminal.localFlags() & ICANON);
}

TEST_F(Console, APlainReadOfTheTerminalLeavesRawMode) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  StdinSwap swap(terminal.slave());
  terminal.typeSoon("k");
  EXPECT_EQ(readKey(), 'k');
  terminal.waitForTypist();
  // Typed once the read waits: in cooked mode Enter arrives as a line feed.
  terminal.typeSoon("line\r");
  char buffer[16];
  uint32_t got = 0;
  EXPECT_EQ(readFile(standardHandle(StdStream::Input), buffer, sizeof buffer, &got), 0);
  terminal.waitForTypist();
  EXPECT_EQ(std::string(buffer, got), "line\n");
  EXPECT_TRUE(terminal.localFlags() & ICANON);
}

TEST_F(Console, ConsoleSize) {
  Terminal terminal;
  if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  int columns = 0, lines = 0;
  EXPECT_EQ(consoleSize(terminal.slave(), &columns, &lines), 0);
  EXPECT_EQ(columns, 100);
  EXPECT_EQ(lines, 38);
  EXPECT_TRUE(isTerminal(terminal.slave()));

  winsize tiny{};
  tiny.ws_row = 4;
  tiny.ws_col = 20;
  ioctl(terminal.slave(), TIOCSWINSZ, &tiny);
  EXPECT_EQ(consoleSize(terminal.slave(), &columns, &lines), 0);
  EXPECT_EQ(lines, 5);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(consoleSize(fds[1], &columns, &lines), 1);
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(lines, 23);
  EXPECT_FALSE(isTerminal(fds[1]));
  close(fds[0]);
  close(fds[1]);
}

TEST(LocaleFormats, OrderSeparatorAndClock) {
  struct Case {
    const char* date;
    const char* time;
    int order;
    char separator;
    int clock24;
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", 2, '/', 1},        // C
      {"%m/%d/%Y", "%r", 2, '/', 0},              // en_US
      {"%d/%m/%y", "%T", 3, '/', 1},              // en_GB
      {"%d.%m.%Y", "%T", 3, '.', 1},              // de_DE
      {"%Y-%m-%d", "%H:%M:%S", 4, '-', 1},        // sv_SE
      {"%D", "%I:%M:%S %p", 2, '/', 0},
      {"%F", "%R", 4, '-', 1},
      {"%d. %m. %Y", "%k:%M", 3, '.', 1},
      {"%e %B %Y", "%H.%M", 3, ' ', 1},
      {"%Ey/%m/%d", "%OH:%M", 4, '/', 1},
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M", 4, '/', 1},   // ja_JP
  };
  for (const Case& c : cases) {
    int order = 0, clock24 = -1;
    char separator = 0;
    posix::parseLocaleFormats(c.date, c.time, &order, &separator, &clock24);
    EXPECT_EQ(order, c.order) << c.date;
    EXPECT_EQ(separator, c.separator) << c.date;
    EXPECT_EQ(clock24, c.clock24) << c.time;
  }
}

TEST(LocaleFormats, ReadsTheEnvironmentsLocale) {
  const char* saved = std::getenv("LC_ALL");
  std::string old = saved ? saved : "";
  int order = 0, clock24 = -1;
  char separator = 0;
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(readLocaleDate(&order, &separator, &clock24), 0);
  EXPECT_EQ(order, 2);
  EXPECT_EQ(separator, '/');
  EXPECT_EQ(clock24, 1);
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  EXPECT_EQ(readLocaleDate(&order, &separator, &clock24), 1);
  EXPECT_EQ(order, 2);
  if (saved)
    setenv("LC_ALL", old.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace qarvo
