// Conversions through the real binary: encoded and foreign files named as
// the archive are listed without a command and written out with one, byte
// for byte as the peers' own decoders give them; names that point outside
// the destination write nothing there; a failure leaves no half-file; and
// -encode writes a copy that uudecode reads back.
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Three input files are written under in/ for each test. The shell helper, with peers such as
// uudecode and tar, turns them into encoded or packed files, mostly one folder up through ../, and
// in several tests also produces the reference output. The binary then runs on the same input, and
// its exit code, messages and resulting files are compared. Relative paths carry much of this, so
// the cwd given to shell and run decides where both sides read and write.
class ConvertTest : public QarvoTest {
 protected:
  void SetUp() override {
    // 70000 bytes do not fit a 16-bit length, and random bytes cover values that plain text does
    // not.
    dir.write("in/r.bin", randomBytes<std::string>(70000, 7));
    std::string text;
    // The lines are 7 to 10 bytes long and add up to 28890 bytes (70 + 720 + 8100 + 20000), a size
    // the tar offsets further down depend on.
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
    dir.write("in/t.txt", text);
    dir.write("in/sub/x.txt", "inner\n");
  }

  RunResult shell(const std::string& script, const std::filesystem::path& cwd) {
    return runProgram("/bin/sh", {"-c", script}, {.cwd = cwd});
  }
};

TEST_F(ConvertTest, PeerInputsDecodeAsThePeersDecodeThem) {
  REQUIRE_PEER("uuencode");
  REQUIRE_PEER("uudecode");
  REQUIRE_PEER("tar");
  REQUIRE_PEER("gzip");
  // The make script runs in in/ and reference in the peer's own folder, so ../ names the same
  // place for both. An empty options string means that no option is passed.
  struct Case {
    std::string source, make, reference, options;
  } cases[] = {
      {"r.uue", "uuencode r.bin r.bin > ../r.uue", "uudecode -o r.bin ../r.uue", ""},
      // Two members, as gzip writes when files are concatenated.
      {"two.gz", "(gzip -c t.txt; gzip -c r.bin) > ../two.gz", "gzip -dc ../two.gz > t.txt", ""},
      {"a.tar", "ln t.txt hard.txt && tar cf ../a.tar r.bin t.txt sub hard.txt && rm hard.txt",
       "tar xf ../a.tar", "-directories"},
      {"b.tgz", "tar czf ../b.tgz r.bin sub/x.txt", "tar xzf ../b.tgz && gzip -dc ../b.tgz > b.tar",
       "-directories"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(shell(c.make, dir / "in").exitCode, 0);
    dir.makeDir("ours-" + c.source);
    dir.makeDir("peer-" + c.source);
    // The reference script also fixes the names expected: for b.tgz it leaves b.tar beside the
    // unpacked files, so the binary has to leave that intermediate file too. For two.gz the one
    // file t.txt holds both members joined.
    ASSERT_EQ(shell(c.reference, dir / ("peer-" + c.source)).exitCode, 0);

    RunResult listed = run({c.source});
    EXPECT_EQ(listed.exitCode, 0) << listed;
    EXPECT_TRUE(dir.list("ours-" + c.source).empty());

    std::vector<std::string> args = {"-extract"};
    // An empty string would otherwise reach the program as an argument of its own.
    if (!c.options.empty()) args.push_back(c.options);
    args.push_back("../" + c.source);
    RunResult r = run(args, {.cwd = dir / ("ours-" + c.source)});
    EXPECT_EQ(r.exitCode, 0) << r;
    std::vector<std::string> peerFiles = dir.list("peer-" + c.source);
    // Comparing whole listings catches a file too many as well as a missing one; the loop below
    // then compares the contents.
    EXPECT_EQ(dir.list("ours-" + c.source), peerFiles);
    for (const std::string& file : peerFiles) {
      // A name ending in a slash is a folder, which has no bytes to read.
      if (file.back() == '/') continue;
      EXPECT_EQ(dir.read("ours-" + c.source + "/" + file), dir.read("peer-" + c.source + "/" + file)) << file;
    }
  }
}

// macutils writes its own first line; the BinHex token is put in its
// place, as the BinHex programs write it.
TEST_F(ConvertTest, BinHexDataForkDecodesAsHexbinGivesIt) {
  REQUIRE_PEER("binhex");
  REQUIRE_PEER("hexbin");
  // A run of equal bytes longer than 255, and 0x90 bytes, for the
  // run-length layer.
  dir.write("in/m.bin", randomBytes<std::string>(5000, 3) + std::string(600, 'z') + "\x90\x90\x90x");
  // hexbin runs in in/ and leaves the data fork there as m.bin.data, while the binary writes m.bin
  // one level up, so the two results do not collide.
  ASSERT_EQ(shell("binhex -d m.bin | sed '1s/.*/(This file must be converted with BinHex 4.0)/' > ../m.hqx && "
                  "hexbin -d ../m.hqx",
                  dir / "in")
                .exitCode,
            0);
  RunResult r = run({"-extract", "m.hqx"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("m.bin"), dir.read("in/m.bin.data"));

  std::string damaged = dir.read("m.hqx");
  damaged[damaged.find(':') + 3] ^= 1;   // inside the header
  dir.write("bad.hqx", damaged);
  // The first run may have left a file of the same name, so -overwrite=all keeps the overwrite
  // question from deciding how this run ends.
  r = run({"-extract", "bad.hqx", "-overwrite=all"});
  EXPECT_EQ(r.exitCode, 34) << r;
}

// Attachments come out as munpack gives them; a text part without a name
// is numbered, with CR LF line ends.
TEST_F(ConvertTest, MimeAttachmentsDecodeAsMunpackGivesThem) {
  REQUIRE_PEER("mpack");
  REQUIRE_PEER("munpack");
  // The doubled backslashes leave \n for Python to interpret, since sh keeps a backslash before n
  // inside double quotes. The attachment is called x.zip but holds the text of t.txt, so its name
  // and its content disagree.
  ASSERT_EQ(shell("mpack -s files -o ../packed.mime r.bin && "
                  "python3 -c \"from email.message import EmailMessage\n"
                  "m = EmailMessage(); m['Subject'] = 'two parts'\n"
                  "m.set_content('first line\\nsecond line\\n')\n"
                  "m.add_attachment(open('t.txt', 'rb').read(), maintype='application', subtype='octet-stream',"
                  " filename='x.zip')\n"
                  "open('../mail.mime', 'wb').write(bytes(m))\"",
                  dir / "in")
                .exitCode,
            0);
  dir.makeDir("peer");
  ASSERT_EQ(shell("munpack -q ../packed.mime && munpack -q ../mail.mime", dir / "peer").exitCode, 0);
  dir.makeDir("ours");
  for (const char* message : {"../packed.mime", "../mail.mime"}) {
    RunResult r = run({"-extract", message}, {.cwd = dir / "ours"});
    EXPECT_EQ(r.exitCode, 0) << r;
  }
  EXPECT_EQ(dir.read("ours/r.bin"), dir.read("peer/r.bin"));
  EXPECT_EQ(dir.read("ours/x.zip"), dir.read("peer/x.zip"));
  EXPECT_EQ(dir.read("ours/001.TXT"), "first line\r\nsecond line\r\n");
}

TEST_F(ConvertTest, MimeMessagesOfEveryShape) {
  // The blank line ends the message header. The preamble before the first boundary belongs to no
  // part and must not turn up in an output file.
  const std::string top = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"zz\"\n\npreamble\n";
  struct Case {
    std::string message;
    int exitCode;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      // A plain message is kept whole.
      {"MIME-Version: 1.0\nSubject: hi\n\nbody\n", 0, {{"001.TXT", "MIME-Version: 1.0\r\nSubject: hi\r\n\r\nbody\r\n"}}},
      // A soft line break joins two lines; the line break before a
      // boundary is the boundary's; a part without a header of its own
      // after a base64 part is not base64.
      {top + "--zz\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nab=3D=\ncd\nef\n"
           "--zz\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\naGVsbG8=\n"
           "--zz\n\nplain\n--zz--\n",
       0,
       {{"001.TXT", "ab=cd\r\nef"}, {"002", "hello"}, {"003.TXT", "plain"}}},
      {"MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n--b\n\nx\n--b--\n", 40, {}},
      {top + "--zz\nContent-Type: message/rfc822\n\nx\n--zz--\n", 41, {}},
      {"MIME-Version: 1.0\nContent-Type: multipart/mixed\n\nx\n", 38, {}},
      {top + "--zz\nContent-Type: text/plain; name=\"../evil.txt\"\n\nx\n--zz--\n", 45, {}},
  };
  // The digit is raised before each use, so the six cases run in m1 to m6. One digit is enough for
  // nine cases; a tenth would give "m:".
  char folder[] = "m0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ++folder[1];
    // The message sits one level down, in in/, so that a name such as ../evil.txt would land in
    // the case's own folder, where the listing below would show it.
    dir.write(std::filesystem::path(folder) / "in/msg.mim", c.message);
    RunResult r = run({"-extract", "msg.mim"}, {.cwd = dir / folder / "in"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    // The message itself is always expected. For the failing cases the list stays at these two
    // entries, which is how a leftover partial file would be noticed.
    std::vector<std::string> expected = {"in/", "in/msg.mim"};
    for (const auto& [name, bytes] : c.files) {
      expected.push_back("in/" + name);
      EXPECT_EQ(dir.read(std::filesystem::path(folder) / "in" / name), bytes) << name;
    }
    // The lists are compared by position, and 001.TXT, though added after msg.mim, sorts before
    // it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.list(folder), expected);
  }
}

// XX from uuenview, and the mode of the begin line, as far as the umask
// allows (666 must not make a file that others can write).
TEST_F(ConvertTest, XxEncodedFileDecodesWithItsMode) {
  REQUIRE_PEER("uuenview");
  // umask can be read only by setting it, so the old value is taken here and put back at once by
  // the next call.
  mode_t mask = ::umask(022);
  ::umask(mask);
  ASSERT_EQ(shell("chmod 750 r.bin && uuenview -x r.bin > ../r.xxe && "
                  "uuenview -x t.txt | sed 's/^begin 644/begin 666/' > ../t.xxe",
                  dir / "in")
                .exitCode,
            0);
  RunResult r = run({"-extract", "r.xxe", "-overwrite=all"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("r.bin"), dir.read("in/r.bin"));
  // With a umask of 022, 0750 stays 0750, while the 0666 of the second file becomes 0644.
  EXPECT_EQ(std::filesystem::status(dir / "r.bin").permissions(), std::filesystem::perms(0750 & ~mask));
  r = run({"-extract", "t.xxe", "-overwrite=all"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("t.txt"), dir.read("in/t.txt"));
  EXPECT_EQ(std::filesystem::status(dir / "t.txt").permissions(), std::filesystem::perms(0666 & ~mask));
}

TEST_F(ConvertTest, DecodedZipGoesOnToTheCommand) {
  REQUIRE_PEER("uuencode");
  // The archive name is given without an extension; the next step relies on finding it as
  // in/pack.zip.
  ASSERT_EQ(run({"-add", "in/pack", "in/t.txt"}).exitCode, 0);
  ASSERT_EQ(shell("uuencode pack.zip pack.zip > ../pack.uue", dir / "in").exitCode, 0);
  dir.makeDir("out");
  RunResult r = run({"-extract", "../pack.uue"}, {.cwd = dir / "out"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(dir.read("out/t.txt"), dir.read("in/t.txt"));
  // The decoded archive stays on disk beside the member taken from it.
  EXPECT_TRUE(dir.exists("out/pack.zip"));
}

TEST_F(ConvertTest, HostileNamesWriteNothingOutside) {
  REQUIRE_PEER("uuencode");
  // Two levels are needed so that a name climbing one or two of them still ends inside the test
  // folder, where it can be looked for.
  dir.makeDir("x/y");
  std::string hostile[] = {"../up.txt", "/tmp/qarvo-abs.txt", "c:drive.txt", "..\\back.txt"};
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    ASSERT_EQ(shell("printf 'begin 644 %s\\n#86)C\\n`\\nend\\n' '" + name + "' > ../../h.uue", dir / "x/y").exitCode, 0);
    RunResult r = run({"-extract", "-directories", "../../h.uue"}, {.cwd = dir / "x/y"});
    EXPECT_NE(r.exitCode, 0) << r;
    EXPECT_THAT(r.err, HasSubstr("illegal path or drive specified")) << r;
  }
  // Links in a tar file that point outside are never made, and the names
  // that climb or are absolute are refused.
  ASSERT_EQ(shell("python3 -c \"import tarfile, io\n"
                  "t = tarfile.open('../h.tar', 'w')\n"
                  "def add(name, kind=tarfile.REGTYPE, link='', data=b'x'):\n"
                  "  i = tarfile.TarInfo(name); i.type = kind; i.linkname = link\n"
                  "  i.size = len(data) if kind == tarfile.REGTYPE else 0\n"
                  "  t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n"
                  "add('../up.txt'); add('/tmp/qarvo-abs.txt'); add('ok.txt', data=b'fine')\n"
                  "add('sym', tarfile.SYMTYPE, '/etc/passwd'); add('hard', tarfile.LNKTYPE, '../../up.txt')\n"
                  "add('copy', tarfile.LNKTYPE, 'ok.txt')\n"
                  "t.close()\"",
                  dir / "x/y")
                .exitCode,
            0);
  RunResult r = run({"-extract", "-directories", "../h.tar"}, {.cwd = dir / "x/y"});
  // Refused members do not stop the run: the good ones are still written, and the exit code is 1.
  EXPECT_EQ(r.exitCode, 1) << r;
  // This exact list of the parent folder shows that neither sym nor hard was made and that
  // ../up.txt did not arrive in x/. The link copy is allowed, as its target ok.txt lies inside the
  // destination.
  EXPECT_THAT(dir.list("x"), ElementsAre("h.tar", "y/", "y/copy", "y/ok.txt"));
  EXPECT_EQ(dir.read("x/y/copy"), "fine");
  EXPECT_FALSE(std::filesystem::exists("/tmp/qarvo-abs.txt"));
  // Seen from x/y, the link target ../../up.txt is this path.
  EXPECT_FALSE(dir.exists("up.txt"));
}

TEST_F(ConvertTest, FailuresEndWithTheirNumbersAndLeaveNoHalfFile) {
  REQUIRE_PEER("gzip");
  ASSERT_EQ(shell("gzip -c r.bin > ../bad.gz && gzip -c t.txt > ../ok.gz && tar cf ../ok.tar t.txt sub/x.txt", dir / "in")
                .exitCode,
            0);
  // The changed bytes are returned and the file on disk stays as it was, so one good file can
  // serve for several damaged ones.
  auto patched = [&](const std::string& file, size_t at, char byte) {
    std::string bytes = dir.read(file);
    bytes[at] = byte;
    return bytes;
  };
  std::string okGz = dir.read("ok.gz");
  std::string badGz = dir.read("bad.gz");
  // A gzip trailer is 8 bytes, the CRC-32 and then the length, 4 bytes each. The sixth byte from
  // the end is therefore the third of the CRC.
  badGz[badGz.size() - 6] ^= 1;   // the CRC-32 in the trailer
  dir.write("bad.gz", badGz);
  dir.write("cut.gz", okGz.substr(0, okGz.size() / 2));
  // Byte 2 of a gzip header is the method, where 8 is deflate; 9 makes it one that is not
  // supported.
  dir.write("method.gz", patched("ok.gz", 2, 9));
  // Byte 3 holds the flags. The bit is added with OR so that the others, such as the one for a
  // stored name, keep their values.
  dir.write("locked.gz", patched("ok.gz", 3, static_cast<char>(okGz[3] | 0x20)));
  std::string okTar = dir.read("ok.tar");
  // The second header: a first one that does not sum up is no tar file.
  size_t second = 512 + (dir.read("in/t.txt").size() + 511) / 512 * 512;
  // For the 28890 bytes of t.txt the data fills 57 blocks, so the second header starts at 512 +
  // 29184 = 29696. Its first byte is the s of sub/x.txt; a capital S lowers the sum by 32 while
  // the stored checksum stays the same.
  dir.write("header.tar", patched("ok.tar", second, 'S'));
  // One header and two data blocks remain, far fewer than the 28890 bytes the header promises.
  dir.write("cut.tar", okTar.substr(0, 512 + 1024));
  // A size field of 8 GB, with the checksum made to agree.
  std::string huge = okTar;
  // The field is 12 bytes at offset 124: eleven octal digits and a NUL. Eleven sevens are 8^11 - 1
  // = 8589934591 bytes.
  huge.replace(124, 12, std::string("77777777777") + '\0');
  unsigned sum = 0;
  // A tar checksum adds up the 512 header bytes as unsigned values, with its own eight bytes, 148
  // to 155, counted as spaces.
  for (int i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(huge[i]);
  char checksum[8];
  // The largest possible sum, 512 * 255 = 130560, is 377000 in octal, so six digits and the NUL
  // fit the buffer.
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  huge.replace(148, 7, std::string(checksum) + '\0');
  dir.write("huge.tar", huge);
  dir.write("plain.uue", "not encoded at all\n");
  // The first character of a uuencoded data line gives its byte count as the character code less
  // 32. Here 'a' gives 97 - 32 = 65, more than the two characters after it can carry.
  dir.write("count.uue", "begin 644 c.txt\nabc\n`\nend\n");
  dir.write("nobegin", "Begin 644 n.txt\n#86)C\n`\nend\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"-extract", "bad.gz"}, 57, "Invalid gzip file - invalid gzip file."},
      {{"-extract", "cut.gz"}, 57, "Invalid gzip file - invalid gzip file."},
      {{"-extract", "method.gz"}, 55, "Invalid gzip file - method not supported."},
      {{"-extract", "locked.gz"}, 53, "Invalid gzip file - encrypted files not supported."},
      {{"-extract", "header.tar"}, 52, "Invalid tar file - checksum (CRC) mismatch."},
      {{"-extract", "cut.tar"}, 59, "Invalid tar file - read error."},
      {{"huge.tar"}, 49, "Invalid tar file - file size is incorrect."},
      {{"-decode", "plain.uue"}, 61, "Invalid or unknown file format"},
      {{"-extract", "count.uue"}, 30, "Invalid Character Count"},
      // The probe ignores case, the decoder does not.
      {{"-extract", "nobegin"}, 26, "no 'begin' token found"},
  };
  // Taken after the inputs are written and before the first run, so a file left behind by any of
  // the cases shows in the single comparison at the end.
  std::vector<std::string> before = dir.list();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << r;
  }
  EXPECT_EQ(dir.list(), before);
}

TEST_F(ConvertTest, OverwriteQuestionRenamesOrSkips) {
  REQUIRE_PEER("uuencode");
  ASSERT_EQ(shell("uuencode t.txt t.txt > ../t.uue && tar cf ../two.tar t.txt r.bin", dir / "in").exitCode, 0);
  // This file stands in the way of both runs below, and its content proves that neither replaced
  // it.
  dir.write("t.txt", "kept");
  // R, a name with a wild card (refused), then a good one. The question
  // is a warning, so the run ends with 1.
  RunResult renamed = run({"-extract", "t.uue"}, {.input = "rne?w\nnew.txt\n"});
  // The leading r of the input is the answer itself, with no line end after it; "ne?w" is then the
  // first name offered.
  EXPECT_EQ(renamed.exitCode, 1) << renamed;
  EXPECT_THAT(renamed.out, HasSubstr("Illegal character in filename.")) << renamed;
  EXPECT_EQ(dir.read("new.txt"), dir.read("in/t.txt"));
  EXPECT_EQ(dir.read("t.txt"), "kept");

  // A tar member declined is skipped and left out of the listing.
  RunResult skipped = run({"-extract", "two.tar"}, {.input = "n"});
  EXPECT_EQ(skipped.exitCode, 1) << skipped;
  EXPECT_EQ(dir.read("t.txt"), "kept");
  // One n is enough input, because r.bin does not yet exist here and raises no question.
  EXPECT_EQ(dir.read("r.bin"), dir.read("in/r.bin"));
  EXPECT_THAT(skipped.out, HasSubstr("-rw-    r.bin")) << skipped;
  EXPECT_THAT(skipped.out, Not(HasSubstr("-rw-    t.txt"))) << skipped;
}

TEST_F(ConvertTest, DetectionNeedsContentThatAgrees) {
  REQUIRE_PEER("uuencode");
  // The same encoded bytes are stored under three names, so a different result among them can come
  // only from the name.
  ASSERT_EQ(shell("uuencode t.txt t.txt > ../encoded && cp ../encoded ../encoded.txt && "
                  "cp ../encoded ../encoded.Uue && gzip -c t.txt > ../t.GZIP",
                  dir / "in")
                .exitCode,
            0);
  std::string filler;
  for (int i = 0; i < 50; ++i) filler += "filler\n";
  dir.write("begin-on-51", filler + dir.read("encoded"));
  dir.write("begin-on-52", filler + "one more\n" + dir.read("encoded"));
  dir.write("mime-on-50", filler.substr(7) + "MIME-Version: 1.0\n\nbody\n");
  dir.write("mime-on-51.msg", filler + "MIME-Version: 1.0\n\nbody\n");
  dir.write("t.z", dir.read("t.GZIP"));
  dir.write("t.zz", dir.read("t.GZIP"));
  struct Case {
    std::string name;
    bool recognised;
  } cases[] = {{"encoded", true},     {"encoded.Uue", true},     {"t.GZIP", true},        {"t.z", true},
               {"encoded.txt", false}, {"t.zz", false},          {"begin-on-51", true},   {"begin-on-52", false},
               {"mime-on-50", true},   {"mime-on-51.msg", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run({c.name});
    // Both signs must agree with the table: a file that is not recognised must end with a nonzero
    // code and must not print the contents heading.
    EXPECT_EQ(r.exitCode == 0, c.recognised) << r;
    EXPECT_EQ(r.out.find("Contents of file:") != std::string::npos, c.recognised) << r;
  }
  // A view only lists, whatever the format.
  RunResult viewed = run({"-view", "t.GZIP"});
  EXPECT_EQ(viewed.exitCode, 0) << viewed;
  EXPECT_FALSE(dir.exists("t.txt"));
}

TEST_F(ConvertTest, EncodeWritesWhatUudecodeReadsBack) {
  REQUIRE_PEER("uudecode");
  // A full uuencoded line carries 45 bytes, so 46 gives one full line and a second line with a
  // single byte.
  dir.write("f46", std::string(46, 'a'));
  RunResult r = run({"-encode", "f46"});
  ASSERT_EQ(r.exitCode, 0) << r;
  // The length characters are M for 45 (32 + 45 = 77) and ! for 1. The text is compared whole,
  // which also fixes the mode 766, the CR LF line ends and the backtick used for zero.
  EXPECT_EQ(dir.read("f46.uue"), "begin 766 f46\r\nM86%A86%A86%A86%A86%A86%A86%A86%A86%A86%A86%A86%A86%A86%A86%A\r\n!80``\r\n`\r\nend\r\n");

  // Both pack.zip and pack.uue must exist after this one run, since the archive is the reference
  // for what uudecode gives back.
  ASSERT_EQ(run({"-add", "-encode", "pack", "in/r.bin"}).exitCode, 0);
  ASSERT_EQ(shell("uudecode -o back.zip pack.uue", dir.path()).exitCode, 0);
  EXPECT_EQ(dir.read("back.zip"), dir.read("pack.zip"));
}

}  // namespace
}  // namespace qarvo::test
