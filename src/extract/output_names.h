// Output names of the extract command: where a member goes on disk, and
// what happens when something is already there.
//
// prepareOutput takes one member and answers "write to this path" (with the
// file already created and open), "this directory or volume label has been
// made", "skip it" or "stop the command". A destination that does not exist
// is made, with its parents, when the first member goes into it. It refuses every name that could
// reach outside the destination directory (a drive, a leading `/`, a `..`
// component) whatever the options say, and never writes through a
// symbolic link that is already in the destination: an archive must not be
// able to place a file anywhere but under the directory the user named.
// Paths the user types at the rename question are the user's own and are
// taken as typed.
//
// Settings come from OutputRules; the answers All and neVer to the overwrite
// question change its mode for the rest of the run. Questions go through
// consoleIo(); warnings through warning().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "console/codes.h"
#include "platform/stream.h"
#include "zip/records.h"

namespace qarvo {

struct OutputRules {
  OverwriteMode overwriteMode = OverwriteMode::Ask;
  bool recurse = false;     // directories and their members' folders are made
  int pathMode = 0;         // 0: names without their folders
  bool volumeLabels = false;
  int attributeMask = -1;   // read-only, hidden and system restored where set
};

enum class OutputAction {
  kWrite,        // sink is open at path: decode the member into it
  kDirectory,    // a directory member whose directory has been made: count it
  kVolumeLabel,  // the label has been set: decode without a sink, check the CRC
  kSkip,         // not extracted; any warning has been given
  kStop,         // the user pressed Esc: skip this and every later member
};

struct PreparedOutput {
  OutputAction action = OutputAction::kSkip;
  // The final path (or the label text): the name the progress line shows
  // and that times and attributes are set on.
  std::string path;
  std::unique_ptr<FileStream> sink;
};

// The output name of a member name as read from the archive: cut at a NUL
// byte and at the system's path limit, every `\` turned into `/`. A name ending in `/` is
// a directory member.
std::string outputNameOf(std::string_view memberName);

// A name that contains `:`, begins with `/` or has a `..` component.
bool isIllegalName(std::string_view name);

// The attributes a member's file is created with: its external attributes
// (only the low byte when internal attribute 4 marks a sealed member) with
// read-only, hidden and system kept only where attributeMask has them, for
// the hosts that store such attributes (0, 3, 6, 10); archive (0x20) for
// any other host. Bit 0x08 marks a volume label.
uint32_t creationAttributes(ConstCentralRecord member, int attributeMask);
// The attributes set on an extracted directory: the external attributes
// (low byte for a sealed member) filtered by attributeMask, for any host.
uint32_t maskedAttributes(ConstCentralRecord member, int attributeMask);

// Folders below the destination already found to be no symbolic link.
// Extraction never makes a link (what it makes are folders and plain
// files), so each folder needs looking at once per run, not once for every
// file put into it.
class CheckedFolders {
 public:
  bool contains(std::string_view folder) const { return folders_.contains(std::string(folder)); }
  void add(std::string_view folder) { folders_.emplace(folder); }

 private:
  std::unordered_set<std::string> folders_;
};


// Whether a symbolic link sits anywhere along path below its first
// destinationLength bytes (the destination itself is the user's choice),
// the last component included.
bool passesThroughLink(std::string_view path, size_t destinationLength);
// Creates every directory along path, one level at a time from the
// outermost inwards (each prefix that ends before a `/`, then the whole
// path). Levels that exist already, or cannot be made, are passed over.
void createDirectories(std::string_view path);

// Settles one member of the extract command. destination is the archive's
// destination text ("" for the current directory; otherwise ending in `/`
// or `:`), to which names are appended as they are; outputName is the
// member's name as outputNameOf gives it; `checked` carries what is known
// of the destination's folders from one member to the next.
PreparedOutput prepareOutput(std::string_view destination, ConstCentralRecord member,
                             std::string_view outputName, OutputRules& rules, CheckedFolders& checked);

}  // namespace qarvo
