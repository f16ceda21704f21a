// Extraction end to end: archives written by other tools extract byte for
// byte with their modification times and test clean; damaged, encrypted and
// hostile archives give their warnings and never write outside the
// destination.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "support/qarvo_test.h"
#include "support/peers.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;

const std::time_t kStamp = utcTime(2020, 5, 6, 7, 8, 10);

class ExtractTest : public QarvoTest {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 800; ++i) text += "line " + std::to_string(i) + " of a text member\n";
    files_ = {{"a.txt", text}, {"bin.dat", randomBytes(100000, 7)}, {"empty.txt", ""}, {"one", "x"}};
    dir.makeDir("src");
    for (const auto& [name, bytes] : files_) dir.write("src/" + name, bytes, kStamp);
  }

  RunResult shell(const std::string& script) {
    return runProgram("/bin/sh", {"-c", script}, {.cwd = dir / "src"});
  }

  RunResult python(const std::string& script) {
    return runProgram("python3", {"-c", script}, {.cwd = dir / "src"});
  }

  void expectExtracted(const std::string& out) {
    for (const auto& [name, bytes] : files_) {
      ASSERT_TRUE(dir.exists(out + "/" + name)) << name;
      EXPECT_EQ(dir.read(out + "/" + name), bytes) << name;
      EXPECT_LE(std::abs(dir.mtime(out + "/" + name) - kStamp), 2) << name;
    }
  }

  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(ExtractTest, ArchivesOfOtherToolsExtractByteForByteAndTestClean) {
  const std::string all = "a.txt bin.dat empty.txt one";
  struct Case {
    std::string tool, script, password;
  } cases[] = {
      {"zip", "zip -q -0 -X ../t.zip " + all, ""},
      {"zip", "zip -q -1 -X ../t.zip " + all, ""},
      {"zip", "zip -q -9 -X ../t.zip " + all, ""},
      {"zip", "zip -q -6 -X -P secret ../t.zip " + all, "secret"},
      {"7zz", "7zz a -bd -tzip -mm=Deflate ../t.zip " + all + " >/dev/null", ""},
      {"7zz", "7zz a -bd -tzip -mm=Deflate64 ../t.zip " + all + " >/dev/null", ""},
      {"7zz", "7zz a -bd -tzip -mm=Copy ../t.zip " + all + " >/dev/null", ""},
      {"7zz", "7zz a -bd -tzip -psecret -mem=ZipCrypto ../t.zip " + all + " >/dev/null", "secret"},
      {"bsdtar", "bsdtar --format zip -cf ../t.zip " + all, ""},
      {"python3",
       "python3 -c \"import zipfile,sys\n"
       "with zipfile.ZipFile('../t.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
       "  [z.write(n) for n in sys.argv[1:]]\" " + all, ""},
      // Written to a stream that cannot seek: every member carries a data
      // descriptor.
      {"python3",
       "python3 -c \"import zipfile,sys\n"
       "class W:\n"
       "  def __init__(s,f): s.f=f; s.n=0\n"
       "  def write(s,b): s.n+=len(b); return s.f.write(b)\n"
       "  def tell(s): return s.n\n"
       "  def flush(s): s.f.flush()\n"
       "  def seekable(s): return False\n"
       "  def seek(s,*a): raise OSError('no seek')\n"
       "with open('../t.zip','wb') as f:\n"
       "  with zipfile.ZipFile(W(f),'w',zipfile.ZIP_DEFLATED) as z:\n"
       "    for n in sys.argv[1:]:\n"
       "      with open(n,'rb') as s, z.open(zipfile.ZipInfo.from_file(n),'w') as d: d.write(s.read())\" " + all,
       ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    if (!haveTool(c.tool)) {
      ADD_FAILURE() << c.tool << " is missing; the test command installs it";
      continue;
    }
    std::filesystem::remove(dir / "t.zip");
    ASSERT_EQ(shell(c.script).exitCode, 0);
    std::string out = "out" + std::to_string(index++);
    dir.makeDir(out);   // the destination must exist unless paths are restored
    std::vector<std::string> args = {"-extract", "t.zip", out + "/"};
    std::vector<std::string> test = {"-test", "t.zip"};
    if (!c.password.empty()) {
      args.insert(args.begin(), "-password=" + c.password);
      test.insert(test.begin(), "-password=" + c.password);
    }
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r;
    expectExtracted(out);
    RunResult t = run(test);
    EXPECT_EQ(t.exitCode, 0) << t;
    EXPECT_THAT(t.out, HasSubstr("passed")) << t;
  }
}

TEST_F(ExtractTest, DamagedDataFailsTheCrcCheck) {
  ASSERT_EQ(python("import zipfile\n"
                   "with zipfile.ZipFile('../bad.zip','w') as z:\n"
                   "  z.writestr('m.txt', 'hello world'); z.writestr('good.txt', 'fine')\n"
                   "d=bytearray(open('../bad.zip','rb').read()); i=d.index(b'hello'); d[i]^=1\n"
                   "open('../bad.zip','wb').write(d)")
                .exitCode,
            0);
  RunResult r = run({"-test", "bad.zip"});
  EXPECT_EQ(r.exitCode, 1) << r;
  EXPECT_THAT(r.err, HasSubstr("QARVO: (W4) Warning! file fails CRC check ")) << r;
  // A run whose only member fails has done nothing.
  RunResult only = run({"-test", "bad.zip", "m.txt"});
  EXPECT_EQ(only.exitCode, 9) << only;
}

TEST_F(ExtractTest, EncryptedMembersNeedTheRightPassword) {
  if (!haveTool("zip")) GTEST_SKIP() << "zip is missing";
  ASSERT_EQ(shell("zip -q -P right ../e.zip a.txt one").exitCode, 0);
  RunResult none = run({"-test", "e.zip"});
  EXPECT_THAT(none.err, HasSubstr("QARVO: (W13) Warning! Skipping encrypted file: a.txt")) << none;
  EXPECT_THAT(none.err, HasSubstr("(E9) No file(s) found")) << none;   // nothing was done
  RunResult wrong = run({"-password=wrong", "-test", "e.zip"});
  EXPECT_EQ(wrong.exitCode, 9) << wrong;
  EXPECT_THAT(wrong.err, HasSubstr("QARVO: (W20) Warning! Incorrect password for file: a.txt")) << wrong;
  // Asked once for the run, on standard input.
  dir.makeDir("out");
  RunResult asked = run({"-password", "-extract", "e.zip", "out/"}, {.input = "right\n"});
  EXPECT_EQ(asked.exitCode, 0) << asked;
  EXPECT_EQ(dir.read("out/a.txt"), files_[0].second);
}

TEST_F(ExtractTest, ConsoleShowsMembersEvenWhenSilentAndPrintAppends) {
  ASSERT_EQ(python("import zipfile\n"
                   "with zipfile.ZipFile('../c.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                   "  z.writestr('m.txt', 'first line\\nsecond line\\n')")
                .exitCode,
            0);
  RunResult shown = run({"-console", "-silent", "c.zip"});
  EXPECT_EQ(shown.exitCode, 0) << shown;
  EXPECT_EQ(shown.out, "first line\nsecond line\n") << shown;   // silent again after the member
  dir.write("printer.out", "before\n");
  RunResult printed = run({"-print=printer.out", "c.zip"});
  EXPECT_EQ(printed.exitCode, 0) << printed;
  EXPECT_THAT(printed.out, HasSubstr("<to printer.out>")) << printed;
  EXPECT_EQ(dir.read("printer.out"), "before\nfirst line\nsecond line\n");
}

// Sizes in the directory that disagree with the data: output is clipped at
// the declared size, and missing bytes show as a CRC failure, never as
// bytes from elsewhere.
TEST_F(ExtractTest, DeclaredSizesBoundTheOutput) {
  ASSERT_EQ(python("import zipfile, struct\n"
                   "data=b'0123456789'*100\n"
                   "for name, size in [('small', 500), ('large', 1500)]:\n"
                   "  with zipfile.ZipFile('../%s.zip' % name,'w',zipfile.ZIP_DEFLATED) as z:\n"
                   "    z.writestr('m.txt', data); z.writestr('ok.txt', 'fine')\n"
                   "  d=bytearray(open('../%s.zip' % name,'rb').read())\n"
                   "  c=d.index(b'PK\\x01\\x02'); d[c+24:c+28]=struct.pack('<I', size)\n"
                   "  open('../%s.zip' % name,'wb').write(d)")
                .exitCode,
            0);
  for (const char* name : {"small", "large"}) {
    std::string out = std::string("out_") + name;
    dir.makeDir(out);
    RunResult r = run({"-extract", std::string(name) + ".zip", out + "/"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_THAT(r.err, HasSubstr("(W4) Warning! file fails CRC check")) << r;
    std::string data = dir.read(out + "/m.txt");
    EXPECT_EQ(data.size(), name == std::string("small") ? 500u : 1000u) << name;
    std::string original;
    for (int i = 0; i < 100; ++i) original += "0123456789";
    EXPECT_EQ(data, original.substr(0, data.size())) << name;
  }
}

TEST_F(ExtractTest, HostileNamesAreNeverWrittenOutsideTheDestination) {
  ASSERT_EQ(python("import zipfile\n"
                   "with zipfile.ZipFile('../h.zip','w') as z:\n"
                   "  for n in ['../evil1.txt','/tmp/qarvo-evil2.txt','c:evil3.txt','a/../../evil4.txt',"
                   "'ok/fine.txt']:\n"
                   "    z.writestr(zipfile.ZipInfo(n), 'x')\n"
                   "  i=zipfile.ZipInfo('x'); i.filename='..\\\\evil5.txt'; z.writestr(i,'x')")
                .exitCode,
            0);
  dir.makeDir("dest");
  RunResult r = run({"-extract", "-directories", "-overwrite", "h.zip", "dest/"});
  EXPECT_THAT(r.err, HasSubstr("(W2) Warning! illegal path or drive specified: ")) << r;
  EXPECT_EQ(dir.read("dest/ok/fine.txt"), "x") << r;
  EXPECT_EQ(dir.list("dest"), (std::vector<std::string>{"ok/", "ok/fine.txt"})) << r;
  EXPECT_FALSE(dir.exists("evil1.txt"));
  EXPECT_FALSE(dir.exists("evil4.txt"));
  EXPECT_FALSE(dir.exists("evil5.txt"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/qarvo-evil2.txt"));
}

}  // namespace
}  // namespace qarvo::test
