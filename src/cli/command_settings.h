// The settings each command is handed: the command-line layer owns the
// job's options and the file selection, and gives the layers below only the
// part of them they act on, when the command starts.
#pragma once

#include "cli/job_options.h"
#include "convert/convert_settings.h"
#include "extract/extract.h"
#include "listing/list_members.h"
#include "repair/repair.h"
#include "select/file_spec_list.h"
#include "select/update.h"
#include "sfx/sfx_stub.h"
#include "zip/zip_archive.h"

namespace qarvo {

// The include and exclude specifications of the run, and the files a scan
// finds for them.
FileSpecList& fileSelection();

ArchiveSettings archiveSettingsFor(const JobOptions& job);
// The key of the seal, and for a command that writes the archive with
// -authenticity the creator's identity: without one the run ends here,
// before anything is written.
SealSettings sealSettingsFor(const JobOptions& job);
ScanSettings scanSettingsFor(const JobOptions& job);
NameRules nameRulesFor(const JobOptions& job, bool commandNamed);
// Without -sfx an update keeps the stub the archive has.
SfxSettings sfxSettingsFor(const JobOptions& job);
UpdateSettings updateSettingsFor(const JobOptions& job);
ExtractSettings extractSettingsFor(const JobOptions& job);
ViewSettings viewSettingsFor(const JobOptions& job);
RepairSettings repairSettingsFor(const JobOptions& job);
ConvertSettings convertSettingsFor(const JobOptions& job);

}  // namespace qarvo
