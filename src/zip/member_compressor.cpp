// The member compressor. A file is read through Input, which runs the
// CRC-32, the text probe and the fingerprint over every byte the codec
// pulls, and keeps a copy of a small file as it goes: when compression does
// not pay, that copy becomes the stored data and the file is not read again.
// A larger file is read a second time for storing, as its copy would cost
// as much memory as the file.
#include "zip/member_compressor.h"

#include <algorithm>
#include <utility>

#include "codec/dcl.h"
#include "zip/crc32.h"
#include "zip/member_info.h"
#include "zip/records.h"

namespace qarvo {
namespace {

constexpr uint32_t kReadSize = 0x80000;
// Files up to this size are kept in memory while they are compressed.
constexpr uint64_t kKeepLimit = 1u << 20;

void showProgress(void* context, unsigned percent) {
  static_cast<CompressionProgress*>(context)->percent(percent);
}

}  // namespace

// ---- MemberBytes ---------------------------------------------------------------

MemberBytes::MemberBytes(std::string scratchDirectory, bool countOnly, uint64_t memoryLimit)
    : scratchDirectory_(std::move(scratchDirectory)), countOnly_(countOnly), memoryLimit_(memoryLimit) {}

MemberBytes::~MemberBytes() { closeScratch(); }

MemberBytes::MemberBytes(MemberBytes&& other) noexcept { *this = std::move(other); }

MemberBytes& MemberBytes::operator=(MemberBytes&& other) noexcept {
  if (this == &other) return *this;
  closeScratch();
  scratchDirectory_ = std::move(other.scratchDirectory_);
  countOnly_ = other.countOnly_;
  memoryLimit_ = other.memoryLimit_;
  memory_ = std::move(other.memory_);
  scratch_ = std::exchange(other.scratch_, kInvalidHandle);
  size_ = other.size_;
  failed_ = other.failed_;
  return *this;
}

void MemberBytes::closeScratch() {
  if (scratch_ != kInvalidHandle) closeFile(scratch_);
  scratch_ = kInvalidHandle;
}

bool MemberBytes::write(const uint8_t* data, size_t count) {
  if (failed_) return false;
  size_ += count;
  if (countOnly_) return true;
  if (scratch_ == kInvalidHandle && memory_.size() + count > memoryLimit_ && !spill()) return false;
  if (scratch_ == kInvalidHandle) {
    memory_.insert(memory_.end(), data, data + count);
    return true;
  }
  uint32_t done = 0;
  if (writeAhead(scratch_, data, static_cast<uint32_t>(count), &done) != 0 || done != count) failed_ = true;
  return !failed_;
}

// Moves what memory holds to a new scratch file, which takes the rest.
bool MemberBytes::spill() {
  scratch_ = createScratchFile(scratchDirectory_);
  uint32_t done = 0;
  if (scratch_ == kInvalidHandle ||
      writeAhead(scratch_, memory_.data(), static_cast<uint32_t>(memory_.size()), &done) != 0 ||
      done != memory_.size()) {
    failed_ = true;
    return false;
  }
  std::vector<uint8_t>().swap(memory_);
  return true;
}

void MemberBytes::clear() {
  closeScratch();
  memory_.clear();
  size_ = 0;
  failed_ = false;
}

void MemberBytes::adopt(std::vector<uint8_t>&& bytes) {
  clear();
  if (countOnly_ || bytes.size() > memoryLimit_) {
    write(bytes.data(), bytes.size());
    return;
  }
  size_ = bytes.size();
  memory_ = std::move(bytes);
}

void MemberBytes::expect(uint64_t bytes) {
  if (countOnly_ || scratch_ != kInvalidHandle) return;
  memory_.reserve(static_cast<size_t>(std::min(bytes, memoryLimit_)));
}

// ---- Input ------------------------------------------------------------------------

class MemberCompressor::Input : public ByteSource {
 public:
  Input(FileHandle handle, bool fingerprint, bool keep)
      : handle_(handle), fingerprint_(fingerprint), keeping_(keep) {}
  ~Input() override { closeFile(handle_); }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  size_t read(uint8_t* buffer, size_t count) override {
    uint32_t got = 0;
    if (failed_ || readAhead(handle_, buffer, static_cast<uint32_t>(std::min<size_t>(count, kReadSize)), &got) != 0) {
      failed_ = true;
      return 0;
    }
    started_ = true;
    atEnd_ = got == 0;
    take(buffer, got);
    return got;
  }

  // Starts a pass again at the file's first byte; false when the file
  // cannot be positioned.
  bool rewind() {
    if (!started_) return true;
    if (seekFile(handle_, 0, nullptr, 0) != 0) {
      failed_ = true;
      return false;
    }
    started_ = atEnd_ = keeping_ = false;
    bytes_ = 0;
    crc_ = 0xFFFFFFFFu;
    probe_ = TextProbe();
    byteSum_ = 0;
    byteXor_ = 0;
    std::vector<uint8_t>().swap(kept_);
    return true;
  }

  // The whole file, when it was read to its end while it was kept.
  bool whole() const { return keeping_ && atEnd_; }
  std::vector<uint8_t>& kept() { return kept_; }
  bool failed() const { return failed_; }
  uint64_t bytes() const { return bytes_; }
  uint32_t crc() const { return ~crc_; }
  const TextProbe& probe() const { return probe_; }
  uint32_t byteSum() const { return byteSum_; }
  uint8_t byteXor() const { return byteXor_; }

 private:
  void take(const uint8_t* bytes, uint32_t count) {
    bytes_ += count;
    crc_ = crc32Update(bytes, count, crc_);
    probe_.add(bytes, count);
    if (fingerprint_) {
      for (uint32_t i = 0; i < count; ++i) {
        byteSum_ += bytes[i];
        byteXor_ ^= bytes[i];
      }
    }
    if (!keeping_) return;
    if (kept_.size() + count > kKeepLimit) {
      keeping_ = false;
      std::vector<uint8_t>().swap(kept_);
      return;
    }
    kept_.insert(kept_.end(), bytes, bytes + count);
  }

  FileHandle handle_;
  bool fingerprint_;
  bool keeping_;
  bool started_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
  uint64_t bytes_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
  TextProbe probe_;
  uint32_t byteSum_ = 0;
  uint8_t byteXor_ = 0;
  std::vector<uint8_t> kept_;
};

// ---- MemberCompressor -----------------------------------------------------------

MemberCompressor::MemberCompressor(const MemberCompression& settings)
    : settings_(settings), buffer_(new uint8_t[kReadSize]) {}

MemberCompressor::~MemberCompressor() = default;

CompressedMember MemberCompressor::compress(const MemberFile& file, CompressionProgress* progress) {
  CompressedMember member;
  member.data = MemberBytes(settings_.scratchDirectory, settings_.countOnly, settings_.memoryLimit);
  FileHandle handle = openFileToRead(file.path);
  if (handle == kInvalidHandle) {
    member.outcome = MemberOutcome::CantOpen;
    return member;
  }
  // A file the scan found larger than the limit is not kept from the
  // start: keeping it would copy and then drop its first megabyte.
  Input input(handle, settings_.fingerprint, settings_.level != 0 && file.size <= kKeepLimit);
  member.labelMethod = settings_.level == 0 ? kMethodStored : settings_.method;
  if (progress) progress->started(member.labelMethod);
  if (settings_.level != 0) member = attempt(input, file, progress);
  if (!input.failed() && !member.data.failed() && member.stored) store(input, file.size, member);
  if (input.failed()) {
    member.outcome = interruptPending() ? MemberOutcome::Interrupted : MemberOutcome::ReadFailed;
    return member;
  }
  if (member.data.failed()) {
    member.outcome = MemberOutcome::ScratchFull;
    return member;
  }
  member.crc = input.crc();
  member.uncompressedSize = static_cast<uint32_t>(input.bytes());
  member.text = file.plainFile && input.probe().isText();
  member.byteSum = input.byteSum();
  member.byteXor = input.byteXor();
  return member;
}

// The attempt with the settings' method; the member is stored when it gave
// nothing smaller, or when DCL imploding refused the settings.
CompressedMember MemberCompressor::attempt(Input& input, const MemberFile& file, CompressionProgress* progress) {
  CompressedMember member;
  member.data = MemberBytes(settings_.scratchDirectory, settings_.countOnly, settings_.memoryLimit);
  member.labelMethod = settings_.method;
  void* context = progress;
  auto report = progress ? showProgress : nullptr;
  if (settings_.method == kMethodDclImploded) {
    DclSettings dcl{.mode = settings_.dclMode, .dictionarySize = settings_.dclDictionarySize,
                    .inputSize = file.size, .progress = report, .progressContext = context};
    if (dclImplode(input, member.data, dcl) != kDclOk) {
      member.data.clear();
      return member;
    }
    member.ratio = savingsRatio(static_cast<uint32_t>(member.data.size()), static_cast<uint32_t>(input.bytes()));
  } else {
    DeflateSettings deflate{.level = settings_.level, .inputSize = file.size, .progress = report,
                            .progressContext = context};
    // Deflate output beyond the input's size is stored instead; a little
    // more room lets the buffer see the attempt through without moving.
    member.data.expect(file.size + file.size / 256 + 1024);
    member.ratio = deflater_.encode(input, member.data, deflate);
    member.levelFlags = deflateLevelFlags(settings_.level);
  }
  member.attempted = true;
  member.method = settings_.method == kMethodDclImploded ? kMethodDclImploded : kMethodDeflated;
  member.stored = !(input.bytes() > member.data.size());
  return member;
}

// The file as it is: the copy kept while compressing, or a fresh pass.
void MemberCompressor::store(Input& input, uint64_t fileSize, CompressedMember& member) {
  member.stored = true;
  member.method = kMethodStored;
  if (input.whole()) {
    member.data.adopt(std::move(input.kept()));
    return;
  }
  member.data.clear();
  if (!input.rewind()) return;
  member.data.expect(fileSize);
  for (;;) {
    size_t got = input.read(buffer_.get(), kReadSize);
    if (got == 0 || !member.data.write(buffer_.get(), got)) return;
  }
}

}  // namespace qarvo
