// Command headers and the date filter lines.
#include "cli/headers.h"

#include <string>

#include "cli/job_options.h"
#include "console/output.h"
#include "console/texts.h"

namespace qarvo {

// Prints what precedes a command's output, reading the global jobOptions. An option line appears
// when a setting differs from its usual value, here 6, -1 and 5 for attributes, mask and level;
// the action and archive name follow. A new archive is announced as created whatever the command,
// because creating is tested first. Header, delete and self-extractor runs skip the lines about
// choosing and compressing files.
void printAddHeader(bool creating, std::string_view archiveName) {
  const JobOptions& job = jobOptions;
  Command command = job.command;
  if (command != Command::Header && command != Command::SfxFromArchive && command != Command::Delete) {
    if (job.skipAttributes != 6)
      printOptionLine(" Including files with attributes: " + job.attributeText(job.skipAttributes));
    if (job.attributeMask != -1)
      printOptionLine(" Masking file attributes: " + job.attributeText(job.attributeMask));
    if (job.passwordGiven) printOptionLine(" Encrypting files");
    if (job.level != 5) printOptionLine(std::string(" Using compression level ") + levelText(job.level));
  }
  if (!job.extendedAttributes) printOptionLine(" Excluding Extended Attributes");
  if (job.shortNames) printOptionLine(" Converting long file names to short file names");
  if (job.preview) printOptionLine(" Using Preview Option");
  endLine();
  if (creating)
    writeText(texts::kActionCreate);
  else if (command == Command::Freshen)
    writeText(texts::kActionFreshen);
  else if (command == Command::Delete)
    writeText(texts::kActionDelete);
  else
    writeText(texts::kActionUpdate);
  writeText(job.makeSfx ? texts::kKindSfx : texts::kKindArchive);
  printVisible(archiveName);
}

void printExtractHeader(bool firstArchive, std::string_view archiveName) {
  const JobOptions& job = jobOptions;
  // Later archives of the same run get just the action and name, since the options do not change
  // between them.
  if (firstArchive) {
    // -8 is the usual mask here, where the add header has -1. Testing writes no files, so a mask
    // would mean nothing.
    if (job.command != Command::Test && job.attributeMask != -8)
      printOptionLine(" Masking file attributes: " + job.attributeText(job.attributeMask));
    if (!job.extendedAttributes) printOptionLine(" Excluding Extended Attributes");
    if (job.passwordGiven) printOptionLine(" Decrypting Encrypted files");
  }
  endLine();
  // Print and console runs also say "Extracting".
  printText(job.command == Command::Test ? "Testing" : "Extracting");
  writeText(texts::kExtractFrom);
  printVisible(archiveName);
}

void printViewHeader(std::string_view archiveName) {
  writeText(texts::kViewLabel);
  printVisible(archiveName);
}

void printDateFilterLines() {
  // Both lines appear when dateFilter is 3; handleDate sets the bits.
  if (jobOptions.dateFilter & 1) printOptionLine(" Files after date: " + dateText(jobOptions.afterDate));
  if (jobOptions.dateFilter & 2) printOptionLine(" Files before date: " + dateText(jobOptions.beforeDate));
}

}  // namespace qarvo
