// The scan: walks the directories the include specifications name, tests
// every entry the system reports, and builds the found list.
//
// Speed: the found list carries hash indexes for paths and stored names (see
// found_index.h) and, for a new archive with an add order, an ordered set, so
// every test costs about constant or logarithmic time instead of a walk over
// all records found so far. A recursive scan lists each directory once and
// picks the files that match from that one listing, rather than searching
// for the pattern and again for the subdirectories; the full path of the
// directory is made once and the names appended to it.
//
// Symbolic links are followed: a link to a file is taken as the file, a link
// to a directory as the directory; but a directory is entered at most once
// per device and inode within one specification's walk, so a link that
// points back up the tree cannot make the walk endless.
#include <algorithm>
#include <new>

#include "console/errors.h"
#include "select/file_spec_list.h"
#include "select/short_names.h"
#include "platform/wildcard.h"

namespace qarvo {
namespace {

bool hasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool isAddFamily(Command command) {
  return command == Command::Add || command == Command::Update || command == Command::Freshen ||
         command == Command::Incremental;
}

bool hasDrive(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// Runs visit on every entry the system reports for pattern, in its order,
// while visit returns true.
template <typename Visit>
void forEachEntry(const std::string& pattern, Visit visit) {
  FileInfo info;
  SearchHandle search = findFirst(pattern, &info);
  if (!search) return;
  while (visit(info) && findNext(search, &info) == 0) {
  }
  findClose(search);
}

// The text after the first `/` of a full path (the drive goes with what is
// before it).
std::string_view afterFirstSlash(std::string_view full) {
  size_t slash = full.find('/');
  return slash == std::string_view::npos ? full : full.substr(slash + 1);
}

// The path as given, without a drive and without the leading `/`, "./" and
// "../" that lead outside the place of extraction. A name that merely
// begins with a dot (".profile") keeps it.
std::string_view withoutLeadingParents(std::string_view path) {
  if (hasDrive(path)) path.remove_prefix(2);
  for (;;) {
    if (path.starts_with('/')) {
      path.remove_prefix(1);
    } else if (path.starts_with("./") || path == ".") {
      path.remove_prefix(std::min<size_t>(path.size(), 2));
    } else if (path.starts_with("../") || path == "..") {
      path.remove_prefix(std::min<size_t>(path.size(), 3));
    } else {
      return path;
    }
  }
}

// A specification that names an existing folder, without wild cards, means
// the folder's files, as "folder/*.*" would ("src" and "src/" alike; with
// recursion, the folder's tree). Otherwise the folder alone would be taken,
// or nothing at all, which no one naming a folder wants.
std::string folderAsFiles(const std::string& spec) {
  if (spec.empty() || hasWildcards(spec)) return spec;
  std::string folder = spec;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!isDirectory(folder)) return spec;
  return (folder == "/" ? std::string() : folder) + "/*.*";
}

}  // namespace

bool FileSpecList::OrderRank::operator()(const FileRecord* a, const FileRecord* b) const {
  bool aFirst = order(*a, *b, sortAdd);
  bool bFirst = order(*b, *a, sortAdd);
  if (aFirst != bFirst) return aFirst;
  return a->sequence > b->sequence;
}

void FileSpecList::releaseFound() {
  found_ = foundLast_ = nullptr;
  foundCount_ = 0;
  index_.clear();
  ordered_.reset();
  records_.clear();
}

FileRecord* FileSpecList::scanFiles(const ScanContext& context) {
  releaseFound();
  newCount_ = 0;
  // The one-listing walk below filters names itself; the searches must use
  // the same rule.
  setNameMatcher(wildcardMatch);
  context_ = &context;
  stopped_ = false;
  archiveKey_ = nameKey(context.archiveFullPath);
  archiveNameKey_ = archiveKey_.substr(archiveKey_.rfind('/') + 1);
  fullPathName(&currentDirectory_, ".");
  const ScanSettings& settings = context.settings;
  if (settings.shortNames && settings.shortNameStyle == 0)
    shortPathName(&currentDirectory_, currentDirectory_);
  toForwardSlashes(currentDirectory_);
  if (context.archiveIsNew && settings.sortAdd != 0 && addOrder_)
    ordered_ = std::make_unique<OrderedSet>(OrderRank{addOrder_, settings.sortAdd});
  try {
    for (const std::string& typed : includes_) {
      if (stopped_) break;
      std::string spec = folderAsFiles(typed);
      size_t split = spec.rfind('/');
      if (split == std::string::npos) split = spec.rfind(':');
      scanDir_ = split == std::string::npos ? std::string() : spec.substr(0, split + 1);
      scanPattern_ = spec.substr(scanDir_.size());
      baseLength_ = static_cast<uint32_t>(scanDir_.size());
      entered_.clear();
      if (settings.recurse) markEntered(scanDir_);
      scanDirectory(scanDir_);
    }
  } catch (const std::bad_alloc&) {
    fatalError(Fatal::NoMemoryForFileList, nullptr);
  }
  context_ = nullptr;
  return found_;
}

void FileSpecList::scanDirectory(const std::string& dir) {
  std::string searchText = dir + scanPattern_;
  // A specification that names a directory only selects nothing.
  if (searchText.empty() || searchText.back() == '/' || searchText.back() == ':') return;
  fullPathName(&fullDir_, dir.empty() ? std::string(".") : dir);
  toForwardSlashes(fullDir_);
  if (!fullDir_.ends_with('/')) fullDir_ += '/';

  std::vector<FileInfo> subdirectories;
  scanMatching(dir, searchText, &subdirectories);
  if (!stopped_) enterSubdirectories(dir, subdirectories);
}

// Tests every entry that matches the pattern and, when recursing, collects
// the subdirectories of dir.
void FileSpecList::scanMatching(const std::string& dir, const std::string& searchText,
                                std::vector<FileInfo>* subdirectories) {
  auto keepDirectory = [&](const FileInfo& entry) {
    if (entry.attributes & kAttrDirectory) subdirectories->push_back(entry);
  };
  if (context_->settings.recurse && hasWildcards(scanPattern_)) {
    forEachEntry(dir + "*.*", [&](const FileInfo& entry) {
      if (wildcardMatch(scanPattern_.c_str(), entry.name.c_str())) testFile(entry, dir, searchText);
      keepDirectory(entry);
      return !stopped_;
    });
    return;
  }
  forEachEntry(searchText, [&](const FileInfo& entry) {
    testFile(entry, dir, searchText);
    return !stopped_;
  });
  if (context_->settings.recurse && !stopped_)
    forEachEntry(dir + "*.*", [&](const FileInfo& entry) {
      keepDirectory(entry);
      return true;
    });
}

void FileSpecList::enterSubdirectories(const std::string& dir,
                                       const std::vector<FileInfo>& subdirectories) {
  for (const FileInfo& sub : subdirectories) {
    if (stopped_) return;
    if (!entersDirectory(sub) || isExcluded(sub.name, dir.c_str())) continue;
    if (!enterOnce(sub)) continue;
    scanDirectory(dir + sub.name + "/");
  }
}

// A hidden directory (its name begins with a dot) is entered exactly when
// hidden files are selected, so a tree comes in whole or not at all; "."
// and ".." are never entered.
bool FileSpecList::entersDirectory(const FileInfo& directory) const {
  if (directory.name == "." || directory.name == "..") return false;
  return !(directory.attributes & kAttrHidden & static_cast<uint32_t>(context_->settings.skipAttributes));
}

// The directory a walk starts in counts as entered, so that a link back to
// it is not followed.
void FileSpecList::markEntered(const std::string& dir) {
  forEachEntry(dir + ".", [&](const FileInfo& top) {
    enterOnce(top);
    return false;
  });
}

// A file system without inode numbers cannot be tracked; its directories
// have no links to loop through.
bool FileSpecList::enterOnce(const FileInfo& directory) {
  if (directory.inode == 0) return true;
  return entered_.insert({directory.device, directory.inode}).second;
}

void FileSpecList::testFile(const FileInfo& entry, const std::string& dir,
                            const std::string& searchText) {
  const ScanSettings& job = context_->settings;
  if (limitReached()) return;
  uint32_t attributes = entry.attributes;
  bool directory = (attributes & kAttrDirectory) != 0;
  if (directory && !(job.recurse && job.pathMode != 0)) return;
  if (attributes & static_cast<uint32_t>(job.skipAttributes)) return;
  if (isExcluded(entry.name, searchText.c_str())) return;
  if (job.command == Command::Incremental && !(attributes & kAttrArchive)) return;
  if (!job.dates.admits(entry.modified)) return;
  if (entry.name == "." || entry.name == "..") return;
  std::string path = dir + entry.name;
  // Sizes are 32-bit in the archive: a larger file would be stored with a
  // wrapped size, a member no reader can extract.
  if (!directory && entry.sizeHigh != 0) {
    warning(Warning::CantOpenFile, (path + " - files of 4 GB or more cannot be stored").c_str(), true);
    return;
  }
  if (isArchiveItself(entry)) return;
  if (index_.hasPath(path)) return;

  std::string full;
  if (job.shortNames && job.shortNameStyle == 0) {
    shortPathName(&path, path);
    toForwardSlashes(path);
    if (job.pathMode == 1 || job.pathMode == 3) full = fullPath(path);
  } else if (job.pathMode == 1 || job.pathMode == 3) {
    full = fullDir_ + entry.name;
  }
  std::string recordPath = (full.empty() ? path : full) + (directory ? "/" : "");
  std::string name = storedName(recordPath);
  if (job.shortNames && job.shortNameStyle == 1) name = os2ShortName(name, attributes);

  if (isAddFamily(job.command) && findFound(name)) {
    if (!(job.shortNames && job.shortNameStyle == 1)) return;
    name = resolveShortNameClash(name, *this);
    if (name.empty()) return;
  }

  bool isMember = false;
  if (job.command == Command::Add || job.command == Command::Update || job.command == Command::Freshen) {
    std::optional<DosDateTime> memberTime;
    if (context_->findMember) memberTime = context_->findMember(name);
    isMember = memberTime.has_value();
    if (job.command == Command::Update && isMember && *memberTime >= entry.modified) return;
    if (job.command == Command::Freshen && (!isMember || *memberTime >= entry.modified)) return;
  }

  auto record = std::make_unique<FileRecord>();
  record->path = std::move(recordPath);
  record->archiveName = std::move(name);
  record->size = entry.size;
  record->dosDateTime = entry.modified;
  std::copy(std::begin(entry.fileTimes), std::end(entry.fileTimes), record->fileTimes);
  record->unixMode = entry.unixMode;
  record->owner = entry.owner;
  record->group = entry.group;
  record->plainFile = entry.plainFile;
  uint32_t kept = static_cast<uint32_t>(job.attributeMask) & 7u;
  record->attributes = (attributes & ~7u) | (attributes & kept);
  link(std::move(record));
  ++foundCount_;
  if (!isMember) ++newCount_;
}

uint32_t recordLimit(const ScanSettings& settings) {
  if (settings.sfxType == 1) return 512;
  return settings.compat204 ? 16384 : 65536;
}

bool FileSpecList::limitReached() {
  const ScanSettings& settings = context_->settings;
  uint32_t limit = recordLimit(settings);
  bool reached = foundCount_ >= limit;
  if (!reached && (settings.command == Command::Add || settings.command == Command::Update))
    reached = uint64_t{context_->memberCount} + newCount_ + 1 >= limit;
  if (!reached) return false;
  if (context_->tooManyFiles)
    context_->tooManyFiles(context_->archiveName);
  else
    internalError(Internal::TooManyFiles, context_->archiveName.c_str());
  stopped_ = true;
  return true;
}

// The archive is the file the open archive is, by whatever name the scan
// reaches it (a symbolic link, another hard link); a new one, which is not
// there yet, is known by its path. Names compare as the system compares
// them, so a file whose name differs only in letter case is another file
// on a system that tells the two apart.
bool FileSpecList::isArchiveItself(const FileInfo& entry) const {
  if (context_->archiveInode != 0 && entry.inode == context_->archiveInode &&
      entry.device == context_->archiveDevice)
    return true;
  if (archiveKey_.empty() || nameKey(entry.name) != archiveNameKey_) return false;
  return nameKey(fullDir_ + entry.name) == archiveKey_;
}

std::string FileSpecList::fullPath(const std::string& path) const {
  std::string full;
  fullPathName(&full, path);
  toForwardSlashes(full);
  return full;
}

// The name a file is stored under, by the path mode. The path already ends
// in `/` for a directory; for the modes current and root it is the full path.
std::string FileSpecList::storedName(std::string_view text) const {
  switch (context_->settings.pathMode) {
    case 0: {
      size_t cut = text.rfind('/');
      if (cut == std::string_view::npos) cut = text.rfind(':');
      return std::string(cut == std::string_view::npos ? text : text.substr(cut + 1));
    }
    case 1: {
      std::string_view cwd(currentDirectory_);
      bool below = text.size() > cwd.size() && compareNoCase(text, cwd, cwd.size()) == 0 &&
                   (cwd.ends_with('/') || text[cwd.size()] == '/');
      std::string_view name = below ? text.substr(cwd.size()) : afterFirstSlash(text);
      if (name.starts_with('/')) name.remove_prefix(1);
      return std::string(name);
    }
    case 2:
      return std::string(withoutLeadingParents(text));
    case 3: {
      std::string_view name = afterFirstSlash(text);
      if (name.starts_with('/')) name.remove_prefix(1);
      return std::string(name);
    }
    default:
      return std::string(text.substr(std::min<size_t>(baseLength_, text.size())));
  }
}

void FileSpecList::link(std::unique_ptr<FileRecord> owned) {
  FileRecord* record = owned.get();
  record->sequence = nextSequence_++;
  records_.push_back(std::move(owned));
  FileRecord* before = nullptr;
  if (ordered_) {
    auto next = std::next(ordered_->insert(record).first);
    if (next != ordered_->end()) before = *next;
  }
  if (before) {
    record->next = before;
    record->previous = before->previous;
    (before->previous ? before->previous->next : found_) = record;
    before->previous = record;
  } else {
    record->previous = foundLast_;
    (foundLast_ ? foundLast_->next : found_) = record;
    foundLast_ = record;
  }
  index_.add(record);
}

bool FileSpecList::listedBefore(const FileRecord* a, const FileRecord* b) const {
  return ordered_ ? ordered_->key_comp()(a, b) : a->sequence < b->sequence;
}

// Names are compared whole: paths on this system may be longer than 259
// characters, and a cut name could pair a file with the wrong member.
FileRecord* FileSpecList::findFound(std::string_view name) const {
  std::string text(name);
  toForwardSlashes(text);
  return index_.find(text, [this](const FileRecord* a, const FileRecord* b) { return listedBefore(a, b); });
}

std::unique_ptr<FileRecord> FileSpecList::addVolumeLabel(const std::string& root, uint32_t limit) {
  if (foundCount_ >= limit) internalError(Internal::TooManyFiles, root.c_str());
  std::string label;
  if (getVolumeLabel(root, &label) != 0 || label.empty()) return nullptr;
  auto record = std::make_unique<FileRecord>();
  record->path = label;
  record->archiveName = label;
  record->attributes = kAttrVolume;
  // The system keeps no time for a label; the time it is read stands in.
  record->dosDateTime = currentDosDateTime();
  ++foundCount_;
  return record;
}

}  // namespace qarvo
