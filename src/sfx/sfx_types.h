// The self-extractor types: the four stubs built into the program, and the
// modules of a stub data file "qvsfxs.dat" found at start-up. Each module
// is a member of that ZIP file: its name is the type's name, its comment
// holds "description|id|value2|value3|", and its data is the stub program,
// deflated, encrypted with the module password and with its first 65,535
// bytes scrambled. The table of types is the keyword table of -sfx.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

// The type numbers with a meaning of their own; modules use numbers above
// the built-in ones.
enum : int32_t {
  kSfxNone = -2,       // no stub
  kSfxKeep = -1,       // keep the stub the archive already has
  kSfxDosFull = 0,
  kSfxJrDos = 1,
  kSfxWin16 = 2,
  kSfxWin32 = 3,       // the default
};

// A type name has at most this many characters.
inline constexpr size_t kSfxNameLimit = 15;

struct SfxTypeEntry {
  std::string keyword;
  int32_t value;
};
using SfxTypeTable = std::vector<SfxTypeEntry>;

// One module of the stub data file, as its central record describes it.
struct SfxModule {
  std::string name;
  std::string description;
  int32_t id = 0;
  int32_t value2 = 0;    // kept from the comment, not used
  int32_t value3 = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint32_t localHeaderOffset = 0;
  uint32_t crc32 = 0;
  uint16_t flags = 0;
};

// What start-up finds: the table of types, the data file and its modules.
struct SfxRecords {
  SfxTypeTable sfxTypes;
  std::optional<std::string> sfxDataPath;
  std::vector<SfxModule> sfxModules;
};

// Finds the data file (the current directory, then $QVSFXDATA, then the
// program's own directory), reads its modules and builds the table: the
// six built-in entries, then one per module.
void buildSfxTypes(SfxRecords& records, std::string_view programPath);
// The data file, if any, as a full path.
std::optional<std::string> findSfxDataFile(std::string_view programPath);
// The modules of a data file; none when it cannot be read as an archive.
std::vector<SfxModule> readSfxModules(const std::string& path);
// Fills the description, id, value2 and value3 of a module from its member
// comment. The fields are taken from the right: what follows the last bar
// is dropped, the two before it are value3 and value2, the one before them
// the id, and the rest, up to the first remaining bar, the description.
void parseModuleComment(std::string_view comment, SfxModule* module);
// The built-in description of types 0 to 3.
std::string_view builtInDescription(int32_t type);
// Command 22: the types from DOSFULL on, with their descriptions.
void listSfxTypes(const SfxRecords& records);

}  // namespace qarvo
