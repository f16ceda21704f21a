// Writes the manual page and the bash completion of qarvo25 from the tables
// the program itself runs on: the option table and its keyword tables, the
// help screens (their descriptions, values and examples, and the topic
// prompt that sorts the options into groups), the message tables behind the
// exit codes, and the endings that make a name an archive name. The build
// runs it, so the page and the completion can never disagree with the
// program; only the prose around the tables is written here.
//
//   qarvo25_docs <manual page> <bash completion>
//
// It fails, and with it the build, when an option row has no place on the
// page or the topic prompt names a word that is no option, so a row added
// to the table without a help topic cannot go unnoticed.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help_screens.h"
#include "cli/options.h"
#include "console/errors.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

// ---- Reading the tables ----------------------------------------------------

std::string lower(std::string_view text) {
  // Only A to Z are changed, so the result does not depend on the locale of the build.
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An empty line inside the text comes back as an empty string, which the callers rely on to see
// gaps; empty text gives no lines.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs of blanks count as one separator, so the column padding of the help texts does no harm.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A help screen cut into its sections. A placeholder text has none: its
// description stays empty.
struct Screen {
  // Lines that stand under no heading.
  std::vector<std::string> description;
  // Lines keep their leading blanks here, because writeValues tells keywords from explanations by
  // their column.
  std::vector<std::string> values;
  std::vector<std::string> examples;
  std::string stored;   // the answer to whether -configuration stores it
};

// Walks the help text with a pointer to the section being filled; a null pointer stands for the
// description. An option without help text gives an empty screen.
Screen screenOf(OptionId id) {
  Screen screen;
  const char* text = helpTopicText(id);
  if (!text) return screen;
  std::vector<std::string>* section = nullptr;
  std::vector<std::string> lines = linesOf(text);
  // Starts at 1, so the first line of the text is left out of the description.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "AVAILABLE VALUE(S)") {
      section = &screen.values;
    } else if (line == "EXAMPLE USAGE") {
      section = &screen.examples;
    } else if (line.starts_with("CAN -CONFIGURATION STORE IT? ")) {
      // Skips the question mark and the blank after it: "CAN -CONFIGURATION STORE IT? YES" leaves
      // "YES". The heading ends the open section, so text after it goes to the description again.
      screen.stored = line.substr(line.find('?') + 2);
      section = nullptr;
    } else if (!line.empty()) {
      (section ? *section : screen.description).push_back(line);
    }
  }
  // A screen without a values section is taken for a placeholder. The emptied description is the
  // signal that sends writeEntry to kPlaceholderRows; a real screen without values must therefore
  // say "none" there.
  if (screen.values.empty()) screen.description.clear();
  return screen;
}

// Compares names exactly, case included, and gives null for an unknown one. The row with a null
// name ends the table.
const OptionEntry* rowNamed(std::string_view name) {
  for (const OptionEntry* row = kOptionTable; row->name; ++row)
    if (name == row->name) return row;
  return nullptr;
}

// The rows whose help topic is a placeholder, which the topic prompt
// leaves out: their group on the page and their description.
struct PlaceholderRow {
  // Must equal the heading in the topic prompt, without its colon.
  std::string_view group;
  std::string_view description;
};

// groupingOfPrompt uses the group to place the row and writeEntry uses the description. If the
// group matches no heading, the row gets no place and coversEveryRow fails the build.
const std::map<OptionId, PlaceholderRow> kPlaceholderRows = {
    {OptionId::DclImplode,
     {"compression",
      "Compresses new members with the DCL implode method instead of deflate. The values "
      "choose the coding (BINARY or ASCII) and the dictionary size in bytes (1024, 2048 or "
      "4096); they may be combined with commas, as in -dclimplode=ascii,2048. NONE leaves "
      "the settings as they are."}},
};

// The topic prompt lists the commands, then the options under headings
// ("  selecting files:   after  before ..."): the page uses its order.
struct Group {
  std::string title;
  // Pointers into kOptionTable, not owned.
  std::vector<const OptionEntry*> rows;
};

struct Grouping {
  std::vector<const OptionEntry*> commands;
  std::vector<Group> groups;
  // Turns false when the prompt names an unknown word. coversEveryRow starts from this value, so
  // the failure reaches the exit code.
  bool complete = true;
};

// Looks up the prompt's words, which it turns to capitals first because rowNamed compares case. An
// unknown word is reported and skipped, so one run shows all such words.
void addWords(std::string_view words, std::vector<const OptionEntry*>& rows, Grouping& grouping) {
  for (const std::string& word : wordsOf(words)) {
    std::string name = word;
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const OptionEntry* row = rowNamed(name);
    if (!row) {
      fprintf(stderr, "the topic prompt names \"%s\", which is no option\n", word.c_str());
      grouping.complete = false;
      continue;
    }
    rows.push_back(row);
  }
}

// Reads the prompt in two states: until the line starting with "Options", indented lines list
// commands; after it, each holds a heading, a colon and the options of that group. The rows that
// the prompt leaves out are added at the end.
Grouping groupingOfPrompt() {
  Grouping grouping;
  bool inOptions = false;
  for (const std::string& line : linesOf(texts::kHelpTopicPrompt)) {
    if (line.starts_with("Commands")) continue;
    if (line.starts_with("Options")) {
      inOptions = true;
      continue;
    }
    // Before the options, lines without an indent are passed over; after them, the first such
    // line, even an empty one, ends the reading.
    if (!line.starts_with("  ")) {
      if (inOptions) break;
      continue;
    }
    size_t colon = line.find(':');
    if (!inOptions) {
      addWords(line, grouping.commands, grouping);
    } else if (colon != std::string::npos) {
      // In "  selecting files:   after  before" the colon is at 17, so 15 characters from column 2
      // give the title "selecting files" and the rest gives the words. An indented line without a
      // colon is ignored in this part, and options named on it get no place.
      grouping.groups.push_back({line.substr(2, colon - 2), {}});
      addWords(std::string_view(line).substr(colon + 1), grouping.groups.back().rows, grouping);
    }
  }
  // Appended behind the rows the prompt gave the group, so this must follow the loop that builds
  // the groups.
  for (const auto& [id, placeholder] : kPlaceholderRows)
    for (Group& group : grouping.groups)
      if (group.title == placeholder.group)
        for (const OptionEntry* row = kOptionTable; row->name; ++row)
          if (row->id == id) group.rows.push_back(row);
  // The rows without a handler are recognised but change nothing, and the
  // prompt leaves them out.
  Group inert{"recognised without effect", {}};
  // A row without a handler that the prompt does name gets a second place here, and coversEveryRow
  // rejects that.
  for (const OptionEntry* row = kOptionTable; row->name; ++row)
    if (row->name[0] != '-' && !row->handler) inert.rows.push_back(row);
  grouping.groups.push_back(inert);
  return grouping;
}

// Every positive row must have its one place, so that every row (and with
// it every minus form) is named on the page.
bool coversEveryRow(const Grouping& grouping) {
  // Counts places by name over the commands and the groups. Looking up a name not seen before
  // gives 0, so a forgotten row is reported in the same way as a doubled one.
  std::map<std::string, int> seen;
  for (const OptionEntry* row : grouping.commands) ++seen[row->name];
  for (const Group& group : grouping.groups)
    for (const OptionEntry* row : group.rows) ++seen[row->name];
  bool complete = grouping.complete;
  for (const OptionEntry* row = kOptionTable; row->name; ++row) {
    // Minus forms have no entry of their own; writeEntry names them beside their positive row.
    if (row->name[0] == '-') continue;
    // Exactly one place is accepted: 0 means the row is missing from the page, 2 that it would be
    // described twice. The loop goes on so that one run reports all such rows.
    if (seen[row->name] != 1) {
      fprintf(stderr, "option %s has %d places on the manual page\n", row->name, seen[row->name]);
      complete = false;
    }
  }
  return complete;
}

// For a row named SORT this looks up "-SORT"; null means that the option has no minus form.
const OptionEntry* minusFormOf(const OptionEntry* row) {
  return rowNamed(std::string("-") + row->name);
}

// ---- The manual page ---------------------------------------------------------

// Text as roff reads it: backslashes and minus signs escaped, and a line
// that would start with a control character made plain.
std::string roff(std::string_view text) {
  // Only the start of the whole text is checked for a control character, so callers pass one
  // output line at a time. Font changes must be added around the result, not before the call, or
  // their backslashes would be escaped too.
  std::string out = !text.empty() && (text[0] == '.' || text[0] == '\'') ? "\\&" : "";
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// Turns the wrapped lines of a screen into one running text: leading blanks are dropped, blank
// lines skipped and the rest linked by single blanks.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text += line.substr(start);
  }
  return text;
}

// The values section lists keywords in a column ("  ALL            every
// named file"), with further lines of an explanation under its text and
// free lines ("  a file name") where the value is no keyword.
constexpr size_t kValueColumn = 17;

bool isKeywordLine(const std::string& line) {
  // The length test comes first because the others index up to column 17. A keyword line has text
  // in column 2, a blank in column 16 and its explanation starting in column 17.
  if (line.size() <= kValueColumn || line[2] == ' ' || line[kValueColumn - 1] != ' ' ||
      line[kValueColumn] == ' ')
    return false;
  std::string_view keyword = std::string_view(line).substr(2, kValueColumn - 3);
  // A keyword that fills columns 2 to 15 has no blank in it and passes. Otherwise column 15 must
  // be blank as well, which turns away free text that merely happens to break at column 16: "  a
  // file name or a name" has the r of "or" in column 15.
  return keyword.find(' ') == std::string_view::npos || line[kValueColumn - 2] == ' ';
}

bool isContinuationLine(const std::string& line) {
  return line.size() > kValueColumn && line.find_first_not_of(' ') == kValueColumn;
}

void writeValues(std::ostream& out, const std::vector<std::string>& values) {
  // A lone "none" says that the option takes no value, so the page shows no list.
  if (values.size() == 1 && joined(values) == "none") return;
  // The list is indented with RS and set without gaps between its items by PD 0; the closing lines
  // undo both, so an early return between them would spoil the entries that follow.
  out << ".RS\n.sp\n.PD 0\n";
  // True while the last item is a keyword. An indented line then continues its explanation; after
  // free text the same line becomes a paragraph of its own.
  bool inItem = false;
  for (const std::string& line : values) {
    if (isKeywordLine(line)) {
      // Takes columns 2 to 16 and cuts the padding, so "ALL" remains. Column 2 is known not to be
      // blank, so the keyword cannot end up empty.
      std::string keyword = line.substr(2, kValueColumn - 2);
      keyword.erase(keyword.find_last_not_of(' ') + 1);
      out << ".TP 16\n\\fB" << roff(keyword) << "\\fR\n" << roff(line.substr(kValueColumn)) << "\n";
      inItem = true;
    } else if (inItem && isContinuationLine(line)) {
      out << roff(line.substr(kValueColumn)) << "\n";
    } else {
      out << ".PP\n" << roff(joined({line})) << "\n";
      inItem = false;
    }
  }
  out << ".PD\n.RE\n";
}

// The values of an option whose help shows only a placeholder come from its
// keyword table.
void writeKeywordList(std::ostream& out, const KeywordEntry* keywords) {
  // The table ends at an entry with a null keyword. Two keywords A and B come out as "Values: A,
  // B." with the names in bold.
  out << ".IP\nValues:";
  for (const KeywordEntry* entry = keywords; entry->keyword; ++entry)
    out << (entry == keywords ? " " : ", ") << "\\fB" << roff(entry->keyword) << "\\fR";
  out << ".\n";
}

bool takesValue(const OptionEntry* row, const Screen& screen) {
  // A keyword table is enough, but an option without one also takes a value when its help lists
  // something other than "none", such as a file name.
  return optionKeywords(row->id) || (!screen.values.empty() && joined(screen.values) != "none");
}

// Writes one option with its minus form, text, values and notes. It fails when neither the help
// nor kPlaceholderRows describes the row; the tag is already in the stream by then, which does no
// harm because main saves nothing after a failure.
bool writeEntry(std::ostream& out, const OptionEntry* row) {
  Screen screen = screenOf(row->id);
  std::string word = lower(row->name);
  out << ".TP\n\\fB\\-" << roff(word) << "\\fR";
  if (takesValue(row, screen)) out << "[\\fB=\\fR\\fIvalue\\fR]";
  // The name of the minus form brings its own minus sign, so with the one written here the page
  // shows "--sort".
  if (const OptionEntry* minus = minusFormOf(row)) out << ", \\fB\\-" << roff(lower(minus->name)) << "\\fR";
  out << "\n";
  // The placeholder path returns early, so such a row gets its keyword list in place of the values
  // section and no note on -configuration.
  if (screen.description.empty()) {
    auto extra = kPlaceholderRows.find(row->id);
    if (extra == kPlaceholderRows.end()) {
      fprintf(stderr, "option %s has no help screen and no description here\n", row->name);
      return false;
    }
    out << roff(extra->second.description) << "\n";
    if (const KeywordEntry* keywords = optionKeywords(row->id)) writeKeywordList(out, keywords);
    return true;
  }
  out << roff(joined(screen.description)) << "\n";
  writeValues(out, screen.values);
  if (!row->handler) out << ".IP\nRecognised, but it has no effect on this system.\n";
  if (!screen.stored.empty())
    out << ".IP\nStored by \\fB\\-configuration\\fR: " << roff(screen.stored) << ".\n";
  return true;
}

std::string titleOf(std::string_view group) {
  std::string title(group);
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

void writeHeader(std::ostream& out) {
  // The raw string is closed around QARVO_VERSION and opened again, so the macro must expand to a
  // string literal for the compiler to join the pieces.
  out << R"(.\" Made by qarvo25_docs from the program's option table and help screens.
.TH QARVO25 1 "" "qarvo25 )" QARVO_VERSION R"(" "User Commands"
.nh
.ad l
.SH NAME
qarvo25 \- create, update, list, test and extract ZIP archives
.SH SYNOPSIS
)";
  // The synopsis comes from the first line of the general help, which must hold at least one word:
  // the first is set in bold, and the others follow on lines of their own that roff fills into
  // one.
  std::vector<std::string> usage = wordsOf(linesOf(texts::kHelpGeneral).front());
  out << ".B " << usage.front() << "\n";
  for (size_t i = 1; i < usage.size(); ++i) out << roff(usage[i]) << "\n";
  // This text carries its own roff escapes and does not pass through roff(), so a minus sign or
  // backslash added here must be escaped by hand.
  out << R"(.SH DESCRIPTION
.B qarvo25
creates, updates, lists, tests and extracts ZIP archives. One run carries out
one command, named by an option word; without one, the archive is listed.
Options shape the command; they come from the command line, from list files
named on it, and from the stored configuration (see \fBFILES\fR), which the
command line overrides for one run.
.PP
Options begin with \fB\-\fR or \fB/\fR (or the character chosen with
\fB\-optionchar\fR) and may be shortened as long as they stay unique:
\fB\-ext\fR is \fB\-extract\fR. Values follow an equals sign; several keywords
are separated by commas. An option written with a second minus sign
(\fB\-\-sort\fR) undoes what the option sets. An argument that begins with
\fB/\fR is a path rather than an option when another \fB/\fR follows before
any \fB=\fR, or when a file or folder of exactly that name exists.
.PP
The first argument that is no option is the archive. A name without one of
the endings of an archive gets \fB.zip\fR added, unless a file of exactly
that name exists. For extraction, a following name that ends in \fB/\fR, or
names an existing folder, is the destination. The remaining arguments name
files or members, with the wild cards \fB*\fR and \fB?\fR; an argument that
begins with \fB@\fR names a list file with one name on each line.
.PP
Names are compared byte for byte, as the file system compares them; wild
cards match without regard to case. An archive is written to a temporary
file and renamed into place only when complete, so an interrupted run never
leaves a damaged archive under its name.
)";
}

bool writeCommandsAndOptions(std::ostream& out, const Grouping& grouping) {
  bool complete = true;
  out << ".SH COMMANDS\n";
  // writeEntry stands before complete so that it is still called after a failure; the other way
  // round, the first missing description would hide the later ones.
  for (const OptionEntry* row : grouping.commands) complete = writeEntry(out, row) && complete;
  out << ".SH OPTIONS\n";
  for (const Group& group : grouping.groups) {
    out << ".SS " << roff(titleOf(group.title)) << "\n";
    for (const OptionEntry* row : group.rows) complete = writeEntry(out, row) && complete;
  }
  return complete;
}

void writeFilesAndEnvironment(std::ostream& out) {
  // Fixed text that no table feeds: a change to these file names, variables or their order of
  // precedence in the program has to be repeated here.
  out << R"(.SH FILES
.TP
.I $XDG_CONFIG_HOME/qarvo/registry
The stored configuration that \fB\-configuration\fR writes and every run
reads: \fI$QARVO_REGISTRY\fR when set, else this file, else
\fI~/.config/qarvo/registry\fR. It is replaced as a whole, so a crash never
leaves it half written.
.TP
.I identity
Beside the stored configuration: the creator's identity that
\fB\-authenticity\fR seals an archive with, its six-character code on the
first line and the name on the second, unless \fBQARVO_IDENTITY\fR gives one.
.TP
.I qvfixed.zip
The archive that \fB\-fix\fR rebuilds when no other name is typed.
.TP
.I QVZ*.TMP
The temporary archive of an update, beside the archive or in the folder of
\fB\-temp\fR; it is renamed over the archive when complete and removed when
the run fails.
.TP
.I PRN
The file in the current folder that \fB\-print\fR writes to when no other
is named.
.SH ENVIRONMENT
.TP
.B QARVO_REGISTRY
The file of the stored configuration, instead of the default.
.TP
.B QARVO_IDENTITY
The creator's identity for \fB\-authenticity\fR, as the code, a space and
the name (\fBABC123 Jane Doe\fR); it wins over the \fIidentity\fR file.
.TP
.B QARVO_DRIVES
Drive letters mapped to folders, as in
\fBA=/mnt/floppy:removable;D=/srv\fR; a path that begins with a mapped
letter and a colon is read in that folder, and a drive marked removable can
hold a spanned archive.
.TP
.B QARVO_THREADS
How many threads share work that can run on several processors (compressing
the files of an add, checking the members of a damaged archive); one per
processor when not set, and
\fB1\fR keeps everything on one.
.TP
.B XDG_CONFIG_HOME
The folder of the default configuration file.
.TP
.B HOME
The folder of the configuration file when \fBXDG_CONFIG_HOME\fR is not set.
.TP
.B TZ
The time zone of the times stored in archives and restored from them.
.TP
.B LC_TIME
The date order, separator and clock style of dates typed and shown (through
\fBLC_ALL\fR and \fBLANG\fR as usual).
)";
}

// A message as the program prints it, less the blank that leads to its
// text ("Can't create: " followed by a name).
std::string messageText(std::string_view message) {
  // Trailing blanks go first, so that a dash before them is then at the end and can be cut: "Can't
  // open - " becomes "Can't open".
  std::string text(message);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.ends_with(" -")) text.resize(text.size() - 2);
  return text;
}

void writeExitStatus(std::ostream& out) {
  out << R"(.SH EXIT STATUS
Every run ends with one of these codes, except \fB\-version\fR, which ends
with the part of the version number its value asks for. A fatal error prints
its message, after \fBQARVO: (E\fR\fIcode\fR\fB)\fR, on standard error.
.TP
.B 0
Success.
.TP
.B 1
The run ended after warnings (a question asked counts as one).
)";
  constexpr int kFirstInternal = 150;
  constexpr int kLastInternal = 155;
  constexpr int kInternalTextOffset = 86;   // an internal error's text is that of its code less 86
  // Codes 0 and 1 are in the fixed text above, and 255 is the largest value an exit status can
  // carry.
  for (int code = 2; code <= 255; ++code) {
    bool internal = code >= kFirstInternal && code <= kLastInternal;
    // Leaves out 64 to 69, that is 150 to 155 less 86. Their texts are printed under the internal
    // codes instead, so 152 shows the message of 66.
    if (code >= kFirstInternal - kInternalTextOffset && code <= kLastInternal - kInternalTextOffset) continue;
    std::string message = errorMessage(internal ? code - kInternalTextOffset : code);
    // A code without a message gets no entry, which lets the loop run over the whole range.
    if (message.empty()) continue;
    out << ".TP\n.B " << code << "\n" << roff(messageText(message));
    if (internal) out << " (the archive is damaged)";
    if (code == 255) out << " (also when standard input ends while an answer is awaited)";
    out << "\n";
    // The entry for 99 is fixed text tied to 63: it follows that entry directly and appears only
    // if 63 has a message, since the loop otherwise moves on before this line.
    if (code == 63) out << ".TP\n.B 99\nThe command or method is not part of this build.\n";
  }
}

void writeExamples(std::ostream& out, const Grouping& grouping) {
  out << ".SH EXAMPLES\n.nf\n";
  // Takes the examples of the commands alone; those on the option screens stay off the page. The
  // nf and fi requests around them keep one example to a line.
  for (const OptionEntry* row : grouping.commands)
    for (const std::string& example : screenOf(row->id).examples) out << roff(example) << "\n";
  out << ".fi\n";
}

bool writeManualPage(std::ostream& out, const Grouping& grouping) {
  writeHeader(out);
  // This is the one section that can fail; the others are written regardless, and the result is
  // passed up to main.
  bool complete = writeCommandsAndOptions(out, grouping);
  writeFilesAndEnvironment(out);
  writeExitStatus(out);
  writeExamples(out, grouping);
  return complete;
}

// ---- The bash completion -----------------------------------------------------

std::string keywordWords(const KeywordEntry* keywords) {
  // The shell code splits this list at blanks and the caller puts it between single quotes, so a
  // keyword may contain neither.
  std::string words;
  for (const KeywordEntry* entry = keywords; entry->keyword; ++entry) {
    if (!words.empty()) words += ' ';
    words += lower(entry->keyword);
  }
  return words;
}

// The completion itself is fixed shell code; the word lists come from the
// tables.
constexpr std::string_view kCompletionCode = R"(
# The word being completed as typed, from the start of its argument: bash
# splits "-sort=na" into three words of its own.
_qarvo25_word()
{
    local line=${COMP_LINE:0:COMP_POINT}
    printf '%s' "${line##*[[:space:]]}"
}

# The full option word that the typed beginning stands for, if only one.
_qarvo25_option()
{
    local typed=${1,,} found= word
    for word in $_qarvo25_options; do
        [[ $word == "$typed" ]] && { printf '%s' "$word"; return; }
        if [[ $word == "$typed"* ]]; then
            [[ -n $found ]] && return
            found=$word
        fi
    done
    printf '%s' "$found"
}

# A "/" argument is a path when a further "/" comes before any "=", or when
# a file of that name exists.
_qarvo25_is_path()
{
    local head=${1%%=*}
    [[ $1 == /* && ( ${head:1} == */* || -e $1 ) ]]
}

_qarvo25_is_option()
{
    [[ $1 == -* ]] || { [[ $1 == /* ]] && ! _qarvo25_is_path "$1"; }
}

# The end of the typed word that readline replaces: what follows the last
# of the characters in COMP_WORDBREAKS ("-sort=na" gives "na"). Bash takes
# "@list" whole, for all that "@" is among them.
_qarvo25_replaced()
{
    local whole=$1 i
    for ((i = ${#whole} - 1; i >= 0; i--)); do
        [[ ${whole:i:1} != @ && $COMP_WORDBREAKS == *"${whole:i:1}"* ]] && break
    done
    printf '%s' "${whole:i+1}"
}

# Replies with the candidates that begin with the typed word, less the part
# of it that readline keeps.
_qarvo25_reply()
{
    local whole=$1 candidate replaced
    replaced=$(_qarvo25_replaced "$whole")
    local kept=${whole:0:${#whole}-${#replaced}}
    shift
    COMPREPLY=()
    for candidate in "$@"; do
        [[ ${candidate,,} == "${whole,,}"* ]] && COMPREPLY+=("${candidate:${#kept}}")
    done
}

_qarvo25_values()
{
    local whole=$1 lead=${1:0:1} text=${1:1}
    local option
    option=$(_qarvo25_option "${text%%=*}")
    local value=${text#*=} words
    words=$(_qarvo25_keywords "$option")
    [[ -n $words ]] || return
    local listed= item candidates=()
    [[ $value == *,* ]] && listed=${value%,*},
    for item in $words; do
        candidates+=("$lead${text%%=*}=$listed$item")
    done
    _qarvo25_reply "$whole" "${candidates[@]}"
}

_qarvo25_files()
{
    compopt -o filenames 2>/dev/null
    local -a names
    mapfile -t names < <(compgen -f -- "$1")
    _qarvo25_reply "$1" "${names[@]}"
}

_qarvo25_archives()
{
    compopt -o filenames 2>/dev/null
    local -a names
    local name ending
    mapfile -t names < <(compgen -d -- "$1")
    while IFS= read -r name; do
        for ending in $_qarvo25_endings; do
            [[ ${name,,} == *"$ending" ]] && { names+=("$name"); break; }
        done
    done < <(compgen -f -- "$1")
    _qarvo25_reply "$1" "${names[@]}"
}

_qarvo25()
{
    local whole
    whole=$(_qarvo25_word)
    local -a before
    read -ra before <<< "${COMP_LINE:0:COMP_POINT}"
    [[ -z $whole ]] || unset 'before[-1]'

    if _qarvo25_is_option "$whole"; then
        if [[ $whole == *=* ]]; then
            _qarvo25_values "$whole"
        else
            local lead=${whole:0:1} word candidates=()
            for word in $_qarvo25_options; do candidates+=("$lead$word"); done
            _qarvo25_reply "$whole" "${candidates[@]}"
        fi
        return
    fi
    # No "filenames" here: readline would quote the "@".
    if [[ $whole == @* ]]; then
        local -a names
        mapfile -t names < <(compgen -f -- "${whole#@}")
        _qarvo25_reply "$whole" "${names[@]/#/@}"
        return
    fi
    local argument plain=0
    for argument in "${before[@]:1}"; do
        _qarvo25_is_option "$argument" || [[ $argument == @* ]] || plain=1
    done
    if ((plain)); then _qarvo25_files "$whole"; else _qarvo25_archives "$whole"; fi
}

complete -F _qarvo25 qarvo25
)";

// Writes the three parts that kCompletionCode depends on, the variables _qarvo25_options and
// _qarvo25_endings and the function _qarvo25_keywords, ahead of that code. Renaming one here means
// renaming it there.
void writeCompletion(std::ostream& out) {
  out << "# bash completion for qarvo25. Made by qarvo25_docs from the program's\n"
         "# option table and keyword tables.\n\n";
  out << "_qarvo25_options='";
  // Minus forms are listed too. The shell code puts the typed lead character before each word, so
  // "-sort" is offered as "--sort".
  for (const OptionEntry* row = kOptionTable; row->name; ++row)
    out << (row == kOptionTable ? "" : " ") << lower(row->name);
  out << "'\n";
  out << "_qarvo25_endings='";
  // The shell code compares these with file names turned to lower case, so an ending with a
  // capital letter would match nothing.
  for (std::string_view ending : kArchiveEndings) out << (ending == kArchiveEndings.front() ? "" : " ") << ending;
  out << "'\n\n";
  out << "# The values of an option, by its full word.\n_qarvo25_keywords()\n{\n    case $1 in\n";
  // The values offered after -help=, gathered in the same pass: positive options that have a
  // handler and a help text.
  std::string topics;
  for (const OptionEntry* row = kOptionTable; row->name; ++row) {
    if (row->name[0] != '-' && row->handler && helpTopicText(row->id)) {
      if (!topics.empty()) topics += ' ';
      topics += lower(row->name);
    }
    // Options without a keyword table get no case, so the function prints nothing for them and the
    // completion offers no values.
    if (const KeywordEntry* keywords = optionKeywords(row->id))
      out << "        " << lower(row->name) << ") printf '%s' '" << keywordWords(keywords) << "' ;;\n";
  }
  out << "        help) printf '%s' '" << topics << "' ;;\n";
  out << "    esac\n}\n";
  out << kCompletionCode;
}

bool saveText(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Closing before the test flushes the buffered text, so a disk that fills up at the last moment
  // is noticed. A failed open leaves the stream in error as well, so the one test covers both.
  file.close();
  if (!file) fprintf(stderr, "cannot write %s\n", path);
  return static_cast<bool>(file);
}

}  // namespace
}  // namespace qarvo

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qarvo25_docs <manual page> <bash completion>\n");
    return 2;
  }
  // Both texts are built in memory first, so an incomplete table leaves the existing files
  // untouched. The exit code is 2 for wrong usage and 1 for gaps in the tables or a failed write.
  qarvo::Grouping grouping = qarvo::groupingOfPrompt();
  std::ostringstream page;
  std::ostringstream completion;
  // The page is not attempted when a row lacks its place, so missing descriptions are reported
  // only once the places are right.
  bool complete = qarvo::coversEveryRow(grouping) && qarvo::writeManualPage(page, grouping);
  qarvo::writeCompletion(completion);
  if (!complete) return 1;
  // The completion is saved after the page and is skipped if the page could not be written.
  return qarvo::saveText(argv[1], page.str()) && qarvo::saveText(argv[2], completion.str()) ? 0 : 1;
}
