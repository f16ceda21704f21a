// applyConfiguration: after the command line is read, the configured
// per-command defaults become the settings in effect for the chosen command;
// during the configuration command, a setting given without naming its
// command is offered to each command it can be stored for.
#include <cstdint>

#include "cli/command_settings.h"
#include "cli/job_options.h"
#include "cli/parser.h"
#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "select/add_order.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

bool ask(const char* question) { return consoleIo().askYesNo(question) != 0; }

// Steps shared by the exclude, include, mask and volume settings: outside
// configuration the configured value for the command is taken unless the
// command line gave one; in configuration a given value is stored for the
// commands named, or offered to add and extract.
template <typename T>
void mergePerCommand(JobOptions& job, bool given, T& inEffect, T& forAdd, T& forExtract,
                     const char* addQuestion, const char* extractQuestion) {
  if (!given) {
    if (job.command == Command::Extract) inEffect = forExtract;
    if (job.addGiven) inEffect = forAdd;
    return;
  }
  if (job.command != Command::Configuration) return;
  if (!job.extractGiven && !job.addGiven) {
    if (ask(addQuestion)) forAdd = inEffect;
    if (ask(extractQuestion)) forExtract = inEffect;
    return;
  }
  if (job.extractGiven) forExtract = inEffect;
  if (job.addGiven) forAdd = inEffect;
}

void mergePaging(JobOptions& job) {
  if (!job.moreGiven) {
    if (job.command == Command::Extract || job.command == Command::Test) job.more = job.moreExtract;
    if (job.addGiven) job.more = job.moreAdd;
    if (job.command == Command::View) job.more = job.moreView;
  } else if (job.command == Command::Configuration) {
    if (!job.extractOrTestGiven && !job.addGiven && !job.viewGiven) {
      if (ask("Configure (Apply) specified More value for add ")) job.moreAdd = job.more;
      if (ask("Configure (Apply) specified More value for extract ")) job.moreExtract = job.more;
      if (ask("Configure (Apply) specified More value for view ")) job.moreView = job.more;
    } else {
      if (job.extractOrTestGiven) job.moreExtract = job.more;
      if (job.addGiven) job.moreAdd = job.more;
      if (job.viewGiven) job.moreView = job.more;
    }
  }
  job.more = job.command == Command::Configuration ? 0 : job.more;
}

void mergeSort(JobOptions& job) {
  if (job.command != Command::Configuration || !job.sortGiven || job.viewGiven || job.extractOrTestGiven ||
      job.addGiven)
    return;
  switch (job.sortKey) {
    case 0: case 2: case 3: case 4: case 5: case 10: case 11: case 12: case 13:
      if (ask("Configure (Apply) specified Sort value for add ")) job.sortAdd = job.sortKey;
      break;
  }
  if (ask("Configure (Apply) specified Sort value for extract ")) job.sortExtract = job.sortKey;
  if (ask("Configure (Apply) specified Sort value for view ")) job.sortView = job.sortKey;
}

// The order of added files follows sortAdd; ratio and CRC need members that
// do not exist yet and stop the run.
void checkAddOrder(JobOptions& job) {
  switch (job.sortAdd) {
    case 2: case 10: case 3: case 11: case 4: case 12: case 5: case 13: return;
    case 6: fatalError(Fatal::UnknownSubOption, "sort=ratio");
    case 14: fatalError(Fatal::UnknownSubOption, "sort=-ratio");
    case 7: fatalError(Fatal::UnknownSubOption, "sort=crc");
    case 15: fatalError(Fatal::UnknownSubOption, "sort=-crc");
    default: job.sortAdd = 0; return;
  }
}

}  // namespace

void applyConfiguration() {
  JobOptions& job = jobOptions;
  bool silenced = false;
  if (job.command == Command::Configuration && job.silentGiven && job.console.silent) {
    job.console.silent = 0;
    showBanner();
    job.console.silent = ask("Confirm configuration setting: silent=enabled") ? 1 : 0;
  }
  if (job.console.silent) {
    silenced = true;
    job.console.silent = 0;
    if (job.command == Command::Default) showBanner();
  }
  if (job.command == Command::Configuration && job.moveGiven && job.move &&
      !ask("Confirm configuration setting: move=enabled"))
    job.move = 0;

  if (job.command == Command::Add && !job.incremental && !job.addModeGiven) {
    // The configured add mode is stored as the number of its command.
    Command configured = static_cast<Command>(job.addModeDefault);
    job.command = configured == Command::IncrementalKeyword ? Command::Incremental : configured;
    job.incremental = configured == Command::Incremental;
  }
  if (!job.extractModeGiven) {
    if (job.command == Command::Test) job.extractMode = job.testModeDefault;
    if (job.command == Command::Extract) job.extractMode = job.extractModeDefault;
  }

  mergePerCommand(job, job.excludeGiven, job.excludeSpecs, job.excludeSpecsAdd, job.excludeSpecsExtract,
                  "Configure (Apply) specified Exclude value for add ",
                  "Configure (Apply) specified Exclude value for extract ");
  mergePerCommand(job, job.includeGiven, job.includeSpecs, job.includeSpecsAdd, job.includeSpecsExtract,
                  "Configure (Apply) specified Include value for add ",
                  "Configure (Apply) specified Include value for extract ");
  mergePerCommand(job, job.maskGiven, job.attributeMask, job.attributeMaskAdd, job.attributeMaskExtract,
                  "Configure (Apply) specified Mask value for add ",
                  "Configure (Apply) specified Mask value for extract ");
  mergePerCommand(job, job.volumeGiven, job.volumeLabels, job.volumeLabelsAdd, job.volumeLabelsExtract,
                  "Configure (Apply) specified Volume value for add ",
                  "Configure (Apply) specified Volume value for extract ");
  mergePaging(job);

  if (job.command == Command::Configuration) {
    if (job.directoriesGiven)
      job.directoryDefault = job.recurse ? 1 : 0;
    else if (!job.recurse)
      job.directoryDefault = 0;
  }
  mergeSort(job);
  checkAddOrder(job);
  fileSelection().setAddOrder(addOrderFor(job.sortAdd));
  ExtractMode extractMode = static_cast<ExtractMode>(job.extractMode);
  bool replacesOlder = extractMode == ExtractMode::Freshen || extractMode == ExtractMode::Update;
  if (replacesOlder && job.command != Command::Configuration)
    job.overwriteMode = static_cast<int>(OverwriteMode::All);
  if (silenced) job.console.silent = 1;
}

}  // namespace qarvo
