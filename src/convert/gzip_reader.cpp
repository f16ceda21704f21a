// The gzip reader. The inflater reads ahead of the end of a member's
// deflate data; it says how much of what it took lies past that end, which
// is where the member's trailer, and after it the next member, begin.
#include "convert/gzip_reader.h"

#include <memory>

#include "codec/inflate.h"
#include "platform/platform.h"
#include "zip/crc32.h"

namespace qarvo {
namespace {

constexpr uint8_t kFlagMultiPart = 0x02;
constexpr uint8_t kFlagText = 0x01;
constexpr uint8_t kFlagExtra = 0x04;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kFlagComment = 0x10;
constexpr uint8_t kFlagEncrypted = 0x20;

bool readExact(FileStream& input, void* buffer, uint32_t count) {
  uint32_t got = 0;
  return input.read(buffer, count, &got) == 0 && got == count;
}

// A zero-terminated field; the text is kept up to `keep` bytes.
bool readZeroTerminated(FileStream& input, std::string* text, size_t keep, uint32_t* length) {
  for (;;) {
    char c;
    if (!readExact(input, &c, 1)) return false;
    ++*length;
    if (c == 0) return true;
    if (text && text->size() < keep) *text += c;
  }
}

uint32_t littleEndian32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

class CountingSource : public ByteSource {
 public:
  explicit CountingSource(FileStream& input) : input_(input) {}
  size_t read(uint8_t* buffer, size_t count) override {
    uint32_t got = 0;
    if (input_.read(buffer, static_cast<uint32_t>(count), &got) != 0) return 0;
    delivered_ += got;
    return got;
  }
  uint64_t delivered() const { return delivered_; }

 private:
  FileStream& input_;
  uint64_t delivered_ = 0;
};

// Takes a member's bytes: its CRC-32 and length for the trailer check, and
// the output when there is one.
class MemberSink : public ByteSink {
 public:
  explicit MemberSink(OutputFile* output) : output_(output) {}
  bool write(const uint8_t* data, size_t count) override {
    crc_ = crc32Update(data, count, crc_);
    length_ += count;
    return !output_ || output_->write(data, static_cast<uint32_t>(count));
  }
  uint32_t crc() const { return ~crc_; }
  uint64_t length() const { return length_; }

 private:
  OutputFile* output_;
  uint32_t crc_ = 0xFFFFFFFFu;
  uint64_t length_ = 0;
};

// The name of an unnamed member: the source's file name with the text after
// its last dot replaced by "tar" (x.tgz and x.gz both give x.tar).
std::string defaultName(const std::string& sourceName) {
  std::string base = sourceName.substr(sourceName.rfind('/') + 1);
  size_t dot = base.rfind('.');
  return (dot == std::string::npos ? base + "." : base.substr(0, dot + 1)) + "tar";
}

}  // namespace

std::optional<Fatal> GzipReader::readHeader(FileStream& input, Header* header) {
  uint8_t fixed[10];
  if (!readExact(input, fixed, sizeof fixed)) return Fatal::GzipInvalid;
  if (fixed[0] != 0x1F || fixed[1] != 0x8B) return Fatal::GzipNotGzip;
  if (fixed[2] != 8) return Fatal::GzipMethod;
  uint8_t flags = fixed[3];
  header->mtime = littleEndian32(fixed + 4);
  header->length = sizeof fixed;
  std::optional<Fatal> refused;
  uint8_t scratch[12];
  if ((flags & kFlagMultiPart) && !(flags & kFlagText)) {
    if (!readExact(input, scratch, 2)) return Fatal::GzipInvalid;
    header->length += 2;
    refused = Fatal::GzipMultiPart;
  }
  if (flags & kFlagExtra) {
    if (!readExact(input, scratch, 2)) return Fatal::GzipInvalid;
    uint32_t extra = scratch[0] | scratch[1] << 8;
    input.seek(extra, 1);
    header->length += 2 + extra;
  }
  if ((flags & kFlagName) && !readZeroTerminated(input, &header->name, pathLimit(), &header->length))
    return Fatal::GzipInvalid;
  if ((flags & kFlagComment) && !readZeroTerminated(input, nullptr, 0, &header->length)) return Fatal::GzipInvalid;
  if (flags & kFlagEncrypted) {
    if (!readExact(input, scratch, 12)) return Fatal::GzipInvalid;
    header->length += 12;
    refused = Fatal::GzipEncrypted;
  }
  return refused;
}

std::optional<Fatal> GzipReader::inflateMembers(FileStream& input, OutputFile* output, uint64_t* produced) {
  Inflater inflater;
  uint64_t start = input.position();
  for (;;) {
    CountingSource source(input);
    MemberSink sink(output);
    int result = inflater.decode(source, sink, true);
    if (result == kInflateSinkFailed) return Fatal::DestinationWrite;
    if (result != kInflateOk) return Fatal::GzipInvalid;
    *produced += sink.length();
    uint64_t end = start + source.delivered() - inflater.unusedInput();
    input.seek(static_cast<int64_t>(end), 0);
    uint8_t trailer[8];
    if (!readExact(input, trailer, sizeof trailer)) return Fatal::GzipInvalid;
    if (littleEndian32(trailer) != sink.crc() || littleEndian32(trailer + 4) != static_cast<uint32_t>(sink.length()))
      return Fatal::GzipInvalid;
    // Another member follows when its signature does; anything else after
    // a member (tape padding) is not data.
    uint8_t magic[2];
    if (!readExact(input, magic, 2) || magic[0] != 0x1F || magic[1] != 0x8B) return std::nullopt;
    input.seek(static_cast<int64_t>(end + sizeof trailer), 0);
    Header next;
    if (std::optional<Fatal> error = readHeader(input, &next)) return error;
    start = input.position();
  }
}

int GzipReader::decode(DecodeMode mode, const std::string& sourceName, const std::string& extractDirectory) {
  mode_ = mode;
  FileStream input(sourceName, Access::Read, Share::Read, Disposition::OpenExisting);
  if (!input.isOpen()) return fail(Fatal::GzipSourceOpen);
  Header header;
  if (std::optional<Fatal> error = readHeader(input, &header)) return fail(*error);
  std::string name = header.name.empty() ? defaultName(sourceName) : header.name;
  OutputFile output;
  if (mode_ == DecodeMode::Extract) {
    int decision = prepareOutputFile(name, extractDirectory);
    if (decision == kOutputStop) return fail(Fatal::NoFilesFound);
    if (decision == kOutputSkip) return 0;
    if (!output.open(name)) return fail(Fatal::DestinationWrite);
  }
  uint64_t produced = 0;
  if (std::optional<Fatal> error = inflateMembers(input, output.isOpen() ? &output : nullptr, &produced))
    return fail(*error);
  if (output.isOpen() && !output.commit(header.mtime == 0 ? -1 : header.mtime, 0)) return fail(Fatal::DestinationWrite);
  if (!addResult(name, input.size(), static_cast<uint32_t>(produced), header.mtime, header.length, 0, 0, {}))
    return result();
  files_.markWritten(name, name, 0);
  return 0;
}

}  // namespace qarvo
