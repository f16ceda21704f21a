// Files, attributes, searches, temporary names, copies and the drive table,
// each against a real directory.
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <optional>
#include <set>
#include <vector>

#include "platform/platform.h"
#include "platform_fixture.h"

namespace qarvo {
namespace {

using test::utcTime;

// Each test works in a directory of the fixture's own: `at()` gives a path inside it, `write()`
// and `read()` work on files there. That directory is also the working directory, so a bare
// pattern such as `*.txt` finds the same files.
class Files : public test::PlatformTest {};

// Drops the status, so a failed lookup shows through the value stored: a missing path comes back
// as `kAttrInvalid`.
uint32_t attributesOf(const std::string& path) {
  uint32_t attributes = 0;
  getAttributes(path, &attributes);
  return attributes;
}

TEST_F(Files, AttributesFollowModeNameAndType) {
  write("plain", "x");
  write(".hidden", "x");
  std::filesystem::create_directory(at("dir"));
  std::filesystem::create_directory(at(".hiddendir"));
  EXPECT_EQ(attributesOf(at("plain")), kAttrArchive);
  EXPECT_EQ(attributesOf(at(".hidden")), kAttrHidden | kAttrArchive);
  EXPECT_EQ(attributesOf(at("dir")), kAttrDirectory);
  EXPECT_EQ(attributesOf(at(".hiddendir")), kAttrDirectory | kAttrHidden);
  // The last part of both paths starts with a dot, yet neither may count as hidden the way
  // `.hiddendir` does.
  EXPECT_EQ(attributesOf("."), kAttrDirectory);
  EXPECT_EQ(attributesOf("dir/.."), kAttrDirectory);
  chmod(at("dir").c_str(), 0555);
  EXPECT_EQ(attributesOf(at("dir")), kAttrDirectory | kAttrReadOnly);

  uint32_t attributes = 0;
  // The variable starts at zero, so the next check proves that a failing call still overwrites it
  // with `kAttrInvalid`.
  EXPECT_EQ(getAttributes(at("missing"), &attributes), 1);
  EXPECT_EQ(attributes, kAttrInvalid);
  EXPECT_EQ(setAttributes(at("missing"), kAttrNormal), 1);
}

TEST_F(Files, ReadOnlyIsTheOwnerWriteBit) {
  if (!userXattrsWork()) GTEST_SKIP() << "no user xattrs here";
  std::string file = write("f", "x");
  chmod(file.c_str(), 0664);
  ASSERT_EQ(setAttributes(file, kAttrReadOnly | kAttrArchive), 0);
  // Setting read-only takes away all three write bits, 0664 to 0444. Clearing it further down
  // gives back the owner's alone, so the file ends at 0644 and the group's write bit stays lost.
  EXPECT_EQ(statOf(file).st_mode & 0777, 0444u);
  EXPECT_EQ(attributesOf(file), kAttrReadOnly | kAttrArchive);
  // The second argument asks for writing with 2 and for mere existence with 0. A result of 0 means
  // yes, 1 means no.
  EXPECT_EQ(fileAccessible(file, 2), 1);
  EXPECT_EQ(fileAccessible(file, 0), 0);

  // Clearing the archive bit of a read-only file still works.
  ASSERT_EQ(setAttributes(file, kAttrReadOnly), 0);
  EXPECT_EQ(attributesOf(file), kAttrReadOnly);
  // Writing a user xattr needs write permission, which 0444 denies an ordinary user. Whatever is
  // opened up to store the mark must be closed again, hence this second look at the mode.
  EXPECT_EQ(statOf(file).st_mode & 0777, 0444u);

  ASSERT_EQ(setAttributes(file, kAttrNormal), 0);
  EXPECT_EQ(statOf(file).st_mode & 0777, 0644u);
  EXPECT_EQ(attributesOf(file), kAttrNormal);
  EXPECT_EQ(fileAccessible(file, 2), 0);
  EXPECT_EQ(fileAccessible(at("missing"), 0), 1);
}

// A cleared archive bit is kept as an xattr holding the file's size and modification time at that
// moment. When either no longer matches, the bit reads as set again, so programs that change the
// file need not know about the mark.
TEST_F(Files, ArchiveBitComesBackWhenTheFileChanges) {
  if (!userXattrsWork()) GTEST_SKIP() << "no user xattrs here";
  std::string file = write("f", "data");
  ASSERT_EQ(setAttributes(file, kAttrNormal), 0);
  EXPECT_EQ(attributesOf(file), kAttrNormal);

  // Rewritten with the same size: the modification time tells.
  setTimes(file, utcTime(2001, 1, 1), utcTime(2001, 1, 1));
  EXPECT_EQ(attributesOf(file), kAttrArchive);
  ASSERT_EQ(setAttributes(file, kAttrNormal), 0);
  EXPECT_EQ(attributesOf(file), kAttrNormal);

  // Grown within the same second and nanosecond is still a change of size.
  struct stat before = statOf(file);
  // The temporary stream closes at the end of this statement, so the bytes are on the file before
  // its old times are put back. The size goes from 4 to 8 while the modification time matches the
  // record exactly.
  std::ofstream(file, std::ios::app) << "more";
  timespec same[2] = {before.st_atim, before.st_mtim};
  utimensat(AT_FDCWD, file.c_str(), same, 0);
  EXPECT_EQ(attributesOf(file), kAttrArchive);

  // The record's text is what files cleared by earlier runs carry, so it
  // keeps its form: size, seconds, and nine digits of nanoseconds.
  timespec early[2] = {{978307200, 5000}, {978307200, 5000}};
  // The 5000 nanoseconds must be padded to `000005000`; without the zeros the fraction would read
  // as half a second. The 8 in front is `data` plus `more`.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), early, 0), 0);
  ASSERT_EQ(setAttributes(file, kAttrNormal), 0);
  // `getxattr` adds no terminator, so the buffer is zeroed and its last byte held back to make the
  // string comparison valid.
  char record[64] = {};
  ASSERT_GT(getxattr(file.c_str(), "user.qarvo.archived", record, sizeof record - 1), 0);
  EXPECT_STREQ(record, "8 978307200.000005000");

  // Setting it again removes the record.
  ASSERT_EQ(setAttributes(file, kAttrNormal), 0);
  ASSERT_EQ(setAttributes(file, kAttrArchive), 0);
  EXPECT_EQ(attributesOf(file), kAttrArchive);
  char value[64];
  // A negative result means the xattr is gone: the archive bit is expressed by the absence of a
  // record, not by a value of its own.
  EXPECT_LT(getxattr(file.c_str(), "user.qarvo.archived", value, sizeof value), 0);
}

TEST_F(Files, CreateFileMapsItsModes) {
  std::string file = at("new");
  FileHandle handle = createFile(file, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  ASSERT_NE(handle, kInvalidHandle);
  uint32_t done = 0;
  EXPECT_EQ(writeFile(handle, "hello", 5, &done), 0);
  EXPECT_EQ(done, 5u);
  uint32_t position = 0;
  // Origin 2 counts from the end, so -2 in a five-byte file lands on 3. Truncation then cuts at
  // the current position, which leaves `hel`.
  EXPECT_EQ(seekFile(handle, -2, &position, 2), 0);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(truncateFile(handle), 0);
  EXPECT_EQ(closeFile(handle), 0);
  EXPECT_EQ(read("new"), "hel");

  // Create-always empties an existing file; open-existing does not create.
  handle = createFile(file, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  closeFile(handle);
  EXPECT_EQ(read("new"), "");
  EXPECT_EQ(createFile(at("absent"), Access::Read, Share::Read, Disposition::OpenExisting),
            kInvalidHandle);
  EXPECT_FALSE(std::filesystem::exists(at("absent")));

  // A read-only handle cannot write, and a directory is not a file.
  handle = createFile(file, Access::Read, Share::Read, Disposition::OpenExisting);
  EXPECT_EQ(writeFile(handle, "x", 1, &done), 1);
  closeFile(handle);
  // POSIX lets a directory be opened for reading, so a plain open would succeed here; `createFile`
  // has to turn it down itself.
  EXPECT_EQ(createFile(root_.string(), Access::Read, Share::Read, Disposition::OpenExisting),
            kInvalidHandle);
}

// Create-new makes a file only where nothing stands, not even a link that
// leads nowhere.
TEST_F(Files, CreateNewRefusesAnythingAtThePath) {
  write("old", "kept");
  std::filesystem::create_symlink(at("nowhere"), at("dangling"));
  for (const char* name : {"old", "dangling"}) {
    EXPECT_EQ(createFile(at(name), Access::ReadWrite, Share::Read, Disposition::CreateNew), kInvalidHandle)
        << name;
  }
  EXPECT_EQ(read("old"), "kept");
  // Creating through a dangling link without exclusive mode would make the file it points to.
  // `exists` follows links, but here it is given the target's own path.
  EXPECT_FALSE(std::filesystem::exists(at("nowhere")));
  FileHandle handle = createFile(at("fresh"), Access::ReadWrite, Share::Read, Disposition::CreateNew);
  ASSERT_NE(handle, kInvalidHandle);
  closeFile(handle);
}

// Attributes set through the handle of a file just written: the archived
// mark even on a file made without write permission, and the stored mode
// over what the read-only attribute would give.
TEST_F(Files, AttributesOfAnOpenFile) {
  if (!userXattrsWork()) GTEST_SKIP() << "no user xattrs here";
  struct Case {
    uint32_t createdMode;
    uint32_t attributes;
    // Without a value the permissions follow from the attributes. With one it wins: a file created
    // 0444 and given 0640 ends at 0640.
    std::optional<uint32_t> unixMode;
    uint32_t finalMode;
    uint32_t readBack;
  } cases[] = {
      {0644, kAttrNormal, std::nullopt, 0644, kAttrNormal},
      {0444, kAttrReadOnly, std::nullopt, 0444, kAttrReadOnly},
      {0644, kAttrReadOnly, std::nullopt, 0444, kAttrReadOnly},
      {0444, kAttrNormal, 0640, 0640, kAttrNormal},
      {0644, kAttrArchive, 0600, 0600, kAttrArchive},
  };
  // Fixes the mask so that the expected modes do not depend on the shell that started the tests;
  // 0644 passes through 022 unchanged.
  umask(022);
  for (const Case& c : cases) {
    std::string file = at("f");
    // `CreateNew` refuses an existing file, so the one from the previous round has to go. In the
    // first round there is nothing to remove, which is no error.
    std::filesystem::remove(file);
    FileHandle handle =
        createFile(file, Access::ReadWrite, Share::Read, Disposition::CreateNew, kAttrNormal, c.createdMode);
    ASSERT_NE(handle, kInvalidHandle);
    uint32_t done = 0;
    // Works even for a file created 0444, because permissions are checked when a file is opened,
    // not at each write.
    writeFile(handle, "data", 4, &done);
    // Comes after the write on purpose: the archived mark records size and modification time, so
    // data written later would make it stale and the archive bit would return.
    EXPECT_EQ(setAttributes(handle, file, c.attributes, c.unixMode), 0) << c.createdMode;
    closeFile(handle);
    EXPECT_EQ(statOf(file).st_mode & 0777, c.finalMode) << c.createdMode;
    EXPECT_EQ(attributesOf(file), c.readBack) << c.createdMode;
    chmod(file.c_str(), 0644);
  }
}

TEST_F(Files, FindFirstExactAndWildcard) {
  write("b.txt", "bb");
  write("a.txt", "a");
  write("c.doc", "");
  // Must stay out of the `*.txt` results, both for its upper case and for the character after the
  // extension.
  write("A.TXT2", "");
  std::filesystem::create_directory(at("sub"));

  FileInfo info;
  SearchHandle search = findFirst(at("b.txt"), &info);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(info.name, "b.txt");
  EXPECT_EQ(info.size, 2u);
  EXPECT_EQ(info.attributes, kAttrArchive);
  // An exact name gives a search with a single result, so the next step reports the end with 1.
  EXPECT_EQ(findNext(search, &info), 1);
  findClose(search);
  EXPECT_EQ(findFirst(at("B.TXT"), &info), nullptr);   // the file system's case rules
  EXPECT_EQ(findFirst(at("nowhere/b.txt"), &info), nullptr);

  std::vector<std::string> names;
  search = findFirst("*.txt", &info);
  ASSERT_NE(search, nullptr);
  // `findFirst` has already filled in the first match, so it is collected before `findNext` is
  // asked for another.
  do names.push_back(info.name);
  while (findNext(search, &info) == 0);
  findClose(search);
  // `b.txt` was created first, so the expected list also pins down that matches come in name
  // order.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));

  search = findFirst(at("s?b"), &info);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(info.attributes, kAttrDirectory);
  findClose(search);
  EXPECT_EQ(findFirst(at("*.none"), &info), nullptr);
}

TEST_F(Files, FindFirstUsesTheInstalledMatcherAndFillsTimes) {
  write("one", "");
  write("two", "");
  setTimes(at("two"), utcTime(2003, 4, 5, 6, 7, 8), utcTime(2004, 5, 6, 7, 8, 10));
  // Ignores the pattern and accepts names starting with `t`, so finding `two` but not `one` under
  // `*` shows that this function decides.
  setNameMatcher([](const char*, const char* name) { return name[0] == 't' ? 1 : 0; });
  FileInfo info;
  SearchHandle search = findFirst(at("*"), &info);
  // Put back before the assertion, which leaves the test on failure and would otherwise keep the
  // matcher installed for later tests.
  setNameMatcher(nullptr);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(info.name, "two");
  EXPECT_EQ(info.modified, pack(2004, 5, 6, 7, 8, 10));
  EXPECT_EQ(info.accessed, pack(2003, 4, 5, 6, 7, 8));
  // File times count 100-nanosecond ticks from 1601. The constant is the number of seconds from
  // there to 1970, and ten million ticks make a second.
  EXPECT_EQ(info.fileTimes[2], (utcTime(2004, 5, 6, 7, 8, 10) + 11644473600ull) * 10000000);
  EXPECT_EQ(findNext(search, &info), 1);
  findClose(search);
}

TEST_F(Files, DirectoriesAreMadeAndRemovedOneLevelAtATime) {
  EXPECT_EQ(createDirectory(at("d")), 0);
  EXPECT_TRUE(isDirectory(at("d")));
  EXPECT_EQ(createDirectory(at("d")), 1);
  // The parent `x` does not exist, and it is not created along the way.
  EXPECT_EQ(createDirectory(at("x/y")), 1);
  write("d/f", "");
  EXPECT_EQ(removeDirectory(at("d")), 1);
  EXPECT_EQ(deleteFile(at("d/f")), 0);
  EXPECT_EQ(removeDirectory(at("d")), 0);
  EXPECT_FALSE(isDirectory(at("d")));
  // The directory really exists, so the answer below comes from the star in its name and not from
  // a failed lookup.
  std::filesystem::create_directory(at("w*"));
  EXPECT_FALSE(isDirectory(at("w*")));   // a pattern is never a directory
}

TEST_F(Files, SymbolicLinksAreSeenThemselvesNotThroughTheirTarget) {
  write("f", "");
  std::filesystem::create_directory(at("d"));
  std::filesystem::create_symlink(at("d"), at("to-dir"));
  std::filesystem::create_symlink(at("nowhere"), at("dangling"));
  // A check that followed links would see a directory here and nothing at all for `dangling`.
  EXPECT_TRUE(isSymbolicLink(at("to-dir")));
  EXPECT_TRUE(isSymbolicLink(at("dangling")));
  EXPECT_FALSE(isSymbolicLink(at("d")));
  EXPECT_FALSE(isSymbolicLink(at("f")));
  EXPECT_FALSE(isSymbolicLink(at("missing")));
}

TEST_F(Files, TempNamesAreExclusiveAndFallBack) {
  std::filesystem::create_directory(at("tmp"));
  std::set<std::string> seen;
  // Starts as true so that the checks in the loop prove the call stores false.
  bool fellBack = true;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    ASSERT_EQ(makeTempName(at("tmp"), &name, &fellBack), 0);
    EXPECT_FALSE(fellBack);
    std::string leaf = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(name.substr(0, name.rfind('/')), at("tmp"));
    EXPECT_EQ(leaf.substr(0, 3), "QVZ");
    EXPECT_EQ(leaf.substr(leaf.size() - 4), ".TMP");
    // After `QVZ` the first character that is not an upper-case hex digit must be the dot of
    // `.TMP`. In `QVZ1A2B.TMP`, 11 long, that is index 7, or 11 - 4.
    EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF", 3), leaf.size() - 4) << leaf;
    // The file already exists, empty and private to its owner, when the name is returned. That
    // reserves the name against other programs.
    struct stat st = statOf(name);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(seen.insert(name).second) << name;
  }

  std::string name;
  // An empty directory means the working directory by request, so it does not count as falling
  // back, unlike the missing directory below, which ends up in the same place.
  EXPECT_EQ(makeTempName("", &name, &fellBack), 0);
  EXPECT_FALSE(fellBack);
  EXPECT_EQ(name.substr(0, 5), "./QVZ");
  EXPECT_EQ(makeTempName(at("missing"), &name, &fellBack), 0);
  EXPECT_TRUE(fellBack);
  EXPECT_EQ(name.substr(0, 5), "./QVZ");
  EXPECT_TRUE(std::filesystem::exists(at(name)));

  // Nowhere to go: the working directory itself is gone.
  std::filesystem::create_directory(at("gone"));
  std::filesystem::current_path(at("gone"));
  rmdir(at("gone").c_str());
  EXPECT_EQ(makeTempName(at("missing"), &name, &fellBack), 1);
  // Later relative paths would fail if the process stayed in the removed directory.
  std::filesystem::current_path(root_);
}

TEST_F(Files, CopyOfAnEmptyFileKeepsItsTimes) {
  std::string source = write("source", "");
  setTimes(source, utcTime(2002, 2, 2, 2, 2, 2), utcTime(2003, 3, 3, 3, 3, 4));
  // The last argument says whether the source is deleted after the copy; here it must survive.
  EXPECT_EQ(copyFile(source, at("target"), false), 0);
  struct stat st = statOf(at("target"));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mtim.tv_sec, utcTime(2003, 3, 3, 3, 3, 4));
  EXPECT_EQ(st.st_atim.tv_sec, utcTime(2002, 2, 2, 2, 2, 2));
  EXPECT_TRUE(std::filesystem::exists(source));
}

TEST_F(Files, CopyMovesContentAndDeletesTheSourceOnlyOnSuccess) {
  std::string content;
  // Steps of 7 run through all 256 byte values before repeating, so zero bytes and line ends are
  // in the content and any text handling would show.
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i * 7);
  std::string source = write("source", content);
  EXPECT_EQ(copyFile(source, at("target"), true), 0);
  EXPECT_EQ(read("target"), content);
  EXPECT_FALSE(std::filesystem::exists(source));

  source = write("source", content);
  // Deletion was asked for, but the target's directory is missing, so the source has to stay.
  EXPECT_EQ(copyFile(source, at("no/such/dir/target"), true), 1);
  EXPECT_TRUE(std::filesystem::exists(source));
  EXPECT_EQ(copyFile(at("missing"), at("target2"), true), 1);
  EXPECT_FALSE(std::filesystem::exists(at("target2")));
}

TEST_F(Files, RenameAndDelete) {
  write("a", "1");
  EXPECT_EQ(renameFile(at("a"), at("b")), 0);
  EXPECT_EQ(read("b"), "1");
  EXPECT_EQ(renameFile(at("a"), at("c")), 1);
  EXPECT_EQ(deleteFile(at("b")), 0);
  EXPECT_EQ(deleteFile(at("b")), 1);
}

TEST_F(Files, DriveLettersGoThroughTheTable) {
  std::filesystem::create_directory(at("d"));
  std::filesystem::create_directory(at("floppy"));
  // Entries are separated by semicolons, each a letter and a directory with an optional
  // `:removable`. One directory ends in a slash and the other does not; both forms must join
  // correctly with what follows the colon.
  setenv("QARVO_DRIVES", ("D=" + at("d") + "/;A=" + at("floppy") + ":removable").c_str(), 1);

  FileHandle handle = createFile("D:new.txt", Access::ReadWrite, Share::Read,
                                 Disposition::CreateAlways);
  ASSERT_NE(handle, kInvalidHandle);
  closeFile(handle);
  EXPECT_TRUE(std::filesystem::exists(at("d/new.txt")));
  EXPECT_TRUE(isDirectory("d:/"));
  EXPECT_EQ(createDirectory("D:/sub"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(at("d/sub")));
  FileInfo info;
  SearchHandle search = findFirst("D:*.txt", &info);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(info.name, "new.txt");
  findClose(search);
  std::string temp;
  bool fellBack = true;
  ASSERT_EQ(makeTempName("D:", &temp, &fellBack), 0);
  EXPECT_FALSE(fellBack);
  EXPECT_EQ(temp.substr(0, 5), "D:QVZ");
  // The returned name keeps its drive letter, so `D:` is cut off to find the real file under the
  // mapped directory.
  EXPECT_TRUE(std::filesystem::exists(at("d/" + temp.substr(2))));

  // An unmapped letter is a path that can be neither found nor made.
  EXPECT_EQ(createFile("Q:x", Access::ReadWrite, Share::Read, Disposition::CreateAlways),
            kInvalidHandle);
  EXPECT_EQ(createDirectory("Q:dir"), 1);
  EXPECT_EQ(findFirst("Q:*", &info), nullptr);
  EXPECT_EQ(attributesOf("Q:"), kAttrInvalid);

  std::string full;
  // The result is the index where the file name starts: 3 in `A:/x.zip`. `dir` does not exist on
  // the drive, so `dir/..` is cancelled as text.
  EXPECT_EQ(fullPathName(&full, "A:dir/../x.zip"), 3u);
  EXPECT_EQ(full, "A:/x.zip");
  EXPECT_EQ(driveType(full), 2);
  // A plain path below a removable drive's directory counts as removable too (2), even if nothing
  // exists there. Unmapped letters and other paths give 3.
  EXPECT_EQ(driveType(at("floppy/deeper/file")), 2);
  EXPECT_EQ(driveType("D:file"), 3);
  EXPECT_EQ(driveType("Q:"), 3);
  EXPECT_EQ(driveType(at("d")), 3);
}

TEST_F(Files, FullPathNames) {
  std::string full;
  size_t name = fullPathName(&full, "sub/./x/../file.zip");
  EXPECT_EQ(full, at("sub/file.zip"));
  EXPECT_EQ(full.substr(name), "file.zip");
  fullPathName(&full, "/a//b/");
  EXPECT_EQ(full, "/a/b/");
  // `..` at the root stays at the root. Index 1 is the end of `/`, which means the file name is
  // empty.
  EXPECT_EQ(fullPathName(&full, "/../.."), 1u);
  EXPECT_EQ(full, "/");
}

TEST_F(Files, VolumeLabelsLiveInTheDrivesRoot) {
  std::filesystem::create_directory(at("floppy"));
  setenv("QARVO_DRIVES", ("A=" + at("floppy") + ":removable").c_str(), 1);
  // Holds text beforehand to show that a drive without a label file succeeds and clears the
  // string.
  std::string label = "stale";
  EXPECT_EQ(getVolumeLabel("A:archive.zip", &label), 0);
  EXPECT_EQ(label, "");

  std::string wanted = "QVBACK#.002";
  EXPECT_EQ(setVolumeLabel("A:archive.zip", wanted), 0);
  // The string is changed in place, so the caller sees the label as stored, with a space where the
  // dot was.
  EXPECT_EQ(wanted, "QVBACK# 002");
  EXPECT_EQ(read("floppy/.windows-label"), "QVBACK# 002\n");
  EXPECT_EQ(getVolumeLabel("A:", &label), 0);
  EXPECT_EQ(label, "QVBACK# 002");

  // The first line alone is the label, and the carriage return before its line feed is dropped.
  write("floppy/.windows-label", "DISK ONE\r\nsecond line\n");
  EXPECT_EQ(getVolumeLabel("a:x", &label), 0);
  EXPECT_EQ(label, "DISK ONE");

  EXPECT_EQ(getVolumeLabel("Q:", &label), 1);
  std::string other = "X.Y";
  EXPECT_EQ(setVolumeLabel("Q:", other), 1);
}

}  // namespace
}  // namespace qarvo
