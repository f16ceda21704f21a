// Settings handed down to the commands, made from the job's options. The
// options hold modes as the numbers the configuration stores; here they
// become the commands' own types.
#include "cli/command_settings.h"

#include "cli/windows_stub.h"
#include "console/errors.h"
#include "platform/ordered_work.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/stream.h"

namespace qarvo {
namespace {

// ScanSettings and MemberSelection both get their dates here, so the scan and the choice of
// members work from the same three options.
DateFilter dateFilterOf(const JobOptions& job) { return {job.dateFilter, job.afterDate, job.beforeDate}; }

// The name test holds no list of its own. It asks fileSelection() at each call, so names added to
// that list after this returns still count, while the dates are fixed now.
MemberSelection memberSelectionOf(const JobOptions& job) {
  return {[](std::string_view name) { return fileSelection().isSelectedMember(name); }, dateFilterOf(job)};
}

// The identity file lies beside the configuration store: its first line is
// the code, its second the name.
constexpr const char* kIdentityFileName = "identity";
// The file is read once, up to this many bytes, and whatever lies beyond is ignored. The two short
// lines it should hold fit easily.
constexpr uint32_t kIdentityFileLimit = 1024;

// An empty result means there is no registry path to lie beside; identityFromFile takes it as no
// identity.
std::string identityFilePath() {
  std::string store = registryPath();
  return store.empty() ? std::string() : siblingPath(store, kIdentityFileName);
}

// Returns the line that starts at *at and moves *at past its newline, dropping one trailing
// carriage return. For "ABC123\r\nDepot" the first call returns "ABC123" and sets *at to 8; the
// second returns "Depot" and sets it to 13, the text's size. A call from there gives an empty
// line. The view points into text, which must outlive it.
std::string_view lineAt(std::string_view text, size_t* at) {
  size_t end = text.find('\n', *at);
  std::string_view line = text.substr(*at, end == std::string_view::npos ? std::string_view::npos : end - *at);
  *at = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// No path, a file that does not open and a failed read all give nullopt, as does whatever
// makeIdentityRecord refuses, so creatorIdentity has a single failure to report.
std::optional<IdentityRecord> identityFromFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  FileStream file(path, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!file.isOpen()) return std::nullopt;
  std::string text(kIdentityFileLimit, '\0');
  uint32_t got = 0;
  if (file.read(text.data(), kIdentityFileLimit, &got) != 0) return std::nullopt;
  // Cuts off the zero filler after the bytes read; otherwise a last line without a newline would
  // carry it into the name.
  text.resize(got);
  size_t at = 0;
  std::string_view code = lineAt(text, &at);
  std::string_view name = lineAt(text, &at);
  return makeIdentityRecord(code, name);
}

// "CODE Name": the code, one space, the name.
std::optional<IdentityRecord> identityFromText(std::string_view text) {
  // Only the first space divides, so the name may contain more: "ABC123 North Depot" gives
  // "ABC123" and "North Depot".
  size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return makeIdentityRecord(text.substr(0, space), text.substr(space + 1));
}

// Sealing with an empty or made-up identity would tell whoever checks the
// seal something false, so a missing or malformed one ends the run before
// anything is written.
IdentityRecord creatorIdentity() {
  // A non-empty variable wins outright. If it is malformed the run ends, without falling back to
  // the identity file.
  std::string given = getEnvironment("QARVO_IDENTITY");
  std::string path = identityFilePath();
  std::optional<IdentityRecord> identity = given.empty() ? identityFromFile(path) : identityFromText(given);
  if (identity) return *identity;
  std::string where = given.empty() ? "neither QARVO_IDENTITY nor " + (path.empty() ? "an identity file" : path) +
                                          " gives one"
                                    : "QARVO_IDENTITY is not \"CODE Name\"";
  // Nothing is returned after this call, so fatalError must not come back.
  fatalError(Fatal::UnknownOption,
             ("AUTHENTICITY - the creator's identity (a six-character code and a name of at most 58 bytes) "
              "is needed to seal: " + where).c_str());
}

}  // namespace

// sortAdd is taken as applyConfiguration left it, with keys that cannot order added files already
// turned into 0, so that step has to come first.
ScanSettings scanSettingsFor(const JobOptions& job) {
  ScanSettings scan;
  scan.command = job.command;
  scan.recurse = job.recurse != 0;
  scan.pathMode = job.pathMode;
  scan.skipAttributes = job.skipAttributes;
  scan.attributeMask = job.attributeMask;
  scan.dates = dateFilterOf(job);
  scan.shortNames = job.shortNames;
  scan.shortNameStyle = job.shortNameStyle;
  scan.sortAdd = job.sortAdd;
  scan.sfxType = job.sfxType;
  scan.compat204 = job.compat204 != 0;
  return scan;
}

// The one list shared by the whole run, made at the first call. applyConfiguration sets its add
// order and memberSelectionOf's test reads it, so callers must keep to the reference and not work
// on a copy.
FileSpecList& fileSelection() {
  static FileSpecList selection;
  return selection;
}

ArchiveSettings archiveSettingsFor(const JobOptions& job) {
  ArchiveSettings settings;
  // The fix command writes a new archive and only reads the damaged one.
  settings.forWriting = modifiesArchive(job.command) && job.command != Command::Fix;
  settings.mustExist = requiresExistingArchive(job.command);
  // The headers name the file written: the self-extractor of command 15,
  // or the -namesfx name of a self-extractor that an add writes.
  settings.namesSelfExtractor = job.command == Command::SfxFromArchive ||
                                (job.makeSfx && !zipArchive().sfxName().empty());
  // sfxType matters only when a self-extractor is being made; otherwise a type left in the options
  // has no effect here.
  settings.stubCannotSpan = job.makeSfx && (job.sfxType == 0 || job.sfxType == 1);
  settings.compat204 = job.compat204 != 0;
  return settings;
}

// An unset or empty key variable leaves the default key of SealSettings in place.
SealSettings sealSettingsFor(const JobOptions& job) {
  SealSettings settings;
  std::string key = getEnvironment("QARVO_SEAL_KEY");
  if (!key.empty()) settings.key = key;
  // Authenticity asked for with a command that does not modify the archive needs no identity, so
  // creatorIdentity, which can end the run, is called only when sealing.
  settings.sealing = job.authenticity && modifiesArchive(job.command);
  if (settings.sealing) settings.identity = creatorIdentity();
  return settings;
}

NameRules nameRulesFor(const JobOptions& job, bool commandNamed) {
  return {job.noZipExtension || job.decode, job.makeSfx && commandNamed};
}

SfxSettings sfxSettingsFor(const JobOptions& job) {
  SfxSettings settings;
  // Without makeSfx the type in the options is passed over and kSfxKeep stands in for it.
  settings.sfxType = job.makeSfx ? job.sfxType : kSfxKeep;
  settings.dataPath = job.sfxDataPath;
  settings.modules = job.sfxModules;
  settings.windowsStub = windowsStubImage();
  return settings;
}

UpdateSettings updateSettingsFor(const JobOptions& job) {
  UpdateSettings settings;
  settings.threads = workerCount(getEnvironment("QARVO_THREADS"));
  settings.command = job.command;
  settings.scan = scanSettingsFor(job);
  settings.selection = memberSelectionOf(job);
  settings.method = job.method;
  settings.dclMode = job.dclMode;
  settings.dclDictionarySize = static_cast<unsigned>(job.dclDictionarySize);
  settings.level = job.level;
  settings.extendedAttributes = job.extendedAttributes != 0;
  settings.compat204 = job.compat204 != 0;
  settings.encrypt = job.passwordGiven != 0;
  // A std::string cannot be made from a null pointer, so a missing password becomes an empty one.
  settings.password = job.password ? job.password : "";
  settings.commentMode = job.commentMode;
  settings.headerComment = job.headerComment != 0;
  settings.headerFile = job.headerFile;
  settings.headerText = job.headerText;
  // The stub settings are built now and owned by the lambda, so a later call does not depend on
  // job still existing.
  settings.writeStub = [sfx = sfxSettingsFor(job)](ArchiveWriter& writer) { writeSfxStub(writer, sfx); };
  settings.writesSelfExtractor = job.makeSfx || job.command == Command::SfxFromArchive;
  settings.move = job.move != 0;
  settings.incremental = job.incremental;
  settings.volumeLabels = job.volumeLabels != 0;
  settings.volumeRoot = job.volumeRoot;
  settings.writer.preview = job.preview != 0;
  settings.writer.tempDir = job.tempDir;
  settings.writer.zipDateMode = static_cast<ZipDateMode>(job.zipDateMode);
  settings.writer.span = job.span;
  return settings;
}

ExtractSettings extractSettingsFor(const JobOptions& job) {
  ExtractSettings settings;
  settings.command = job.command;
  settings.selection = memberSelectionOf(job);
  // The casts check nothing: the numbers must already be valid modes. applyConfiguration has to
  // run before this, since it fills in the default extract mode and turns overwriting to All for
  // freshen and update.
  settings.extractMode = static_cast<ExtractMode>(job.extractMode);
  settings.output.overwriteMode = static_cast<OverwriteMode>(job.overwriteMode);
  settings.output.recurse = job.recurse != 0;
  settings.output.pathMode = job.pathMode;
  settings.output.volumeLabels = job.volumeLabels != 0;
  settings.output.attributeMask = job.attributeMask;
  settings.storedTimes = job.storedTimes;
  settings.extendedAttributes = job.extendedAttributes != 0;
  settings.sortKey = job.sortExtract;
  settings.passwordGiven = job.passwordGiven != 0;
  // passwordGiven is carried separately, so a password that was asked for but has no text yet can
  // be told from none at all.
  if (job.password) settings.password = job.password;
  // PRN, the DOS and Windows name for the printer, is used only when no device was set.
  settings.printDevice = job.printDevice.value_or("PRN");
  return settings;
}

ViewSettings viewSettingsFor(const JobOptions& job) {
  ViewSettings settings;
  settings.layout = job.viewMode;
  settings.sortKey = job.sortView;
  settings.selection = memberSelectionOf(job);
  // Only the value 1 selects the 24-hour clock; unlike the flags tested against 0, other non-zero
  // values do not.
  settings.clock24 = job.clock24 == 1;
  settings.dateOrder = job.console.dateOrder;
  return settings;
}

RepairSettings repairSettingsFor(const JobOptions& job) {
  RepairSettings settings;
  settings.tempDir = job.tempDir;
  settings.threads = workerCount(getEnvironment("QARVO_THREADS"));
  return settings;
}

ConvertSettings convertSettingsFor(const JobOptions& job) {
  ConvertSettings settings;
  settings.overwriteMode = static_cast<OverwriteMode>(job.overwriteMode);
  settings.recurse = job.recurse;
  settings.pathMode = job.pathMode;
  settings.clock24 = job.clock24 == 1;
  return settings;
}

}  // namespace qarvo
