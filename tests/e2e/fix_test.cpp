// The fix command and the repair offer, on archives that our binary and
// Info-ZIP zip made from a small tree and that the test then damages the
// ways users meet: the central directory cut off, the file cut inside a
// member, garbage over the central directory, a member's data changed, and
// garbage between two members. The rebuilt archive must hold exactly the
// members whose data is intact, byte for byte for unzip and Python's
// zipfile; Info-ZIP's zip -FF on the same input may recover no other
// member than the one whose data is known bad. The damaged file never
// changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/peers.h"
#include "support/qarvo_test.h"
#include "support/test_bytes.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kDamaged[] = "damaged.zip";
constexpr char kOffer[] = "Errors were found in .ZIP file, attempt to fix";

// Tests an archive with zipfile and compares every file member with the file
// of that name under the source folder. Prints the member names, one a
// line, then OK, or the faults.
constexpr const char* kPythonCheck = R"(
import os, sys, zipfile
archive, source = sys.argv[1], sys.argv[2]
faults = []
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    if bad: faults.append('testzip: ' + bad)
    for info in z.infolist():
        print(info.filename)
        if info.is_dir(): continue
        if z.read(info) != open(os.path.join(source, info.filename), 'rb').read():
            faults.append('bytes of ' + info.filename)
print('\n'.join(faults) or 'OK')
)";

// Where each member's local header lies and how much data it has, by name,
// read from an intact archive's central directory.
struct MemberPlace {
  uint32_t offset = 0;
  uint32_t dataStart = 0;
  uint32_t compressedSize = 0;
};

uint32_t centralOffsetOf(const std::string& archive) {
  size_t end = archive.rfind(std::string("PK\x05\x06", 4));
  return load32(reinterpret_cast<const uint8_t*>(archive.data()) + end + EndRecord::kCentralOffset);
}

std::map<std::string, MemberPlace> placesOf(const std::string& archive) {
  std::map<std::string, MemberPlace> places;
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  for (size_t at = centralOffsetOf(archive); load32(bytes + at) == kCentralHeaderSignature;) {
    ConstCentralRecord central(bytes + at);
    ConstLocalHeader local(bytes + central.localHeaderOffset());
    places[std::string(central.name())] = {central.localHeaderOffset(),
                                           static_cast<uint32_t>(central.localHeaderOffset() + local.size()),
                                           central.compressedSize()};
    at += central.size();
  }
  return places;
}

std::string garbage(size_t size, uint32_t seed) {
  std::string bytes = randomBytes<std::string>(size, seed);
  std::replace(bytes.begin(), bytes.end(), 'P', 'Q');
  return bytes;
}

struct Damage {
  const char* what;
  std::function<std::string(const std::string&)> apply;
  const char* hit;   // the member whose data is cut or wrong (and named in a warning), or ""
};

// The members a damaged archive has lost: the one hit and, when the file
// was cut, every member whose data lay beyond the cut.
std::set<std::string> lostMembers(const std::string& intact, const std::string& damaged, const Damage& damage) {
  std::set<std::string> lost;
  if (*damage.hit) lost.insert(damage.hit);
  for (const auto& [name, place] : placesOf(intact))
    if (damaged.size() < intact.size() && place.dataStart + place.compressedSize > damaged.size()) lost.insert(name);
  return lost;
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      {"central directory cut off", [](const std::string& a) { return a.substr(0, centralOffsetOf(a)); }, ""},
      {"cut inside a member",
       [](const std::string& a) {
         MemberPlace p = placesOf(a).at("random.bin");
         return a.substr(0, p.dataStart + p.compressedSize / 2);
       },
       "random.bin"},
      {"garbage over the central directory",
       [](const std::string& a) {
         uint32_t central = centralOffsetOf(a);
         return a.substr(0, central) + garbage(a.size() - central, 21);
       },
       ""},
      {"a member's data changed",
       [](const std::string& a) {
         MemberPlace p = placesOf(a).at("random.bin");
         std::string damaged = a;
         damaged[p.dataStart + p.compressedSize / 2] ^= 0x55;
         return damaged;
       },
       "random.bin"},
      {"garbage between two members",
       [](const std::string& a) {
         uint32_t at = placesOf(a).at("text.txt").offset;
         return a.substr(0, at) + garbage(1000, 22) + a.substr(at);
       },
       ""},
  };
  return table;
}

class FixTest : public QarvoTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "python3"}) REQUIRE_PEER(tool);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of a text file\n";
    files_ = {{"text.txt", text},
              {"random.bin", randomBytes<std::string>(120000, 7)},
              {"empty.dat", ""},
              {"dir/nested.txt", "inside a folder\n"}};
    for (const auto& [name, bytes] : files_) dir.write("src/" + name, bytes);
    dir.write("check.py", kPythonCheck);
  }

  RunResult shell(const std::string& script, const std::string& input = "") {
    return runProgram("/bin/sh", {"-c", script}, {.cwd = dir.path(), .input = input});
  }

  // The tree archived by our binary or by zip, as the archive's bytes.
  std::string archiveBy(const std::string& maker) {
    if (maker == "ours") {
      RunResult r = run({"-add", "-directories", "../made.zip", "*"}, {.cwd = dir / "src"});
      EXPECT_EQ(r.exitCode, 0) << r;
    } else {
      RunResult r = shell("cd src && zip -q -r ../made.zip .");
      EXPECT_EQ(r.exitCode, 0) << r;
    }
    std::string bytes = dir.read("made.zip");
    std::filesystem::remove(dir / "made.zip");
    return bytes;
  }

  // The member names of an archive as zipfile sees them, after its check
  // against the source files passed.
  std::set<std::string> checkedMembers(const std::string& archive) {
    RunResult r = runProgram("python3", {"check.py", archive, "src"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    std::string line, last;
    while (std::getline(lines, line)) {
      if (!last.empty()) names.insert(last);
      last = line;
    }
    EXPECT_EQ(last, "OK") << r.out;
    return names;
  }

  // unzip extracts every member and each file equals its source.
  void expectUnzipExtracts(const std::string& archive, const std::set<std::string>& names) {
    std::filesystem::remove_all(dir / "unzipped");
    RunResult r = runProgram("unzip", {"-qq", archive, "-d", "unzipped"}, {.cwd = dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r;
    for (const std::string& name : names)
      if (name.back() != '/') { EXPECT_EQ(dir.read("unzipped/" + name), files_.at(name)) << name; }
  }

  std::set<std::string> zipFixedMembers() {
    RunResult r = shell(std::string("zip -FF ") + kDamaged + " --out ff.zip", "y\n");
    EXPECT_EQ(r.exitCode, 0) << r;
    // zipinfo's name list: zip -FF can write extra fields that zipfile
    // refuses.
    RunResult list = runProgram("unzip", {"-Z1", "ff.zip"}, {.cwd = dir.path()});
    EXPECT_EQ(list.exitCode, 0) << list << r;
    std::set<std::string> names;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) names.insert(line);
    std::filesystem::remove(dir / "ff.zip");
    return names;
  }

  bool temporaryFileLeft() {
    for (const std::string& path : dir.list())
      if (path.find("QVZ") != std::string::npos) return true;
    return false;
  }

  std::map<std::string, std::string> files_;
};

TEST_F(FixTest, RebuildsEveryIntactMemberOfArchivesDamagedTheWaysUsersMeet) {
  for (const char* maker : {"ours", "zip"}) {
    std::string intact = archiveBy(maker);
    dir.write("intact.zip", intact);
    std::set<std::string> all = checkedMembers("intact.zip");
    for (const Damage& damage : damages()) {
      SCOPED_TRACE(std::string(maker) + ": " + damage.what);
      std::string damaged = damage.apply(intact);
      dir.write(kDamaged, damaged);
      std::filesystem::remove(dir / "rebuilt.zip");

      RunResult r = run({"-fix", kDamaged}, {.input = "rebuilt\n"});
      std::set<std::string> lost = lostMembers(intact, damaged, damage);
      std::set<std::string> expected;
      std::set_difference(all.begin(), all.end(), lost.begin(), lost.end(), std::inserter(expected, expected.end()));
      bool warned = *damage.hit != '\0';
      EXPECT_EQ(r.exitCode, warned ? 1 : 0) << r;
      if (warned) { EXPECT_THAT(r.err, HasSubstr(damage.hit)) << r; }
      EXPECT_THAT(r.out, HasSubstr("Recovered " + std::to_string(expected.size()) + " files.")) << r;
      EXPECT_EQ(dir.read(kDamaged), damaged) << "the damaged archive changed";
      EXPECT_FALSE(temporaryFileLeft());

      std::set<std::string> recovered = checkedMembers("rebuilt.zip");
      EXPECT_EQ(recovered, expected);
      expectUnzipExtracts("rebuilt.zip", recovered);
      RunResult test = run({"-test", "rebuilt.zip"});
      EXPECT_EQ(test.exitCode, 0) << test;
      // Checked on one thread, the same archive and the same messages.
      std::string rebuilt = dir.read("rebuilt.zip");
      std::filesystem::remove(dir / "rebuilt.zip");
      RunResult alone = run({"-fix", kDamaged}, {.input = "rebuilt\n", .env = {{"QARVO_THREADS", "1"}}});
      EXPECT_EQ(alone.out, r.out);
      EXPECT_EQ(alone.err, r.err);
      EXPECT_EQ(dir.read("rebuilt.zip"), rebuilt);

      std::set<std::string> byZip = zipFixedMembers();
      for (const std::string& name : recovered) EXPECT_TRUE(byZip.count(name)) << name << " only we recovered";
      for (const std::string& name : byZip)
        if (!recovered.count(name)) { EXPECT_EQ(name, damage.hit) << "zip -FF recovered more"; }
    }
  }
}

// zip writing to a pipe streams every file member with a data descriptor
// and zero sizes in its local header (the empty file stored, the others
// deflated); without the central directory those sizes come from the
// descriptors.
TEST_F(FixTest, StreamedMembersGetTheirSizesFromTheirDescriptors) {
  ASSERT_EQ(shell("cd src && zip -q -r - . | cat > ../streamed.zip").exitCode, 0);
  std::string streamed = dir.read("streamed.zip");
  RunResult flags = runProgram(
      "python3",
      {"-c", "import zipfile\nprint(all(i.flag_bits & 8 for i in zipfile.ZipFile('streamed.zip').infolist() if not i.is_dir()))"},
      {.cwd = dir.path()});
  ASSERT_EQ(flags.out, "True\n") << "zip did not stream";
  std::set<std::string> all = checkedMembers("streamed.zip");
  dir.write(kDamaged, streamed.substr(0, centralOffsetOf(streamed)));

  RunResult r = run({"-fix", kDamaged}, {.input = "rebuilt.zip\n"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(checkedMembers("rebuilt.zip"), all);
  expectUnzipExtracts("rebuilt.zip", all);
}

// An archive stored in the archive carries headers of its own; they are
// part of that member's data, not members of the rebuilt archive, unless
// that member's data is bad: then the members found inside it are all that
// is left of it. The same on one thread and on several.
TEST_F(FixTest, HeadersInsideAStoredArchiveAreNotMembers) {
  ASSERT_EQ(run({"-add", "../inner.zip", "*"}, {.cwd = dir / "src"}).exitCode, 0);
  files_["inner.zip"] = dir.read("inner.zip");
  std::filesystem::copy(dir / "inner.zip", dir / "src/inner.zip");
  ASSERT_EQ(shell("cd src && zip -q -0 ../outer.zip inner.zip text.txt").exitCode, 0);
  std::string outer = dir.read("outer.zip");
  std::string cut = outer.substr(0, centralOffsetOf(outer));
  // The stored archive's own random.bin damaged: the outer member fails,
  // and the inner members that are intact are found in its place.
  std::string badInner = cut;
  MemberPlace innerPlace = placesOf(outer).at("inner.zip");
  MemberPlace innerRandom = placesOf(files_["inner.zip"]).at("random.bin");
  badInner[innerPlace.dataStart + innerRandom.dataStart + innerRandom.compressedSize / 2] ^= 0x55;
  std::set<std::string> foundInside{"text.txt"};
  for (const auto& [name, place] : placesOf(files_["inner.zip"]))
    if (name != "random.bin") foundInside.insert(name);
  struct Case {
    const char* what;
    const std::string& damaged;
    std::set<std::string> recovered;
  };
  const Case cases[] = {
      {"intact stored archive", cut, {"inner.zip", "text.txt"}},
      {"stored archive with bad data", badInner, foundInside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write(kDamaged, c.damaged);
    std::map<std::string, RunResult> byThreads;
    std::map<std::string, std::string> rebuilt;
    for (const char* threads : {"1", "2"}) {
      std::filesystem::remove(dir / "rebuilt.zip");
      byThreads[threads] = run({"-fix", kDamaged}, {.input = "rebuilt\n", .env = {{"QARVO_THREADS", threads}}});
      EXPECT_EQ(checkedMembers("rebuilt.zip"), c.recovered) << byThreads[threads];
      rebuilt[threads] = dir.read("rebuilt.zip");
    }
    EXPECT_EQ(byThreads["1"].out, byThreads["2"].out);
    EXPECT_EQ(byThreads["1"].err, byThreads["2"].err);
    EXPECT_EQ(rebuilt["1"], rebuilt["2"]);
  }
}

// The output name: an empty answer, a name without and with an extension,
// an existing file kept or replaced, and names that cannot be the output.
TEST_F(FixTest, OutputNameRules) {
  std::string intact = archiveBy("ours");
  std::string damaged = intact.substr(0, centralOffsetOf(intact));
  dir.write("intact.zip", intact);
  std::set<std::string> all = checkedMembers("intact.zip");
  struct Case {
    const char* what;
    const char* input;
    const char* output;   // the file that must hold the rebuilt archive, or ""
    int exitCode;
  };
  const Case cases[] = {
      {"empty answer", "\n", "qvfixed.zip", 0},
      {"no extension", "rebuilt\n", "rebuilt.zip", 0},
      {"own extension", "rebuilt.arc\n", "rebuilt.arc", 0},
      {"existing file, kept", "keep.zip\nn\n", "", 0},
      {"existing file, replaced", "keep.zip\ny\n", "keep.zip", 0},
      {"the damaged archive itself", "damaged.zip\n", "", 7},
      {"a folder that is not there", "nowhere/rebuilt.zip\n", "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write(kDamaged, damaged);
    dir.write("keep.zip", "old contents");
    for (const char* name : {"qvfixed.zip", "rebuilt.zip", "rebuilt.arc"}) std::filesystem::remove(dir / name);
    RunResult r = run({"-fix", kDamaged}, {.input = c.input});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_EQ(dir.read(kDamaged), damaged);
    if (*c.output) {
      EXPECT_EQ(checkedMembers(c.output), all) << c.output;
    } else {
      EXPECT_EQ(dir.read("keep.zip"), "old contents");
      EXPECT_FALSE(dir.exists("rebuilt.zip"));
    }
    if (c.exitCode == 7) { EXPECT_THAT(r.err, HasSubstr("QARVO: (E7) Can't create: ")) << r; }
    EXPECT_FALSE(temporaryFileLeft());
  }
}

TEST_F(FixTest, NothingFoundWritesNothingAndFails) {
  dir.write(kDamaged, garbage(50000, 5));
  RunResult r = run({"-fix", kDamaged}, {.input = "\n"});
  EXPECT_EQ(r.exitCode, 9) << r;
  EXPECT_THAT(r.out, HasSubstr("Recovered 0 files.")) << r;
  EXPECT_FALSE(dir.exists("qvfixed.zip"));
  EXPECT_FALSE(temporaryFileLeft());
}

// The offer made when a command finds the archive damaged: yes rebuilds it
// and ends the run with 0, no and -nofix report the internal error. An add
// that meets a broken local header while it copies the members is
// interrupted by the repair; its unfinished output goes as well.
TEST_F(FixTest, OfferAfterAnInternalError) {
  std::string intact = archiveBy("zip");
  dir.write("intact.zip", intact);
  std::set<std::string> all = checkedMembers("intact.zip");
  std::string noCentral = intact.substr(0, centralOffsetOf(intact));
  std::string brokenLocal = intact;
  brokenLocal[placesOf(intact).at("text.txt").offset] = 'X';
  dir.write("extra.txt", "added\n");
  struct Case {
    const std::string& bytes;
    std::vector<std::string> args;
    const char* input;
    bool asked;
    int exitCode;
  };
  const Case cases[] = {
      {noCentral, {"-test", kDamaged}, "yrebuilt\n", true, 0},
      {noCentral, {"-extract", kDamaged, "out/"}, "yrebuilt\n", true, 0},
      {brokenLocal, {"-test", kDamaged}, "yrebuilt\n", true, 0},
      {brokenLocal, {"-add", kDamaged, "extra.txt"}, "yrebuilt\n", true, 0},
      {noCentral, {"-test", kDamaged}, "n", true, 152},
      {noCentral, {"-test", "-nofix", kDamaged}, "yrebuilt\n", false, 152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.input);
    dir.write(kDamaged, c.bytes);
    std::filesystem::remove(dir / "rebuilt.zip");
    RunResult r = run(c.args, {.input = c.input});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_EQ(r.out.find(kOffer) != std::string::npos, c.asked) << r;
    EXPECT_EQ(dir.read(kDamaged), c.bytes);
    EXPECT_FALSE(temporaryFileLeft());
    if (c.exitCode == 0) {
      EXPECT_THAT(r.out, HasSubstr("The repaired archive was saved as: rebuilt.zip")) << r;
      EXPECT_EQ(checkedMembers("rebuilt.zip"), all);
    } else {
      EXPECT_THAT(r.err, HasSubstr("QARVO: (Z152) No CE signature found")) << r;
      EXPECT_FALSE(dir.exists("rebuilt.zip"));
    }
  }
}

// No offer for too many members (155) or for one disk of a spanned set.
TEST_F(FixTest, NoOfferForTooManyMembersOrASpannedSet) {
  std::string central = std::string("PK\x01\x02", 4) + std::string(42, '\0');
  std::string end(kEndRecordSize, '\0');
  auto* e = reinterpret_cast<uint8_t*>(end.data());
  store32(e, kEndRecordSignature);
  store16(e + EndRecord::kEntriesOnDisk, 20000);
  store16(e + EndRecord::kTotalEntries, 20000);
  store32(e + EndRecord::kCentralSize, 46);
  std::string spanned = std::string("PK\x07\x08", 4) + garbage(3000, 3);
  struct Case {
    std::string bytes;
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {{central + end, {"-test", "-204", kDamaged}, 155}, {spanned, {"-test", kDamaged}, 152}};
  for (const Case& c : cases) {
    dir.write(kDamaged, c.bytes);
    RunResult r = run(c.args, {.input = "yrebuilt\n"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_THAT(r.out, Not(HasSubstr(kOffer))) << r;
    EXPECT_FALSE(dir.exists("rebuilt.zip"));
  }
}

TEST_F(FixTest, OfferOnATerminal) {
  std::string intact = archiveBy("ours");
  dir.write(kDamaged, intact.substr(0, centralOffsetOf(intact)));
  dir.write("intact.zip", intact);
  std::set<std::string> all = checkedMembers("intact.zip");
  PtySession pty = runOnTerminal({"-test", kDamaged});
  ASSERT_TRUE(pty.waitFor("attempt to fix (<Y>es/<N>o)? "));
  pty.send("y");
  ASSERT_TRUE(pty.waitFor("(qvfixed): "));
  // The name prompt empties the terminal's input after it is shown, so an
  // Enter typed at once can be lost; it is typed again until it is taken.
  for (int i = 0; i < 100 && pty.output().find("(qvfixed): \r\n") == std::string::npos; ++i) {
    pty.send("\r");
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(pty.waitFor("saved as: qvfixed.zip"));
  EXPECT_EQ(pty.wait().exitCode, 0);
  EXPECT_EQ(checkedMembers("qvfixed.zip"), all);
}

}  // namespace
}  // namespace qarvo::test
