// The help texts, worded by this program: the topic table (one text per
// option id, 0 to 80) and the fixed texts of the help interaction. Every
// real screen has one shape: the option word in lower case, what it does,
// AVAILABLE VALUE(S), EXAMPLE USAGE, and whether the configuration command
// can store the setting. Lines stay within 79 columns and a screen within
// 20 lines, so that one screen fits a terminal without a "More" pause.
#include "cli/help_screens.h"

#include <array>

namespace qarvo {
namespace {

// Holds the help texts and finds the screen for an option id. Two lists, placeholders by number
// and screens by option id, are merged at compile time by topicTable into kTopics, where the id is
// the index, so helpTopicText needs just a bounds check and one read. showTopic in help.cpp prints
// the result and falls back to the general screen on null. Namespace texts holds the fixed lines
// around those screens, and this macro stops the build when the size of one differs from the
// number given beside it.
#define QARVO_CHECK_LENGTH(name, length) \
  static_assert(name.size() == (length), #name " must keep its length")

// One screen with the option it belongs to. The screens are raw strings, so line breaks and
// leading blanks in the source are part of what is printed, and a backslash would be printed as it
// stands. A raw string ends at the first closing parenthesis followed directly by a double quote,
// so that pair must not occur inside a screen. A screen may still end in a parenthesis of its own:
// where two stand before the quote, as at the end of the header screen, the first belongs to the
// text.
struct TopicText {
  // topicTable uses this as an index, so the order of the entries does not matter. Two entries
  // with the same id would compile, and the later one would replace the earlier without a message.
  OptionId id;
  // Points to a string literal, which lasts for the whole run and is not to be freed. The text
  // begins with the option word directly after the opening parenthesis and has no line break at
  // its end, because showTopic hands it to printLine.
  const char* text;
};

// Numbers that no option row carries keep a short placeholder (11 and 23
// have none).
struct NumberedText {
  // Used directly as the index into the topic table. The table is built at compile time, so a
  // negative number, which would turn into a huge index, or one not below kHelpTopicCount breaks
  // the build instead of writing outside the table.
  int number;
  // Like a screen, a string literal without a line break at its end. showTopic makes no difference
  // between the two: a placeholder is printed the same way and followed by the same closing line.
  const char* text;
};

// Entries may stand in any order, since the number decides the place. A number that turns up here
// and in kTopicTexts shows the screen from kTopicTexts, because topicTable writes that list
// second. When an option gets a screen of its own, a placeholder left here under its number is
// therefore hidden and does no harm.
constexpr NumberedText kPlaceholders[] = {
    {0, "Default"},
    {2, "Browse command help screen"},
    {3, "Freshen command help screen"},
    {4, "Update command help screen"},
    {5, "Incremental command help screen"},
    {8, "View command help screen"},
    {14, "Header command help screen"},
    {15, "SFX command help screen"},
    {16, "Comment command help screen"},
    {19, "-Increment command help screen"},
    {32, "Deflate 204 help screen disabled"},
    {53, "Newer option help screen"},
    {70, "Swap option help screen"},
    {77, "View, Brief option help screen"},
    {78, "View, Details option help screen"},
};

// The topic of each option row; a row whose option has no screen of its
// own keeps a short placeholder.
constexpr TopicText kTopicTexts[] = {
    {OptionId::Add, R"(add
Adds files to an archive, creating it when it does not exist; a file whose
stored name is in the archive replaces that member. Name the files after
the archive (wild cards allowed; none: *.*). The value chooses which go in.
Files are compressed on every processor; the environment setting
QARVO_THREADS=1 keeps to one (any number: that many threads).

AVAILABLE VALUE(S)
  ALL            every named file (the usual add)
  FRESHEN        only files already in the archive that are newer
  UPDATE         files that are new, or newer than their member
  INCREMENTAL    files changed since the last incremental add; they are
                 then marked as archived
  -INCREMENTAL   files changed since the last incremental add, left unmarked

EXAMPLE USAGE
qarvo25 -add backup *.txt *.doc
qarvo25 -add=update backup -recurse -path=relative docs/*.*

CAN -CONFIGURATION STORE IT? yes, the kind of add a plain -add does)"},
    {OptionId::Extract, R"(extract
Extracts members of an archive into files. Name members after the archive
to extract only those (wild cards allowed). A name ending in / (or an
existing directory) given after the archive receives the files. Stored
folders are recreated only with -directories; for an existing file you
are asked first, unless -overwrite says otherwise.

AVAILABLE VALUE(S)
  ALL            every named member (the usual extract)
  FRESHEN        only members whose file exists and is older
  UPDATE         members whose file is missing or older
                 (FRESHEN and UPDATE overwrite without asking)

EXAMPLE USAGE
qarvo25 -extract backup
qarvo25 -extract backup restored/ *.txt
qarvo25 -extract=update -directories backup

CAN -CONFIGURATION STORE IT? yes, the mode a plain -extract uses)"},
    {OptionId::Delete, R"(delete
Deletes members from an archive. Name the members to delete after the
archive name (wild cards allowed); at least one must be named. With
-after or -before only members of those dates are deleted, and -exclude
keeps the members it matches.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -delete backup *.bak
qarvo25 -delete backup -before=010198 *.*

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Test, R"(test
Tests members of an archive: each is decoded and its CRC checked, and no
file is written. Name members after the archive to test only those. The
value compares members with the files on disk, as for -extract.

AVAILABLE VALUE(S)
  ALL            every named member (the usual test)
  FRESHEN        only members whose file exists and is older
  UPDATE         members whose file is missing or older

EXAMPLE USAGE
qarvo25 -test backup
qarvo25 -test backup *.doc

CAN -CONFIGURATION STORE IT? yes, the mode a plain -test uses)"},
    {OptionId::Help, R"(help
Shows help: the general screen, or with a value the screen of one command
or option. Afterwards you can type more topics; Enter alone or Esc ends
the help. A topic may be shortened while it stays unique, and may be
written with or without its leading -.

AVAILABLE VALUE(S)
  any command or option word, such as add, ext or -sort

EXAMPLE USAGE
qarvo25 -help
qarvo25 -help=sort

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Print, R"(print
Prints members: their contents are added to the end of the print device,
which is the file PRN in the current directory unless the value names
another file or device. Name members after the archive to print only
those.

AVAILABLE VALUE(S)
  a file or device name (PRN when none is given)

EXAMPLE USAGE
qarvo25 -print backup readme.txt
qarvo25 -print=/dev/lp0 backup *.txt

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Console, R"(console
Shows the contents of members on the screen (standard output), one after
another, without writing any file. Name members after the archive to show
only those; -more pauses after each screenful.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -console backup readme.txt
qarvo25 -console -more backup *.txt

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Configuration, R"(configuration
Stores the options given with it as your defaults for later runs, then
lists all stored settings (alone, it stores nothing and only lists).
Settings kept per command (masks, paging, file lists, sort orders,
volume labels) are stored for the commands named with it, such as -add
or -extract, or else you are asked which commands they are for. Options
on a command line always win over stored ones. The settings live in
$XDG_CONFIG_HOME/qarvo/registry (normally ~/.config/qarvo/registry), or
in the file that $QARVO_REGISTRY names.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -configuration
qarvo25 -configuration -level=9 -recurse
qarvo25 -configuration -add -exclude=*.bak

CAN -CONFIGURATION STORE IT? no, it is the command that stores)"},
    {OptionId::Default, R"(default
Resets every stored setting to the program's own default, empties the
stored include and exclude lists, and lists the settings.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -default

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Version, R"(version
Prints the version, 2.50, and ends with an exit code that a script can
test: the major number 2, or the part the value asks for.

AVAILABLE VALUE(S)
  MAJOR          exit code 2 (also without a value)
  MINOR          exit code 5
  STEP           exit code 0

EXAMPLE USAGE
qarvo25 -version
qarvo25 -version=minor

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Fix, R"(fix
Rebuilds a damaged archive into a new one. The whole damaged file is
searched for member headers, and the members found are written, with
their data unchanged, under a new directory to a file whose name you are
asked for (qvfixed.zip by default). The damaged archive is not changed.
The same repair is offered when a command finds an archive damaged,
unless -nofix is given.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -fix broken.zip

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::ListSfxTypes, R"(listsfxtypes
Lists the self-extractor types that -sfx can write: the built-in ones,
and those of a stub data file qvsfxs.dat found in the current directory,
through $QVSFXDATA, or beside the program.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -listsfxtypes

CAN -CONFIGURATION STORE IT? no, it is a command of its own)"},
    {OptionId::Encode, R"(encode
Also writes the archive UU-encoded, as a text file that survives mail
and other text-only channels: after the command, or alone for an existing
archive. The encoded file takes the archive's name with the extension
.uue.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -encode backup
qarvo25 -add -encode backup *.txt

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::Decode, R"(decode
Treats the named file as an encoded or foreign file (UU, XX, BinHex,
MIME, tar or gzip) and converts it. Such files are recognised without
this option too; it also keeps .zip from being added to the name. Alone
it lists what the file holds; with -extract it writes the files, and
when the first of them is a ZIP archive, that is extracted as well.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -decode mail.mim
qarvo25 -extract -decode backup.uue

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::After, R"(after
Takes only files (or members) dated on or after a day: today, or the
date given in your date order (see -locale) as 6 or 8 digits, such as
123198 or 12311998 for 31 December 1998 in month-day-year order.

AVAILABLE VALUE(S)
  a date of 6 or 8 digits (none: today)

EXAMPLE USAGE
qarvo25 -add -after backup *.*
qarvo25 -extract -after=010199 backup

CAN -CONFIGURATION STORE IT? yes, until -configuration --after clears it)"},
    {OptionId::Attributes, R"(attributes
Chooses which files with special attributes are added. Normally hidden
and system files are left out and read-only files are taken. Alone it
takes all files; values add to or take from the usual choice. On Linux a
file is hidden when its name begins with a dot, read-only when its owner
may not write it, and never a system file.

AVAILABLE VALUE(S)
  HIDDEN         take hidden files (also +HIDDEN); -HIDDEN leaves them out
  SYSTEM         take system files (also +SYSTEM); -SYSTEM leaves them out
  READONLY       take read-only files (also +READONLY); -READONLY leaves
                 them out
  ALL            take files with any attribute
  NONE           take no file with any of these attributes

EXAMPLE USAGE
qarvo25 -add -attributes backup *.*
qarvo25 -add -attributes=hidden,-readonly backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Authenticity, R"(authenticity
Seals the archive with your identity: each member gets a fingerprint,
and extracting or testing later tells whether any member was changed
since, and shows who made the archive. The identity comes from
QARVO_IDENTITY ("CODE Name") or the file identity beside the stored
configuration (the code, then the name, on two lines).
The seal detects changes made by anyone who does not seal again; it is
not a cryptographic signature (its sums are 16 and 8 bits wide and its
cipher is the traditional ZIP one).

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -authenticity signed *.doc

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::Before, R"(before
Takes only files (or members) dated before a day: today, or the date
given in your date order (see -locale) as 6 or 8 digits, such as 010199
or 01011999 for 1 January 1999 in month-day-year order.

AVAILABLE VALUE(S)
  a date of 6 or 8 digits (none: today)

EXAMPLE USAGE
qarvo25 -add -before=010199 old *.*
qarvo25 -delete -before=010198 backup *.*

CAN -CONFIGURATION STORE IT? yes, until -configuration --before clears it)"},
    {OptionId::Links, R"(links
On systems with Unix file modes and links this would choose whether a
symbolic link is stored as a link. This program accepts the word and
changes nothing: a link to a file is always stored as the file it points
to, and a linked directory is entered only once.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -links backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Comment, R"(comment
Asks for a comment (up to 59 characters) on members as they are written.
Alone it asks for added files; the value chooses which members. Without
a command it asks for the comments of the named members. Answer with
Enter to keep a comment, or with one space to remove it.

AVAILABLE VALUE(S)
  ADD            members added in this run (also without a value)
  FRESHEN        members replaced by a newer file
  UPDATE         members added or replaced by a newer file
  UNCHANGED      members copied unchanged
  ALL            every member
  NONE           no member

EXAMPLE USAGE
qarvo25 -add -comment backup *.txt
qarvo25 -comment backup readme.txt

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Directories, R"(directories
Short for -recurse with -path: adds files of subdirectories too, storing
their paths, and on extract recreates the stored folders. The value is
a path mode, as for -path.

AVAILABLE VALUE(S)
  CURRENT        paths from the current directory (also without a value)
  RELATIVE       paths from the directory named with the files
  SPECIFY        paths as typed on the command line
  ROOT           full paths from the root (also FULL)
  FULL           the same as ROOT
  NONE           no paths

EXAMPLE USAGE
qarvo25 -add -directories backup *.*
qarvo25 -extract -directories backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::ShortName, R"(shortname
Stores long file names as short 8.3 names. DOS gives the system's short
names (on Linux the names stay as they are); OS2 makes them from the
name: "my file.tar.gz" becomes MY_FILE.GZ, and a name that is already
taken is offered a number.

AVAILABLE VALUE(S)
  DOS            the system's short names (also without a value)
  OS2            names made in the OS/2 way

EXAMPLE USAGE
qarvo25 -add -shortname=os2 backup *.*

CAN -CONFIGURATION STORE IT? yes, the style)"},
    {OptionId::Exclude, R"(exclude
Leaves out files and members that match a name (wild cards allowed); a
name with / is matched against the whole path. Give it again for more
names, or name a list file with @. A directory that matches is not
entered by -recurse. --exclude forgets the stored exclusions.

AVAILABLE VALUE(S)
  a file name or pattern, or @ and a list file

EXAMPLE USAGE
qarvo25 -add -exclude=*.bak -exclude=*.tmp backup *.*
qarvo25 -extract -exclude=@skip.lst backup

CAN -CONFIGURATION STORE IT? yes, for add, extract or both)"},
    {OptionId::NoExtended, R"(noextended
Leaves out the extended attributes: the exact file times that are
otherwise stored with each member and restored on extract. Members then
carry only the usual two-second modification time.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -noextended backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Fast, R"(fast
Compresses at level 2: faster than the normal level 5, a little larger.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -fast backup *.*

CAN -CONFIGURATION STORE IT? yes, as the compression level)"},
    {OptionId::FileType, R"(filetype
On systems with Unix file modes this would choose how file types are
recorded. This program accepts the word and changes nothing.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -filetype backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Header, R"(header
Sets the archive comment, shown whenever the archive is listed. The
value is the comment itself, or @ and a file whose text becomes it;
without a value you are asked for it. Alone with an archive name it only
changes the comment.

AVAILABLE VALUE(S)
  the comment text, or @ and a file name

EXAMPLE USAGE
qarvo25 -header="Sources of 4 May" backup
qarvo25 -add -header=@about.txt backup *.*

CAN -CONFIGURATION STORE IT? yes, that a comment is asked for (not its text))"},
    {OptionId::Id, R"(id
On systems with Unix file modes this would choose whether owner and
group ids are stored. This program accepts the word and changes nothing.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -id backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::DclImplode, "Implode option help screen"},
    {OptionId::Include, R"(include
Names more files or members to work on (wild cards allowed), like names
after the archive; give it again for more, or name a list file with @.
Useful with -configuration, to store names that every run then takes.
--include forgets all stored includes.

AVAILABLE VALUE(S)
  a file name or pattern, or @ and a list file

EXAMPLE USAGE
qarvo25 -add -include=*.c -include=*.h sources
qarvo25 -configuration -add -include=*.doc

CAN -CONFIGURATION STORE IT? yes, for add, extract or both)"},
    {OptionId::Level, R"(level
Sets the compression level: 0 stores files uncompressed, 1 is fastest,
9 compresses most, 5 is the default. A file that does not get smaller is
stored whatever the level.

AVAILABLE VALUE(S)
  0              store only
  1              fastest (the same as -speed)
  2              fast (the same as -fast)
  3 4            faster than the default
  5              the default (the same as -normal)
  6 7 8          smaller than the default
  9              smallest (the same as -maximum)

EXAMPLE USAGE
qarvo25 -add -level=9 backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::ListChar, R"(listchar
Changes the character that marks a list file on the command line (@
normally): an argument that starts with it names a file of names, one a
line. Arguments after the option see the new character.

AVAILABLE VALUE(S)
  one character

EXAMPLE USAGE
qarvo25 -listchar=+ -add backup +names.lst

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Locale, R"(locale
Takes the date order (month-day-year, day-month-year or year-month-day)
and the 12- or 24-hour clock from your locale (LC_TIME). They decide how
dates are shown and how -after and -before dates are read.

AVAILABLE VALUE(S)
  ENVIRONMENT    the locale of the environment (also without a value)

EXAMPLE USAGE
qarvo25 -locale -view backup
qarvo25 -configuration -locale

CAN -CONFIGURATION STORE IT? yes, the date order and clock found)"},
    {OptionId::Mask, R"(mask
Takes attributes off the files as they are stored or restored. Alone it
takes off read-only, hidden and system; the values choose. By default
nothing is taken off when adding, and all three when extracting.

AVAILABLE VALUE(S)
  HIDDEN         take off hidden (also +HIDDEN); -HIDDEN keeps it
  SYSTEM         take off system (also +SYSTEM); -SYSTEM keeps it
  READONLY       take off read-only (also +READONLY); -READONLY keeps it
  ALL            take off all three
  NONE           keep all three

EXAMPLE USAGE
qarvo25 -extract -mask=readonly backup
qarvo25 -add -mask backup *.*

CAN -CONFIGURATION STORE IT? yes, for add, extract or both)"},
    {OptionId::Maximum, R"(maximum
Compresses at level 9: the smallest archive, at some cost in speed.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -maximum backup *.*

CAN -CONFIGURATION STORE IT? yes, as the compression level)"},
    {OptionId::LowerCase, R"(lowercase
On systems with Unix file modes this would turn stored names into lower
case. This program accepts the word and changes nothing.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -extract -lowercase backup

CAN -CONFIGURATION STORE IT? no)"},
    {OptionId::More, R"(more
Pauses the output after each screenful, or after the number of lines
given. Space shows the next screen, Enter one more line, Esc ends the
run.

AVAILABLE VALUE(S)
  a number of lines (none: the height of the screen)

EXAMPLE USAGE
qarvo25 -more backup
qarvo25 -console -more=20 backup readme.txt

CAN -CONFIGURATION STORE IT? yes, for add, extract and test, or view)"},
    {OptionId::Move, R"(move
Moves files into the archive: each file added is deleted once the
archive is complete (never in -preview). With -recurse, directories left
empty are removed too.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -move old *.log

CAN -CONFIGURATION STORE IT? yes, after you confirm it)"},
    {OptionId::NameSfx, R"(namesfx
Names the self-extracting file that -sfx writes, instead of the archive's
name with the extension .exe.

AVAILABLE VALUE(S)
  a file name

EXAMPLE USAGE
qarvo25 -add -sfx -namesfx=setup.exe backup *.*

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::NameType, R"(nametype
On systems with Unix file modes this would choose the form in which
names are stored. This program accepts the word and changes nothing.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -nametype backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::NoFix, R"(nofix
Does not offer to repair an archive found damaged: the run ends with the
error instead. The -fix command still repairs on request.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -test -nofix backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::NoZipExtension, R"(nozipextension
Uses the archive name exactly as typed: .zip is not added to a name that
has no extension of a known kind.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -nozipextension backup.001 *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Normal, R"(normal
Compresses at level 5, the default: a balance of size and speed.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -normal backup *.*

CAN -CONFIGURATION STORE IT? yes, as the compression level)"},
    {OptionId::OptionChar, R"(optionchar
Adds a character that starts options (- and / always do). Arguments after
the option see the new character; any argument that starts with it is
then read as an option. An argument that starts with / is a path instead
when another / follows before any = (/home/me/a.zip, /srv/), or when a
file or folder of exactly that name exists (/srv).

AVAILABLE VALUE(S)
  one character

EXAMPLE USAGE
qarvo25 -optionchar=+ +add backup *.*
qarvo25 /extract /home/me/backup.zip /home/me/out/

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Overwrite, R"(overwrite
Chooses what extract does with a file that already exists. Alone it
overwrites without asking.

AVAILABLE VALUE(S)
  PROMPT         ask for each file (the default)
  ALL            overwrite every file (also without a value)
  NEVER          never overwrite

EXAMPLE USAGE
qarvo25 -extract -overwrite backup
qarvo25 -extract -overwrite=never backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Warning, R"(warning
Pauses after each warning until a key is pressed: Space goes on, C goes
on without pausing again, Esc ends the run.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -extract -warning backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Password, R"(password
Encrypts the files added, or decrypts members, with a password. Without
a value you are asked for it without echo (twice when adding). A
password typed on the command line can be seen by others on the system.

AVAILABLE VALUE(S)
  the password

EXAMPLE USAGE
qarvo25 -add -password backup *.doc
qarvo25 -extract -password=secret backup

CAN -CONFIGURATION STORE IT? yes, that a password is asked (never the text))"},
    {OptionId::Path, R"(path
Chooses the path stored with each file, or whether extract recreates the
stored folders (with -recurse). Alone it stores paths from the current
directory.

AVAILABLE VALUE(S)
  CURRENT        paths from the current directory (also without a value)
  RELATIVE       paths from the directory named with the files
  SPECIFY        paths as typed on the command line
  ROOT           full paths from the root (also FULL)
  FULL           the same as ROOT
  NONE           no paths, names only (the default)

EXAMPLE USAGE
qarvo25 -add -recurse -path=relative backup docs/*.*
qarvo25 -add -path=specify backup src/*.c

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Preview, R"(preview
Runs the command through every step but writes nothing, so you can see
what it would do and how large the archive would be.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -preview backup *.*

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::Recurse, R"(recurse
Also takes files from every subdirectory of the directories named
(subdirectories whose names begin with . are skipped). On extract it
writes members into their stored folders; with -path as well (or with
-directories) missing folders are created.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -recurse backup *.txt
qarvo25 -extract -recurse backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Sfx, R"(sfx
Makes a self-extracting archive (.exe with a command; alone it converts an
existing archive). Default: a 64-bit Windows extractor in qarvo25 (none in
builds made without mingw-w64); LINUX_X86_64 runs as ./name. Both take -l
(list), -o (overwrite), a folder. DOS types say to use any ZIP tool.

AVAILABLE VALUE(S)
  DOSFULL        DOS notice program
  JRDOS          the same
  WIN16          the same, for Windows 3.x
  WIN32_X86_C250 extractor for 64-bit Windows (the default)
  NONE           no extractor
  UNKNOWN        keep the extractor the archive already has
  or a type of qvsfxs.dat, such as LINUX_X86_64 (-listsfxtypes)

EXAMPLE USAGE
qarvo25 -add -sfx backup *.*
qarvo25 -add -sfx=linux_x86_64 backup *.*

CAN -CONFIGURATION STORE IT? yes, the type)"},
    {OptionId::Silent, R"(silent
Shows nothing but errors and warnings: no banner, no progress, no
listing. Questions still wait for their answer.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -silent backup *.*

CAN -CONFIGURATION STORE IT? yes, after you confirm it)"},
    {OptionId::Sort, R"(sort
Sorts the members listed or extracted, or the files of a new archive.
Alone it sorts by name. A - before a value reverses the order; a + is
allowed and changes nothing. Ratio and CRC cannot be used when adding.

AVAILABLE VALUE(S)
  NAME           by name (+NAME; -NAME reversed)
  EXTENSION      by extension, then name (+EXTENSION; -EXTENSION)
  DATE           by date and time (+DATE; -DATE)
  SIZE           by size (+SIZE; -SIZE)
  RATIO          by compression ratio (+RATIO; -RATIO)
  CRC            by CRC value (+CRC; -CRC)
  NATURAL        as stored, unsorted (+NATURAL; -NATURAL backwards)
  NONE           the same as NATURAL (+NONE; -NONE)

EXAMPLE USAGE
qarvo25 -view -sort=-size backup
qarvo25 -add -sort=extension new *.*

CAN -CONFIGURATION STORE IT? yes, for add, extract and test, or view)"},
    {OptionId::Span, R"(span
Spreads a new archive over several removable disks, asking for the next
disk when one is full and labelling each disk in turn. A new archive on
a removable drive spans without being asked to. A spanned archive can be
listed, tested and extracted, but not changed.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -span A:backup *.*

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::Speed, R"(speed
Compresses at level 1: the fastest compression, the largest archive.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -speed backup *.*

CAN -CONFIGURATION STORE IT? yes, as the compression level)"},
    {OptionId::Store, R"(store
Stores files without compressing them (level 0): the quickest way to
bundle files that are already compressed.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -store photos *.jpg

CAN -CONFIGURATION STORE IT? yes, as the compression level)"},
    {OptionId::Temp, R"(temp
Names the directory for the temporary file in which a changed archive is
built before it replaces the old one (normally the current directory).
Useful when the archive's disk is nearly full.

AVAILABLE VALUE(S)
  a directory

EXAMPLE USAGE
qarvo25 -add -temp=/var/tmp backup *.*

CAN -CONFIGURATION STORE IT? no, give it on each command line)"},
    {OptionId::Times, R"(times
Chooses which file times are kept with the extended attributes and set
again on extract: access, modification and creation (Linux cannot set a
creation time). All three are kept unless values take some away.

AVAILABLE VALUE(S)
  ACCESS         the last access time (also +ACCESS); -ACCESS drops it
  MODIFY         the modification time (also +MODIFY); -MODIFY drops it
  CREATE         the creation time (also +CREATE); -CREATE drops it
  ALL            all three
  NONE           none of them

EXAMPLE USAGE
qarvo25 -extract -times=-access backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Translate, R"(translate
On systems with Unix file modes this would choose whether the line ends
of text files are converted. This program accepts the word and changes
nothing: member data is written back exactly as stored.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -extract -translate backup

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Permission, R"(permission
On systems with Unix file modes this would choose whether file modes are
stored and restored. This program accepts the word and changes nothing.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -permission backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Volume, R"(volume
Stores the volume label of a drive with the archive, or restores it on
extract. The value names the drive letter; on Linux a label is the first
line of the file .windows-label at the root of the drive.

AVAILABLE VALUE(S)
  a drive letter (none: the current drive)

EXAMPLE USAGE
qarvo25 -add -volume=a backup A:*.*

CAN -CONFIGURATION STORE IT? yes, for add, extract or both)"},
    {OptionId::View, R"(view
Lists the members of an archive with their sizes, ratios and dates, and
totals at the end. Name members after the archive to list only those.
It is also what a run without a command does.

AVAILABLE VALUE(S)
  NORMAL         one line per member (also without a value)
  BRIEF          a shorter line per member
  DETAILS        every recorded detail of each member

EXAMPLE USAGE
qarvo25 -view backup
qarvo25 -view=details backup *.txt

CAN -CONFIGURATION STORE IT? yes, the layout)"},
    {OptionId::ZipDate, R"(zipdate
Sets the date of the archive file itself after a change. Alone it keeps
the date the archive had before.

AVAILABLE VALUE(S)
  RETAIN         keep the archive's old date (also without a value)
  NEWEST         the date of the newest member
  OLDEST         the date of the oldest member
  NONE           the time of the change (the default)

EXAMPLE USAGE
qarvo25 -add -zipdate=newest backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
    {OptionId::Compat204, R"(204
Writes archives that extractors of version 2.04 read: the extended
attributes are also copied to the central directory, and at most 16384
files are allowed.

AVAILABLE VALUE(S)
  none

EXAMPLE USAGE
qarvo25 -add -204 backup *.*

CAN -CONFIGURATION STORE IT? yes)"},
};

// Spreads both lists over one array in which position n holds the text of option id n. It works on
// a local array and returns it by value, and it runs during compilation as the initialiser of
// kTopics, so nothing is built at start-up and no other code can see the table half filled.
// Everything in it has to stay usable in a constant expression; writing array elements there needs
// C++17.
constexpr std::array<const char*, kHelpTopicCount> topicTable() {
  // The empty braces matter: they set every entry to null. A number found in neither list, such as
  // 11 or 23, keeps that null, and helpTopicText passes it on as "no screen". Without the braces
  // those entries would be uninitialised, which a constant may not be.
  std::array<const char*, kHelpTopicCount> table{};
  // Placeholders go in first so that the next loop can write over them. The number is converted to
  // the unsigned index type that the array expects.
  for (const NumberedText& topic : kPlaceholders) table[static_cast<size_t>(topic.number)] = topic.text;
  // Must come after the placeholders: for a number in both lists the last write counts, and that
  // should be the real screen. With the loops exchanged, a one-line placeholder would hide the
  // full text.
  for (const TopicText& topic : kTopicTexts) table[static_cast<size_t>(topic.id)] = topic.text;
  // Returns a copy of the pointers, not of the texts; the literals they point to stay where they
  // are.
  return table;
}

// Being constexpr, this forces topicTable to run in the compiler, and that is what turns an index
// outside the array into a build error. kHelpTopicCount must be larger than the highest number
// used in either list, so a new option id beyond it needs the count raised first. After that the
// table is read and not written.
constexpr std::array<const char*, kHelpTopicCount> kTopics = topicTable();

}  // namespace

namespace texts {

// The first screen of a plain help run, also shown for a topic that has no text. The last line has
// no line break, because showGeneralScreen calls endLine after writing it and then waits for a
// key. That line announces the two ways on which showHelp acts: Esc leaves its loop, and any other
// key brings up the topic prompt. A constexpr variable at namespace scope is private to its file
// unless declared extern beforehand, and help.cpp uses this one by name.
constexpr std::string_view kHelpGeneral =
    "qarvo25 [command] [options] archive [destination/] [files] [@listfile]\n"
    "Commands and options begin with - or / and may be shortened while they\n"
    "stay unique: -ext is -extract. Without a command the archive is listed.\n"
    "\"qarvo25 -help=word\" shows the help of one command or option.\n"
    "Press Esc to leave help, any other key for a list of topics.";
// The size counts characters after escapes are resolved: a line break or an escaped quote is one,
// and the terminating zero is not included. The five lines give 71 + 71 + 72 + 62 + 60 = 336. A
// deliberate change of wording needs this number changed with it.
QARVO_CHECK_LENGTH(kHelpGeneral, 336);

// Written by showHelp at the top of each round of its loop, so it appears again after every topic
// and after a failed lookup. Of the two line breaks at the start, the first ends the line left
// open by the message before it and the second leaves a blank line. The last line ends in a blank
// and no line break, so the typed topic appears right behind it. The words are written out by
// hand: an option added to or renamed in the option table does not change this list by itself.
constexpr std::string_view kHelpTopicPrompt =
    "\n"
    "\n"
    "Commands (each run carries out one of them):\n"
    "  add  extract  test  view  delete  console  print  fix  help\n"
    "  configuration  default  listsfxtypes  version\n"
    "Options, by what they are for:\n"
    "  selecting files:   after  before  attributes  exclude  include  recurse\n"
    "  stored names:      directories  path  shortname  nozipextension  namesfx\n"
    "  compression:       level  fast  normal  maximum  speed  store  204\n"
    "  file details:      mask  times  noextended  volume  zipdate\n"
    "  comments:          comment  header\n"
    "  protection:        password  authenticity\n"
    "  writing archives:  move  preview  temp  span  sfx  nofix\n"
    "  extracting files:  overwrite\n"
    "  the screen:        more  silent  warning  sort  locale\n"
    "  the command line:  listchar  optionchar\n"
    "  other formats:     encode  decode\n"
    "Each command and option word here is a help topic, and so is any beginning of\n"
    "one that no other word shares: \"ext\" means extract, while \"ma\" could be\n"
    "mask or maximum. Type a topic and press Enter to see its screen, or press\n"
    "Enter alone or Esc to leave help.\n"
    "Show help on: ";
// Covers the two leading line breaks and the blank at the very end, so losing that blank would
// already stop the build with 1045 against 1046. An edit that keeps the length, such as one letter
// exchanged for another, passes unnoticed.
QARVO_CHECK_LENGTH(kHelpTopicPrompt, 1046);

// Follows a topic's screen, after paging has been switched off again, so the line does not count
// towards a page. It is left open while showTopic waits for the key; the first line break of the
// topic prompt, or the endLine at the end of showHelp, closes it. The general screen does not use
// it, since its own last line says the same.
constexpr std::string_view kHelpAfterScreen = "Esc ends help; any other key lists the topics.";
// All on one line, so the number is simply the count of characters shown, blanks and punctuation
// included: 46.
QARVO_CHECK_LENGTH(kHelpAfterScreen, 46);

// Shown when the lookup of a typed topic reports neither a match nor an ambiguous beginning. The
// loop then goes round and prints the prompt again without waiting for a key, so the message needs
// no line about keys. A bad topic given on the command line does not lead here: handleHelp leaves
// the topic unset and the general screen comes up.
constexpr std::string_view kHelpNoMatch = "No help topic has that name; try again.";
// One added word is enough to fail this: with "the " put in, the size would be 43 instead of 39.
QARVO_CHECK_LENGTH(kHelpNoMatch, 39);

// Shown when the typed beginning belongs to more than one topic, for example "ma", which the
// prompt itself gives as fitting mask and maximum. It is kept apart from the no-match text because
// the remedy differs: here more letters help, there another word is needed.
constexpr std::string_view kHelpAmbiguous = "That beginning fits several topics; type more of it.";
// As with the others, the check compares sizes during compilation and costs nothing at run time.
QARVO_CHECK_LENGTH(kHelpAmbiguous, 52);

}  // namespace texts

#undef QARVO_CHECK_LENGTH

// Gives the screen for an option id, or null when there is none. Null has two causes, an id
// outside the table and an entry that neither list filled, and the caller need not tell them
// apart: showTopic answers both with the general screen. The text returned is a literal, valid for
// the whole run and not to be changed or freed.
const char* helpTopicText(OptionId id) {
  // The conversion to an unsigned type lets one comparison cover both ends: a negative id, say -1,
  // becomes the largest possible index and fails the test below just like an id that is too high.
  auto index = static_cast<size_t>(id);
  // The size is tested before the read because operator[] does not check its index at run time.
  // The table's own null entries come out through the same return.
  return index < kTopics.size() ? kTopics[index] : nullptr;
}

}  // namespace qarvo
