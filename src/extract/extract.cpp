// The driver of extract, test, console and print: sort and select the
// members, then for each one check it, find its data, set up decryption and
// the destination, decode it through the method's decoder into
// writeOutput, compare the CRC-32, and restore times and attributes.
// Folders made for directory members get their times last, once everything
// inside them is written: writing a file into a folder would move the
// folder's modification time on again.
#include "extract/extract.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/console_io.h"
#include "console/errors.h"
#include "console/output.h"
#include "console/texts.h"
#include "codec/dcl.h"
#include "codec/explode.h"
#include "codec/unshrink.h"
#include "extract/extract_context.h"
#include "extract/output_names.h"
#include "platform/platform.h"
#include "zip/member_info.h"
#include "zip/member_layout.h"
#include "zip/zip_archive.h"

namespace qarvo {
namespace {

constexpr uint16_t kHighestVersion = 25;

// The password of the archive's members: asked once, then used for each.
struct PasswordState {
  bool known = false;
  std::string text;
};

// Extract and test give the seal's verdict; console and print output is
// the members' data alone.
bool verifiesSeal(Command command) { return command == Command::Extract || command == Command::Test; }

bool isDirectoryName(std::string_view name) { return !name.empty() && name.back() == '/'; }

// Freshen and update compare the member with the file it would replace.
bool passesExtractMode(const ZipArchive& archive, ConstCentralRecord member, const ExtractSettings& settings) {
  bool directory = isDirectoryName(member.name());
  Command command = settings.command;
  bool recurse = settings.output.recurse;
  if (settings.extractMode == ExtractMode::All) return !directory || recurse || command == Command::Test;
  if (command != Command::Extract && command != Command::Test) return !directory || recurse;
  std::string path = archive.destination() + outputNameOf(member.name());
  if (path.size() > pathLimit()) return false;
  FileInfo info;
  SearchHandle search = findFirst(path, &info);
  bool found = search != nullptr;
  if (search) findClose(search);
  bool older = found && info.modified < member.dateTime();
  bool process = settings.extractMode == ExtractMode::Update ? (!found || older) : older;
  return process && (!directory || recurse);
}

std::unique_ptr<FileStream> openPrintDevice(const std::string& device) {
  uint32_t attributes = 0;
  getAttributes(device, &attributes);
  auto stream = std::make_unique<FileStream>(
      device, Access::ReadWrite, Share::Read,
      attributes == kAttrInvalid ? Disposition::CreateAlways : Disposition::OpenExisting);
  if (!stream->isOpen()) fatalError(Fatal::CantOpenForWrite, device.c_str());
  stream->seek(0, 2);
  return stream;
}

const char* progressLabel(uint16_t method) {
  switch (method) {
    case 0: case 7: return "   Extracting";
    case 1: return "  Unshrinking";
    case 2: case 3: case 4: case 5: return "   Unreducing";
    case 6: return "    Exploding";
    case 8: case 9: return "    Inflating";
    case 10: return "DCL Exploding";
    default: return "Unknown compression method for file";
  }
}

// outputName is the name the member goes out under: for extract, the path
// finally chosen (after a Rename answer, the new one).
void printProgress(ConstCentralRecord member, const std::string& outputName, const ExtractSettings& settings) {
  if (settings.command == Command::Test)
    writeText(texts::kTestLabel);
  else
    printText(progressLabel(member.method()));
  writeText(texts::kProgressSeparator);
  printVisible(outputName);
  printSpaces(2);
  switch (settings.command) {
    case Command::Console:
      writeText(texts::kToConsole);
      endLine();
      break;
    case Command::Print:
      printFormat("<to %s>", settings.printDevice.c_str());
      break;
    case Command::Test: {
      size_t length = member.name().size();
      printSpaces(length < 12 ? static_cast<int>(13 - length) : 1);
      break;
    }
    default:
      break;
  }
  flushOutput();
}

// The warning for a decoder's failure; none when the sink failed, which has
// reported why itself.
std::optional<Warning> inflateWarning(int result) {
  switch (result) {
    case kInflateBadTable: return Warning::DeflateBadTable;
    case kInflateBadBlockType: return Warning::DeflateBadBlockType;
    case kInflateUnexpectedEnd: return Warning::UnexpectedEnd;
    default: return std::nullopt;
  }
}

std::optional<Warning> explodeWarning(int result) {
  switch (result) {
    case kExplodeBadTable: return Warning::ImplodedBadTable;
    case kExplodeBadLiteralTable: return Warning::ImplodedBadLiteralTable;
    default: return std::nullopt;
  }
}

// Whether this build decodes the method is settled before anything is
// written: the warning that refuses the member, or none.
std::optional<Warning> methodRefusal(uint16_t method) {
  switch (method) {
    case kMethodStored:
    case kMethodShrunk:
    case kMethodImploded:
    case kMethodDeflated:
    case kMethodEnhancedDeflated:
    case kMethodDclImploded:
      return std::nullopt;
    case 2: case 3: case 4: case 5:
      return Warning::CantExtractReduced;
    case 7:
      return Warning::CantExtractTokenized;
    default:
      return Warning::UnknownMethod;
  }
}

// A folder made for a directory member, and the times and permissions it
// is to get once its contents are in (a folder without write permission
// could take none of them).
struct MadeFolder {
  std::string path;
  DosDateTime modified;
  std::optional<FileTimes> ntfsTimes;
  std::optional<uint16_t> unixMode;
};

void setTimes(FileHandle handle, const std::string& path, DosDateTime modified,
              const std::optional<FileTimes>& ntfsTimes, int storedTimes) {
  if (ntfsTimes)
    setFileTimes(handle, path, nullptr, nullptr, nullptr, ntfsTimes->data(), storedTimes);
  else
    setFileTimes(handle, path, nullptr, nullptr, &modified, nullptr, storedTimes);
}

// Runs the decoder of a method methodRefusal accepts; returns false when it
// failed (its warning has been given and the CRC is not compared).
bool decode(ExtractContext& context, ConstCentralRecord member, const std::string& memberName) {
  switch (member.method()) {
    case kMethodStored:
      context.copyStored();
      return true;
    case kMethodShrunk:
      // A failed member has no message of its own; its CRC is not compared.
      return unshrink(context.source(), context.output(), context.expectedSize()) == kUnshrinkOk;
    case kMethodImploded: {
      int result = explode(context.source(), context.output(), member.flags(), context.expectedSize());
      if (result == kExplodeOk) return true;
      if (std::optional<Warning> failure = explodeWarning(result)) warning(*failure, memberName.c_str(), true);
      return false;
    }
    case kMethodDclImploded: {
      int result = dclExplode(context.source(), context.output(), context.expectedSize());
      if (result == kDclOk) return true;
      // DCL data has no warnings of its own: a failure is reported as a bad
      // table of imploded data.
      if (result > 0) warning(Warning::ImplodedBadTable, "", true);
      return false;
    }
    default: {
      int result =
          context.inflater().decode(context.source(), context.output(), member.method() == kMethodDeflated);
      if (result == kInflateOk) return true;
      if (std::optional<Warning> failure = inflateWarning(result)) warning(*failure, "", true);
      return false;
    }
  }
}

class MemberExtractor {
 public:
  MemberExtractor(ZipArchive& archive, ExtractContext& context, ExtractSettings& settings)
      : archive_(archive),
        context_(context),
        settings_(settings),
        layout_(archive.entries(), archive.endRecord()) {}

  // 0 to go on, nonzero to stop the command.
  int extract(CentralEntry entry);
  // Gives the folders made for directory members their stored times and
  // permissions.
  void restoreFolders();
  uint32_t done() const { return done_; }

 private:
  bool setUpDecryption(ConstCentralRecord member, const std::string& outputName);
  void restoreTimes(ConstCentralRecord member, const std::optional<FileTimes>& ntfsTimes);
  void restoreAttributes(ConstCentralRecord member);
  bool overlapsOthers(ConstCentralRecord member, uint64_t end, const std::string& outputName);

  ZipArchive& archive_;
  ExtractContext& context_;
  ExtractSettings& settings_;
  MemberLayout layout_;
  PasswordState password_;
  std::vector<MadeFolder> folders_;
  CheckedFolders checkedFolders_;
  uint32_t done_ = 0;
};

bool MemberExtractor::setUpDecryption(ConstCentralRecord member, const std::string& outputName) {
  if (!settings_.passwordGiven) {
    warning(Warning::SkippingEncrypted, std::string(member.name()).c_str(), true);
    return false;
  }
  EncryptionHeader header;
  archive_.readExactly(header.data(), header.size());
  if (!password_.known) {
    if (settings_.password) {
      password_.text = *settings_.password;
    } else {
      char typed[100] = {};
      consoleIo().readPassword(typed, sizeof typed, false);
      password_.text = typed;
      memset(typed, 0, sizeof typed);
    }
    password_.known = true;
  }
  CryptKeys keys;
  if (!checkEncryptionHeader(keys, password_.text, header, member.flags(), member.crc(), member.dateTime())) {
    warning(Warning::IncorrectPassword, outputName.c_str(), true);
    return false;
  }
  context_.enableDecryption(keys);
  return true;
}

void MemberExtractor::restoreTimes(ConstCentralRecord member, const std::optional<FileTimes>& ntfsTimes) {
  FileStream* sink = context_.sink();
  if (sink) setTimes(sink->handle(), sink->path(), member.dateTime(), ntfsTimes, settings_.storedTimes);
}

// Set while the file is still open, after its times (the archive bit's
// record holds them); the stored permission bits say more than the
// read-only attribute can, so they win over it.
void MemberExtractor::restoreAttributes(ConstCentralRecord member) {
  FileStream* sink = context_.sink();
  if (!sink) return;
  std::optional<uint16_t> mode = storedUnixMode(member);
  setAttributes(sink->handle(), sink->path(), creationAttributes(member, settings_.output.attributeMask),
                mode ? std::optional<uint32_t>(*mode) : std::nullopt);
}

// A member that lies over another, or over the central directory, is
// neither extracted nor tested as good, whatever its CRC says.
bool MemberExtractor::overlapsOthers(ConstCentralRecord member, uint64_t end, const std::string& outputName) {
  Overlap overlap = layout_.overlapOf(member, end);
  if (overlap == Overlap::kNone) return false;
  const char* what = overlap == Overlap::kMember ? " - its data lies over another member's"
                                                 : " - its data lies over the central directory";
  warning(Warning::UnexpectedSize, (outputName + what).c_str(), true);
  return true;
}

void MemberExtractor::restoreFolders() {
  for (const MadeFolder& folder : folders_) {
    setTimes(kInvalidHandle, folder.path, folder.modified, folder.ntfsTimes, settings_.storedTimes);
    if (folder.unixMode) setPermissions(folder.path, *folder.unixMode);
  }
}

int MemberExtractor::extract(CentralEntry entry) {
  ConstCentralRecord member(entry);
  Command command = settings_.command;
  std::string outputName = outputNameOf(member.name());
  context_.setOutputName(outputName);
  int version = versionToExtract(member.versionNeeded());
  if (version > kHighestVersion) {
    char text[300];
    snprintf(text, sizeof text, "%d.%d to extract: %s", version / 10, version % 10, outputName.c_str());
    warning(Warning::RequiresVersion, text, true);
    return 0;
  }
  if (std::optional<Warning> refusal = methodRefusal(member.method())) {
    warning(*refusal, outputName.c_str(), true);
    return 0;
  }
  uint32_t dataStart = archive_.locateLocalHeader(entry);
  if (overlapsOthers(member, uint64_t{dataStart} + member.compressedSize(), outputName)) return 0;
  std::optional<FileTimes> ntfsTimes;
  if (settings_.extendedAttributes) ntfsTimes = readNtfsExtra(archive_.localExtra());

  context_.resetWrittenCount();
  uint32_t compressed = member.compressedSize();
  if (member.flags() & 1) {
    if (!setUpDecryption(member, outputName)) return 0;
    compressed = compressed >= kEncryptionHeaderSize ? compressed - kEncryptionHeaderSize : 0;
  }

  if (command == Command::Extract) {
    PreparedOutput prepared =
        prepareOutput(archive_.destination(), member, outputName, settings_.output, checkedFolders_);
    switch (prepared.action) {
      case OutputAction::kStop: return 1;
      case OutputAction::kSkip: return 0;
      case OutputAction::kDirectory:
        folders_.push_back({prepared.path, member.dateTime(), ntfsTimes, storedUnixMode(member)});
        printProgress(member, prepared.path, settings_);
        ++done_;
        endLine();
        return 0;
      case OutputAction::kWrite:
      case OutputAction::kVolumeLabel:
        outputName = prepared.path;
        context_.setOutputName(outputName);
        context_.setSink(std::move(prepared.sink));
        break;
    }
  } else if (command == Command::Print) {
    context_.setSink(openPrintDevice(settings_.printDevice));
  } else {
    context_.dropSink();
  }
  printProgress(member, outputName, settings_);

  context_.setTransferSizes(compressed, member.uncompressedSize());
  // From here the member's data is read: its fingerprint is recomputed.
  archive_.beginMember(entry, false);
  bool decoded = decode(context_, member, outputName);
  if (command == Command::Extract) {
    if (!(member.externalAttributes() & kAttrVolume)) restoreTimes(member, ntfsTimes);
    restoreAttributes(member);
  }
  context_.dropSink();
  if (!decoded) return 0;
  // Data that ends before the member's size is as wrong as data whose CRC
  // differs, even when the bytes that did come check out.
  if (member.crc() != ~context_.runningCrc() || context_.written() < context_.expectedSize()) {
    archive_.crcMismatch(member, ~context_.runningCrc());
    warning(Warning::FailsCrcCheck, "", false);
    endLine();
    return 0;
  }
  if (command == Command::Test) writeText(texts::kTestPassed);
  if (verifiesSeal(command) && carriesSeal(member)) writeText(texts::kSealMark);
  ++done_;
  endLine();
  return 0;
}

}  // namespace

uint32_t extractMembers(ZipArchive& archive, ExtractSettings& settings) {
  auto members = archive.entries();
  if (members.empty()) return 0;
  ExtractContext context(&archive, settings.command == Command::Console);
  MemberExtractor extractor(archive, context, settings);
  int key = settings.sortKey;
  bool backwards = key >= kSortDescending;
  sortMembers(backwards ? key - kSortDescending : key, members);
  archive.resetAuthenticity();
  bool stopped = false;
  for (size_t i = 0; i < members.size(); ++i) {
    CentralEntry entry = members[backwards ? members.size() - 1 - i : i];
    ConstCentralRecord member(entry);
    // Every member counts towards the seal: one whose data is not read
    // (not selected, skipped, or after the command stopped) with its
    // stored fingerprint.
    archive.beginMember(entry, true);
    if (!stopped && settings.selection.selects(member) && passesExtractMode(archive, member, settings))
      stopped = extractor.extract(entry) != 0;
    archive.endMember(member);
    archive.registerMember(member);
  }
  extractor.restoreFolders();
  if (verifiesSeal(settings.command)) archive.verifySeal();
  return extractor.done();
}

}  // namespace qarvo
