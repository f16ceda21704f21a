// The archive name rules: completion of the name typed on the command line
// and the choice of the extraction destination.
#include "zip/zip_archive.h"

#include <memory>

#include "platform/platform.h"

namespace qarvo {
namespace {

std::unique_ptr<ZipArchive> instance;

bool endsWithNoCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         compareNoCase(name.substr(name.size() - ending.size()), ending, ending.size()) == 0;
}

bool hasArchiveExtension(std::string_view name) {
  for (std::string_view ending : kArchiveEndings)
    if (endsWithNoCase(name, ending)) return true;
  return false;
}

bool isSlash(char c) { return c == '/' || c == '\\'; }

// A file of exactly the name typed is the archive, whatever its extension
// (app.jar, doc.xps, a self-extractor without one): completing its name
// would miss it. A folder of that name is no archive.
bool namesExistingFile(const std::string& name) {
  uint32_t attributes = kAttrInvalid;
  getAttributes(name, &attributes);
  return attributes != kAttrInvalid && !(attributes & kAttrDirectory);
}

}  // namespace

ZipArchive& zipArchive() {
  if (!instance) instance = std::make_unique<ZipArchive>();
  return *instance;
}

void createZipArchive() { zipArchive(); }
void deleteZipArchive() { instance.reset(); }

void ZipArchive::setArchiveName(std::string_view name, NameRules rules) {
  givenName_ = copyName(name);
  extensionAdded_ = false;
  if (givenName_.empty() || givenName_.back() == '.' || rules.keepAsGiven || hasArchiveExtension(givenName_) ||
      namesExistingFile(givenName_))
    return;
  extensionAdded_ = true;
  givenName_ += rules.selfExtractor ? ".exe" : ".zip";
}

bool ZipArchive::trySetDestination(std::string_view name) {
  if (!destination_.empty() || name.empty()) return false;
  bool qualifies = isSlash(name.back()) || isSlash(name.front()) ||
                   name.find(':') != std::string_view::npos;
  if (!qualifies) {
    std::string path(name);
    toForwardSlashes(path);
    qualifies = name.find_first_of("*?") == std::string_view::npos && isDirectory(path);
  }
  if (!qualifies) return false;
  destination_ = std::string(name);
  toForwardSlashes(destination_);
  char last = name.back();
  if (last != ':' && !isSlash(last)) destination_ += '/';
  return true;
}

void ZipArchive::setSfxName(std::string_view name) {
  sfxName_ = std::string(name.substr(0, pathLimit()));
}

}  // namespace qarvo
