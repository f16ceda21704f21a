// ZipArchive: the archive of the run. It holds the archive name given on the
// command line (completed with its extension), the extraction destination,
// the name of a self-extractor to write, and the file selection.
#pragma once

#include <string>
#include <string_view>

#include "select/file_spec_list.h"

namespace qarvo {

class ZipArchive {
 public:
  // Stores the name (at most 259 characters, `\` turned into `/`) and adds
  // ".zip" (or ".exe" for a self-extractor when a command was named) unless
  // it already ends in a known extension or in a dot.
  void setArchiveName(std::string_view name, bool commandNamed);
  // Takes the name as the extraction destination if it qualifies and none
  // is set yet; returns true when it did.
  bool trySetDestination(std::string_view name);
  void setSfxName(std::string_view name);

  const std::string& givenName() const { return givenName_; }
  const std::string& destination() const { return destination_; }
  const std::string& sfxName() const { return sfxName_; }
  bool extensionAdded() const { return extensionAdded_; }
  FileSpecList& selection() { return selection_; }

 private:
  std::string givenName_;
  std::string destination_;
  std::string sfxName_;
  bool extensionAdded_ = false;
  FileSpecList selection_;
};

// The archive of the run, created at start-up.
ZipArchive& zipArchive();
void createZipArchive();
void deleteZipArchive();

}  // namespace qarvo
