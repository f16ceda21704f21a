// readMember: the local header is checked and skipped, the encryption
// header (if any) is checked with the password, and the data goes through
// the decoder of its method into a sink that clips it at the member's size
// and runs the CRC-32 over what it keeps.
#include "sfx/member_reader.h"

#include <algorithm>
#include <array>

#include "zip/central_directory.h"
#include "zip/crc32.h"
#include "zip/crypt.h"

namespace qarvo {
namespace {

// Pulls one member out of a stream in a single pass. readMember places the stream at the member's
// data, then a MemberSource feeds the decoder and a CheckedSink takes what comes out. The steps
// share the stream's position, so their order matters and nothing else may move it meanwhile.
// Bytes reach the caller's sink before size and CRC are judged, so output counts only when the
// status is Ok.
constexpr uint16_t kEncryptedFlag = 0x0001;

// The member's compressed bytes, decrypted on the way when keys are given.
class MemberSource : public ByteSource {
 public:
  MemberSource(Stream& stream, uint32_t remaining, CryptKeys* keys)
      : stream_(stream), remaining_(remaining), keys_(keys) {}
  size_t read(uint8_t* buffer, size_t count) override {
    uint32_t want = static_cast<uint32_t>(std::min<size_t>(count, remaining_));
    uint32_t got = 0;
    // A failed read looks like the end of the data; the decoder's result or the size check then
    // shows the shortage.
    if (want == 0 || stream_.read(buffer, want, &got) != 0) return 0;
    if (keys_) keys_->decryptBuffer(buffer, got);
    remaining_ -= got;
    return got;
  }

 private:
  Stream& stream_;
  uint32_t remaining_;
  CryptKeys* keys_;
};

class CheckedSink : public ByteSink {
 public:
  CheckedSink(ByteSink& next, uint32_t expected) : next_(next), expected_(expected) {}
  bool write(const uint8_t* data, size_t count) override {
    // With 10 bytes expected and 8 written, a write of 5 keeps 2. Later writes keep none and still
    // succeed, so surplus output does not stop the decoder.
    size_t kept = std::min<size_t>(count, expected_ - written_);
    crc_ = crc32Update(data, kept, crc_);
    written_ += static_cast<uint32_t>(kept);
    return kept == 0 || next_.write(data, kept);
  }
  uint32_t crc() const { return ~crc_; }
  uint32_t written() const { return written_; }

 private:
  ByteSink& next_;
  uint32_t expected_;
  uint32_t written_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
};

bool skipLocalHeader(Stream& stream, ConstCentralRecord member, std::vector<uint8_t>* localExtra) {
  std::array<uint8_t, kLocalHeaderSize> fixed;
  if (!readAt(stream, member.localHeaderOffset(), fixed.data(), kLocalHeaderSize)) return false;
  std::optional<ConstLocalHeader> header = ConstLocalHeader::parse(std::span<const uint8_t>(fixed));
  if (!header) return false;
  // The lengths come from the local header, whose extra field may differ from the central one.
  // With the header at 100, a name of 8 and an extra field of 12, the extra field starts at 138
  // and the data at 150.
  uint64_t extra = uint64_t{member.localHeaderOffset()} + kLocalHeaderSize + header->nameLength();
  if (localExtra) {
    localExtra->resize(header->extraLength());
    if (!readAt(stream, extra, localExtra->data(), header->extraLength())) return false;
  }
  // Reads nothing, but leaves the stream at the first data byte, where readMember goes on.
  return readAt(stream, extra + header->extraLength(), nullptr, 0);
}

int copyStored(ByteSource& source, ByteSink& sink) {
  uint8_t buffer[16384];
  while (size_t got = source.read(buffer, sizeof buffer))
    if (!sink.write(buffer, got)) return kInflateSinkFailed;
  return kInflateOk;
}

}  // namespace

MemberStatus readMember(Stream& stream, ConstCentralRecord member, std::string_view password, ByteSink& sink,
                        Inflater& inflater, std::vector<uint8_t>* localExtra) {
  if (!skipLocalHeader(stream, member, localExtra)) return MemberStatus::BadHeader;
  uint32_t remaining = member.compressedSize();
  CryptKeys keys;
  bool encrypted = (member.flags() & kEncryptedFlag) != 0;
  if (encrypted) {
    EncryptionHeader header;
    uint32_t got = 0;
    if (remaining < kEncryptionHeaderSize || stream.read(header.data(), kEncryptionHeaderSize, &got) != 0 ||
        got != kEncryptionHeaderSize)
      return MemberStatus::BadData;
    if (!checkEncryptionHeader(keys, password, header, member.flags(), member.crc(), member.dateTime()))
      return MemberStatus::WrongPassword;
    // The compressed size counts the encryption header, which has just been consumed.
    remaining -= kEncryptionHeaderSize;
  }
  MemberSource source(stream, remaining, encrypted ? &keys : nullptr);
  CheckedSink checked(sink, member.uncompressedSize());
  int result;
  switch (member.method()) {
    case 0: result = copyStored(source, checked); break;
    case 8: case 9: result = inflater.decode(source, checked, member.method() == 8); break;
    default: return MemberStatus::UnknownMethod;
  }
  if (result != kInflateOk) return MemberStatus::BadData;
  // Stored data that ends early still gives kInflateOk, so this is where it is caught.
  if (checked.written() != member.uncompressedSize()) return MemberStatus::WrongSize;
  return checked.crc() == member.crc() ? MemberStatus::Ok : MemberStatus::CrcMismatch;
}

}  // namespace qarvo
