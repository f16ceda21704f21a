// Platform services: every contact with the operating system's files,
// directories, times, volumes and console goes through this interface. The
// Linux implementation lives in platform/posix, the Windows one in
// platform/win32; the build compiles one of them (CMakeLists.txt). No other
// folder of src/ calls the operating system or asks which one it runs on:
// the few rules that differ between systems are answered here.
//
// Result convention: a service that does something returns 0 on success and
// 1 on failure; byte counts and other results come back through
// out-parameters, and callers test the counts. A question (isDirectory,
// isTerminal, ...) returns a bool; a service that opens something returns a
// handle, or kInvalidHandle (a null search) on failure; a service that looks
// something up (driveType, readKey) returns what it found.
//
// Paths are the program's own: `/` separators, UTF-8 names. On Linux a
// leading drive letter "X:" is mapped through the drive table
// ($QARVO_DRIVES, "A=/mnt/fd:removable;D=/srv/data"); an unmapped drive
// letter is a path that does not exist. On Windows drive letters are the
// system's own, and names become UTF-16 only at the system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo {

// MS-DOS date in the high 16 bits, time in the low 16 bits, local time.
// Compares chronologically as an unsigned number; 0 means "no time known".
using DosDateTime = uint32_t;

// 100-nanosecond intervals since 1 January 1601 UTC.
using FileTime = uint64_t;

using FileHandle = intptr_t;
constexpr FileHandle kInvalidHandle = -1;

// File attribute bits.
enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
  kAttrCompressed = 0x800,
  kAttrInvalid = 0xFFFFFFFFu,
};

struct FileInfo {
  uint32_t attributes = 0;
  DosDateTime created = 0;
  DosDateTime accessed = 0;
  DosDateTime modified = 0;
  uint32_t size = 0;            // low 32 bits
  uint32_t sizeHigh = 0;        // bits 32 to 63
  std::string name;             // the entry's name, no directory part
  std::string shortName;        // 8.3 alternate name; empty on Linux
  FileTime fileTimes[3] = {};   // creation, last access, last modification (UTC)
  // Identity of the file, so that a directory reached twice (through a
  // symbolic link) can be told apart; 0 where the file system has none.
  uint64_t device = 0;
  uint64_t inode = 0;
  // The file's type and permission bits as a Unix system keeps them
  // (st_mode), and its owner and group; 0 where the system has none.
  uint32_t unixMode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  // A plain file, whose bytes can be read again: not a directory, named
  // pipe, socket or device.
  bool plainFile = false;
};

// The permission bits a new file asks for when nothing says otherwise; the
// system takes the user's umask off them.
constexpr uint32_t kDefaultPermissions = 0666;

// ---- Files -------------------------------------------------------------

enum class Access { Read, ReadWrite };
enum class Share { Read, ReadWrite };
// CreateNew makes the file only when nothing stands at the path, not even
// a symbolic link, so one call both creates it and proves it new.
enum class Disposition { OpenExisting, CreateAlways, CreateNew };

// permissions: the Unix permission bits a file made here starts with (less
// the umask), so that a private file is never readable by others while it
// is written; a file that exists keeps its own. Ignored where files have
// no such bits.
FileHandle createFile(const std::string& path, Access access, Share share,
                      Disposition disposition, uint32_t attributes = kAttrNormal,
                      uint32_t permissions = kDefaultPermissions);
// Both test the interrupt flag first: when set it is cleared and the
// interrupt reporter runs (error 255).
int readFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* got);
int writeFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done);
int closeFile(FileHandle handle);
int truncateFile(FileHandle handle);
// For the threads that read and compress files while the main thread
// writes: an existing file opened for reading without a look at what it is
// (its directory search told the caller), and reads and writes that leave
// the interrupt flag to the main thread: set, they fail at once rather than
// run the interrupt reporter, which ends the run and belongs to the main
// thread (answerInterrupt).
FileHandle openFileToRead(const std::string& path);
int readAhead(FileHandle handle, void* buffer, uint32_t count, uint32_t* got);
int writeAhead(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done);
// A file without a name in directory (empty: "."), for data held aside for
// a moment: it goes away when closed, also when the process ends any other
// way. kInvalidHandle when none can be made.
FileHandle createScratchFile(const std::string& directory);
// origin: 0 start, 1 current, 2 end. newPosition may be null.
int seekFile(FileHandle handle, int64_t distance, uint32_t* newPosition, int origin);
// Waits until everything written to the file is on the disk. 0/1.
int syncFile(FileHandle handle);
int deleteFile(const std::string& path);
// A file at newPath is replaced in one step: at every moment the name holds
// either the old file or the new one.
int renameFile(const std::string& oldPath, const std::string& newPath);
// The copy is on the disk when the service returns.
int copyFile(const std::string& source, const std::string& target, bool deleteSource);
// Stores kAttrInvalid when the path does not exist (and returns 1).
int getAttributes(const std::string& path, uint32_t* attributes);
// Read-only maps to the owner's write bit; a clear archive bit is recorded
// persistently; hidden and system cannot be represented and are ignored.
int setAttributes(const std::string& path, uint32_t attributes);
// The same for a file still open for writing, through its handle where the
// system allows (path names it otherwise), followed by setPermissions with
// unixMode when given. The clear archive bit records the file as it is now,
// so its times and contents must be final.
int setAttributes(FileHandle handle, const std::string& path, uint32_t attributes,
                  std::optional<uint32_t> unixMode);
bool isDirectory(const std::string& path);
// Gives path the permission bits of unixMode (a Unix st_mode) exactly, the
// umask aside; setuid, setgid and sticky are never set. Nothing where files
// have no such bits. 0/1.
int setPermissions(const std::string& path, uint32_t unixMode);
// The permission bits of unixMode that the user's umask lets a new file
// have (0 where files have no such bits).
uint32_t umaskedPermissions(uint32_t unixMode);
// True for a file whose bytes can be read again (through links): not a
// named pipe, socket or device, whose data is gone once it has been read.
bool isPlainFile(const std::string& path);
// Gives path the permissions of modelPath, or the ones a newly created file
// would get when modelPath does not exist (a temporary file is made private;
// the archive it becomes must not be). 0/1.
int adoptFileMode(const std::string& path, const std::string& modelPath);
// Adds the execute bits that the user's umask allows to a file, so that a
// program written here can be run by name. Nothing where files have no
// such bits. 0/1.
int makeExecutable(const std::string& path);
// True when the path itself (not what it points to) is a symbolic link.
bool isSymbolicLink(const std::string& path);
// The path a file is finally reached by: while path is a symbolic link, the
// path it points to (a relative one read from the link's folder); path
// itself when it is no link. A link to a name that does not exist yet
// still leads there.
std::string linkTarget(const std::string& path);
// 0 when the path exists (and, when mode has bit 2, is writable).
int fileAccessible(const std::string& path, int mode);
// What a directory search reports for the file open as handle, asked of the
// handle itself: path is the name it was opened by, whose last component
// becomes the entry's name. 0/1.
int fileInfoOf(FileHandle handle, const std::string& path, FileInfo* info);

// ---- Directory searches ------------------------------------------------

struct Search;
using SearchHandle = Search*;

// A pattern without `*` or `?` is an exact lookup; with them the directory is
// listed and the names the installed name matcher accepts are kept.
SearchHandle findFirst(const std::string& pattern, FileInfo* info);
int findNext(SearchHandle handle, FileInfo* info);   // 1 at the end
int findClose(SearchHandle handle);
int createDirectory(const std::string& path);
int removeDirectory(const std::string& path);

// The wild-card rule used by directory searches (the selection code installs
// the program's own matcher at start-up; a plain `*`/`?` matcher stands until
// then). Returns non-zero for a match.
using NameMatcher = int (*)(const char* pattern, const char* name);
void setNameMatcher(NameMatcher matcher);
int matchSearchName(const char* pattern, const char* name);   // by the rule installed

// ---- Times -------------------------------------------------------------

DosDateTime dosFromFileTime(FileTime fileTime);   // 0 before 1980 or on failure
int dosToFileTime(uint16_t date, uint16_t time, FileTime* fileTime);
int getFileTimes(FileHandle handle, DosDateTime* created, DosDateTime* accessed,
                 DosDateTime* modified);
// With fileTimes (three values: creation, access, modification) only the
// times selected by storedTimes (1 access, 2 modification, 4 creation) are
// set; otherwise the given (non-null) DOS times are set. A creation time
// cannot be set on Linux and is skipped.
int setFileTimes(FileHandle handle, const std::string& path, const DosDateTime* created,
                 const DosDateTime* accessed, const DosDateTime* modified,
                 const FileTime* fileTimes, int storedTimes);
DosDateTime currentDosDateTime();
FileTime currentFileTime();
uint32_t tickCount();   // milliseconds, monotonic

// ---- Names and paths ---------------------------------------------------

// Creates an empty file "QVZ<hex>.TMP" exclusively in directory (empty:
// "."), writing its path into out. When directory fails the file is made in
// "." instead and *inCurrentDirectory is set (the caller gives warning 21).
int makeTempName(const std::string& directory, std::string* out, bool* inCurrentDirectory);
// The longest path, in bytes, that the system takes (on Linux PATH_MAX less
// its terminating zero). Member names, output paths and names typed by the
// user are cut there.
size_t pathLimit();
// The form in which two names that stand for the same file or member are
// equal. On Linux that is the name itself: names are bytes, and letter case
// tells files apart.
std::string nameKey(std::string_view name);
// Absolute form of path; returns the position of its file-name part.
size_t fullPathName(std::string* out, const std::string& path);
void shortPathName(std::string* out, const std::string& path);

// Stored names. A name whose characters all exist in code page 437 is stored
// in code page 437; any other name is stored as UTF-8 and *utf8Flag is set
// (general-purpose bit 11).
std::string nameToArchive(std::string_view name, bool* utf8Flag);
// hostByte: the "version made by" high byte. With the UTF-8 flag the name is
// taken as stored; names from hosts 0, 6, 11 and 14 are converted from code
// page 437; other hosts' names are taken as stored.
std::string nameFromArchive(std::string_view stored, bool utf8Flag, int hostByte);

// ---- Small path and text utilities (portable) ---------------------------

void toForwardSlashes(std::string& name);
std::string copyName(std::string_view in);   // at most pathLimit() bytes, `\` -> `/`
// Directory part of path (through its last `/`, else its last `:`) + name.
std::string siblingPath(std::string_view path, std::string_view name, size_t* namePosition = nullptr);
std::string replaceExtension(std::string_view path, std::string_view extension);
int compareNoCase(std::string_view a, std::string_view b, size_t n);
void upperCase(std::string& text);
char upperCase(char c);
// mode 1: first `:`; otherwise the last. npos when there is none.
size_t driveColon(std::string_view text, int mode);
inline uint32_t filterAttributes(uint32_t attributes) { return attributes & 0x97u; }

// ---- Volumes -----------------------------------------------------------

int getVolumeLabel(const std::string& path, std::string* label);
// The first `.` in label becomes a blank (in the caller's text too).
int setVolumeLabel(const std::string& path, std::string& label);
// 2 removable, 4 remote, 5 CD-ROM, 6 RAM disk, 3 otherwise (Linux answers
// only 2, 3 and 4).
int driveType(const std::string& path);

// ---- Console -----------------------------------------------------------

enum class StdStream { Input = 0, Output = 1, Error = 2 };
FileHandle standardHandle(StdStream which);
bool isTerminal(FileHandle handle);
// columns and lines-2 (at least 5) of a terminal; 80 and 23 and result 1 when
// the handle is not one.
int consoleSize(FileHandle handle, int* columns, int* lines);
// SIGINT, SIGTERM, SIGHUP (the terminal went away) and SIGPIPE (the reader
// of the output went away) only set the interrupt flag, so every one of
// them ends the run through the ordinary error path.
void installInterruptHandler();
bool interruptPending();
// Called first on every worker thread: the interrupting signals are left to
// the main thread, whose blocked read or wait they must end.
void leaveSignalsToMainThread();
// Runs the interrupt reporter when the flag is set, as a read or write of
// the main thread would.
void answerInterrupt();
void clearInterrupt();
void raiseInterrupt();   // as the signal handler does; for tests
// Called (after the flag is cleared) when a read or write finds the flag set.
// It ends the run; one that returns (the run is ending already) lets the
// read or write go on.
using InterruptReporter = void (*)();
void setInterruptReporter(InterruptReporter reporter);
// Discards pending key presses on a terminal; nothing otherwise (scripted
// answers must survive).
void flushConsoleInput();
// One key without echo: raw mode on a terminal (control-c arrives as 3),
// otherwise one byte of standard input, with "\n" read as Enter (13).
// Returns -1 at the end of input.
int readKey();
// Restores the terminal if raw mode is on (also run at exit).
void restoreConsole();

// ---- Process and environment ------------------------------------------

// Writes go nowhere (and report success) while *flag is non-zero; the job
// options install a pointer to their preview field.
void setPreviewFlag(const int* flag);
bool previewActive();
std::string getEnvironment(const char* name);
// The path of the running program's file: the one the system started, so
// that a program run through the search path still finds what lies beside
// it, or invokedAs when the system cannot say.
std::string programPath(const char* invokedAs);
int randomBytes(void* buffer, size_t count);   // the system's random source
[[noreturn]] void exitProcess(int code);
// In-process harnesses (fuzz targets) end a run without ending the process:
// the hook is called instead of exiting and must not return (it jumps back
// to the harness). Null restores the ordinary exit.
using ExitHook = void (*)(int code);
void setExitHook(ExitHook hook);

// The user's date order (2 m-d-y, 3 d-m-y, 4 y-m-d), date separator and
// clock from LC_TIME; 0/1.
int readLocaleDate(int* dateOrder, char* separator, int* clock24);

// ---- Conventions of the system --------------------------------------------

// Whether `/` begins an absolute path, so that a command-line argument
// beginning with it may name a file rather than an option.
bool slashBeginsPaths();
// The exit code of internal error code (150 to 155). Linux keeps only the
// low 8 bits of an exit status, so there the code itself is the exit code;
// Windows, whose exit codes are wider, uses the code plus 149.
int internalErrorExitCode(int code);
// Whether the console takes its text as UTF-8 (on Linux the character set
// of the user's locale, LC_CTYPE; on Windows always: the text becomes UTF-16
// at the console).
bool consoleUsesUtf8();
// The line break the program writes to the console: "\n" on Linux, "\r\n"
// on Windows.
extern const std::string_view kConsoleLineBreak;
// The command line as UTF-8 texts, argv[0] first and a null pointer after
// the last. Linux hands them over as they are; Windows reads its own wide
// command line, so that names outside the ANSI code page arrive whole.
char** programArguments(char** argv);

}  // namespace qarvo
