// Writing the self-extractor stub in front of an archive. The update
// driver calls writeSfxStub before the first member; the stub goes out
// through the writer's own write, so every offset written after it counts
// its length and the archive is an ordinary ZIP file to every reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sfx/sfx_types.h"

namespace qarvo {

class ArchiveWriter;
class ZipArchive;

// The password the modules of the stub data file are encrypted with: one
// build setting, shared by the program and the tool that makes the file.
inline constexpr const char* kModulePassword = QARVO_SFX_MODULE_PASSWORD;

// What an update asks of its stub.
struct SfxSettings {
  int32_t sfxType = kSfxKeep;   // kSfxKeep when the update keeps the old stub
  std::optional<std::string> dataPath;
  std::vector<SfxModule> modules;
  std::string modulePassword = kModulePassword;
  // The program of the built-in Windows type; empty when the build has
  // none, and that type then writes no stub.
  std::span<const uint8_t> windowsStub;
};

// Writes the stub of the type: nothing for NONE (or a type without a
// stub), the archive's own leading bytes for UNKNOWN, a built-in stub, or
// the module of the data file with that id. A module whose encryption
// header does not open with the module password gives W20 and no stub.
// Sets the writer's stubIsExecutable for a stub that begins with "MZ"
// (never for DOSFULL and JRDOS), and outputIsProgram for one that is a
// program of this system.
void writeSfxStub(ArchiveWriter& writer, const SfxSettings& settings);

// Where the members of the open archive begin: the smallest local header
// offset on the first disk, or the central directory's offset when there
// are no members; 0 for a new archive.
uint32_t archiveDataStart(ZipArchive& archive);

}  // namespace qarvo
