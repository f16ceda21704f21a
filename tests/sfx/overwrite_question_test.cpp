// The Linux self-extractor's overwrite question on a terminal: each
// existing file is asked about once, "n" keeps it, "y" replaces it, and "a"
// replaces it and every later one without asking again.
#include <gtest/gtest.h>

#include "support/pty.h"
#include "support/qarvo_test.h"

namespace qarvo::test {
namespace {

class SelfExtractorTerminalTest : public QarvoTest {};

std::string question(const std::string& name) { return name + " exists. Overwrite (y = yes, n = no, a = all)? "; }

TEST_F(SelfExtractorTerminalTest, OverwriteQuestionTakesNoYesAndAll) {
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt"};
  for (const std::string& name : names) {
    dir.write(name, "new " + name);
    dir.write("out/" + name, "old " + name);
  }
  std::vector<std::string> args = {"-add", "-sfx=" QARVO_SFX_TYPE, "arch"};
  args.insert(args.end(), names.begin(), names.end());
  RunResult made = run(args);
  ASSERT_EQ(made.exitCode, 0) << made;

  PtySession pty((dir / "arch.exe").string(), {}, {.cwd = dir / "out"});
  // Keys typed before a question are dropped, so each is typed only once
  // the whole question is on the screen.
  const std::pair<const char*, const char*> answers[] = {{"a.txt", "n"}, {"b.txt", "y"}, {"c.txt", "a"}};
  for (const auto& [name, key] : answers) {
    ASSERT_TRUE(pty.waitFor(question(name)));
    pty.send(key);
  }
  ExitStatus status = pty.wait();
  EXPECT_EQ(status.exitCode, 0) << pty.output();
  EXPECT_EQ(pty.output().find(question("d.txt")), std::string::npos) << pty.output();
  EXPECT_EQ(dir.read("out/a.txt"), "old a.txt");
  EXPECT_EQ(dir.read("out/b.txt"), "new b.txt");
  EXPECT_EQ(dir.read("out/c.txt"), "new c.txt");
  EXPECT_EQ(dir.read("out/d.txt"), "new d.txt");
}

}  // namespace
}  // namespace qarvo::test
