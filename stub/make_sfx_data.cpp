// Makes the stub data file qvsfxs.dat at build time, with the program's own
// writer, deflate and encryption: each stub becomes one member, named for
// its type, whose data is the stub with its first 65,535 bytes scrambled,
// deflated at level 9 and encrypted with the module password, and whose
// comment is "description|id|0|0|".
//
//   qarvo25_sfx_data OUTPUT PASSWORD (NAME ID DESCRIPTION STUB)...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/settings.h"
#include "console/output.h"
#include "platform/platform.h"
#include "platform/stream.h"
#include "select/member_queue.h"
#include "select/update.h"
#include "sfx/scramble.h"
#include "zip/archive_writer.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

struct ModuleSource {
  std::string name;
  std::string id;
  std::string description;
  std::string stubPath;
};

bool readWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  FileStream file(path, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!file.isOpen()) return false;
  bytes->resize(file.size());
  uint32_t got = 0;
  return file.read(bytes->data(), file.size(), &got) == 0 && got == file.size();
}

bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  FileStream file(path, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  uint32_t written = 0;
  return file.isOpen() && file.write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written) == 0 &&
         written == bytes.size();
}

// The member's comment goes into the record the writer made for it.
bool setLastComment(ArchiveWriter& writer, const std::string& comment) {
  ConstCentralRecord record(writer.pending().last());
  std::vector<uint8_t> image = rebuildCentralRecord(record, record.name(), record.extra(), comment);
  return writer.pending().replaceLast(image);
}

bool addModule(ArchiveWriter& writer, const ModuleSource& source, const UpdateSettings& settings,
               const std::string& scratchPath) {
  std::vector<uint8_t> stub;
  if (!readWhole(source.stubPath, &stub)) return false;
  unscramble(scrambledPart(stub));
  if (!writeWhole(scratchPath, stub)) return false;
  FileRecord file;
  file.path = scratchPath;
  file.archiveName = source.name;
  file.size = static_cast<uint32_t>(stub.size());
  file.attributes = kAttrArchive;
  file.dosDateTime = currentDosDateTime();
  MemberQueue queue({}, memberCompression(writer, settings), 1);
  bool added = addNewFile(writer, file, settings, &queue);
  deleteFile(scratchPath);
  return added && setLastComment(writer, source.description + "|" + source.id + "|0|0|");
}

int makeDataFile(const std::string& output, const std::string& password, const std::vector<ModuleSource>& modules) {
  deleteFile(output);
  ZipArchive archive;
  archive.configure({.forWriting = true});
  archive.setArchiveName(output, {.keepAsGiven = true});
  if (!archive.openArchive()) return 1;
  archive.readEndRecord();
  UpdateSettings settings;
  settings.level = 9;
  settings.encrypt = true;
  settings.password = password;
  settings.extendedAttributes = false;
  settings.writer.target = archive.name();
  settings.writer.direct = true;
  ArchiveWriter writer(archive, settings.writer);
  for (const ModuleSource& module : modules)
    if (!addModule(writer, module, settings, output + "." + module.name)) return 1;
  std::vector<uint8_t> endRecord = buildEndRecord("");
  writer.finishArchive(endRecord);
  archive.closeArchive();
  return 0;
}

}  // namespace
}  // namespace qarvo

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 4 != 0) {
    std::fprintf(stderr, "usage: %s OUTPUT PASSWORD (NAME ID DESCRIPTION STUB)...\n", argv[0]);
    return 2;
  }
  static qarvo::ConsoleSettings quiet;
  quiet.silent = true;
  qarvo::useConsoleSettings(&quiet);
  std::vector<qarvo::ModuleSource> modules;
  for (int i = 3; i < argc; i += 4) modules.push_back({argv[i], argv[i + 1], argv[i + 2], argv[i + 3]});
  return qarvo::makeDataFile(argv[1], argv[2], modules);
}
