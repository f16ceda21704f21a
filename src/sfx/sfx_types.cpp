// The table of self-extractor types and the stub data file behind it. The
// data file is read with the directory loader alone, never as the run's
// archive: a file that is missing, unreadable or damaged simply adds no
// types, and reading it can never end the run.
#include "sfx/sfx_types.h"

#include <cstdlib>
#include <iterator>

#include "console/output.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "zip/central_directory.h"

namespace qarvo {
namespace {

// Builds the table of self-extractor types from a fixed list and the members of an optional data
// file. buildSfxTypes finds the file, turns each accepted central record into an SfxModule, and
// appends the module names after the built-in ones. listSfxTypes relies on that order, pairing
// table positions with the two sources by index alone. No module data is decoded here; only the
// directory is read.
constexpr std::string_view kDataFileName = "qvsfxs.dat";
// Modules with this name would stand for the built-in Windows stub, which
// the program's own copy always answers for.
constexpr std::string_view kBuiltInWin32 = "WIN32_X86_C250";
constexpr uint32_t kModuleLimit = 65536;

struct BuiltInType {
  const char* name;
  int32_t id;
  std::string_view description;
};

// The order matters: listSfxTypes skips the first two entries and takes this table's index as the
// index into sfxTypes.
constexpr BuiltInType kBuiltInTypes[] = {
    {"NONE", kSfxNone, {}},
    {"UNKNOWN", kSfxKeep, {}},
    {"DOSFULL", kSfxDosFull, "2.04g compatible SFX for DOS"},
    {"JRDOS", kSfxJrDos, "2.04g compatible SFX Junior for DOS"},
    {"WIN16", kSfxWin16, "V2.50 16-bit SFX for Windows 3.x"},
    {"WIN32_X86_C250", kSfxWin32, "V2.50 Command Line SFX for Windows95/NT on X86"},
};

constexpr char kListHeading[] = "Self-extractor types for -sfx=<type>";
static_assert(sizeof kListHeading - 1 == 36);

bool fileExists(const std::string& path) { return !path.empty() && fileAccessible(path, 0) == 0; }

bool containsNoCase(std::string_view text, std::string_view part) {
  // Adding to the left side, rather than subtracting from the text's size, keeps the unsigned
  // arithmetic from wrapping when the part is longer than the text.
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (compareNoCase(text.substr(at), part, part.size()) == 0) return true;
  return false;
}

// Goes through a std::string because strtol needs a terminated string and a view has none. A field
// without leading digits gives 0.
int32_t decimalField(std::string_view text) {
  return static_cast<int32_t>(std::strtol(std::string(text).c_str(), nullptr, 10));
}

SfxModule moduleOf(ConstCentralRecord member) {
  SfxModule module;
  module.name = std::string(member.name().substr(0, kSfxNameLimit));
  parseModuleComment(member.comment(), &module);
  module.compressedSize = member.compressedSize();
  module.size = member.uncompressedSize();
  // The offset and the CRC together identify the member when the stub writer loads the directory
  // again.
  module.localHeaderOffset = member.localHeaderOffset();
  module.crc32 = member.crc();
  module.flags = member.flags();
  return module;
}

}  // namespace

void parseModuleComment(std::string_view comment, SfxModule* module) {
  size_t last = comment.rfind('|');
  if (last == std::string_view::npos) {
    module->description = std::string(comment);
    return;
  }
  std::string_view rest = comment.substr(0, last);
  // "Demo|7|1|2|" gives value3 2, value2 1, id 7 and the description "Demo". With fewer fields the
  // loop stops early: "Demo|7|" sets value3 to 7 and leaves the id at its default.
  for (int32_t* field : {&module->value3, &module->value2, &module->id}) {
    size_t bar = rest.rfind('|');
    if (bar == std::string_view::npos) break;
    *field = decimalField(rest.substr(bar + 1));
    rest = rest.substr(0, bar);
  }
  module->description = std::string(rest.substr(0, rest.find('|')));
}

std::optional<std::string> findSfxDataFile(std::string_view programPath) {
  std::string local(kDataFileName);
  if (fileExists(local)) {
    std::string full;
    // Made a full path so that it names the same file even if the current directory changes later.
    fullPathName(&full, local);
    return full;
  }
  std::string named = getEnvironment("QVSFXDATA");
  // The variable must hold the path of the file itself, with the usual name somewhere in it in any
  // letter case; a directory alone is not accepted.
  if (containsNoCase(named, kDataFileName) && fileExists(named)) return named;
  size_t slash = programPath.rfind('/');
  if (slash == std::string_view::npos) slash = programPath.rfind('\\');
  if (slash != std::string_view::npos) {
    // Keeps the separator: "/opt/q/prog" gives "/opt/q/qvsfxs.dat". A program path without a
    // separator skips this place.
    std::string beside = std::string(programPath.substr(0, slash + 1)) + local;
    if (fileExists(beside)) return beside;
  }
  return std::nullopt;
}

std::vector<SfxModule> readSfxModules(const std::string& path) {
  std::vector<SfxModule> modules;
  FileStream file(path, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!file.isOpen()) return modules;
  CentralDirectory directory;
  if (directory.load(file, file.size(), kModuleLimit)) return modules;
  for (CentralEntry entry : directory.directoryOrder()) {
    ConstCentralRecord member(entry);
    // Compares the beginning only, so longer names that start this way are left out too.
    if (member.name().starts_with(kBuiltInWin32)) continue;
    modules.push_back(moduleOf(member));
  }
  return modules;
}

void buildSfxTypes(SfxRecords& records, std::string_view programPath) {
  records.sfxDataPath = findSfxDataFile(programPath);
  // Both lists are cleared before filling, so a second call replaces the entries instead of
  // doubling them.
  records.sfxModules.clear();
  if (records.sfxDataPath) records.sfxModules = readSfxModules(*records.sfxDataPath);
  records.sfxTypes.clear();
  for (const BuiltInType& type : kBuiltInTypes) records.sfxTypes.push_back({type.name, type.id});
  for (const SfxModule& module : records.sfxModules) records.sfxTypes.push_back({module.name, module.id});
}

std::string_view builtInDescription(int32_t type) {
  for (const BuiltInType& builtIn : kBuiltInTypes)
    if (builtIn.id == type) return builtIn.description;
  return {};
}

void listSfxTypes(const SfxRecords& records) {
  if (records.sfxTypes.empty()) return;
  endLine();
  printLine(kListHeading);
  // NONE and UNKNOWN are choices, not stubs, and are not listed.
  constexpr size_t kBuiltIns = std::size(kBuiltInTypes);
  for (size_t i = 2; i < records.sfxTypes.size(); ++i) {
    // Wraps around for the built-in rows, where it is not used. With six built-ins, row 7 is
    // module 1.
    size_t module = i - kBuiltIns;
    std::string description = i < kBuiltIns ? std::string(kBuiltInTypes[i].description)
                              : module < records.sfxModules.size() ? records.sfxModules[module].description
                                                                   : std::string();
    printFormat("   %-14s - %s", records.sfxTypes[i].keyword.c_str(), description.c_str());
    endLine();
  }
}

}  // namespace qarvo
