// Reading one member of an archive held by a plain stream, without the
// run's ZipArchive: the stub data file, whose modules are read while an
// update is writing another archive, and the self-extractor stub, whose
// archive is its own file. The member's data is decrypted when it is
// encrypted, decoded (stored, deflated, enhanced deflated), clipped at its
// size and checked against its CRC-32; the bytes go to the caller's sink.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/byte_io.h"
#include "codec/inflate.h"
#include "platform/stream.h"
#include "zip/records.h"

namespace qarvo {

enum class MemberStatus {
  Ok,
  BadHeader,       // no local header where the directory says
  WrongPassword,   // the encryption header's check byte does not match
  UnknownMethod,   // a method this reader does not decode
  BadData,         // the compressed data is damaged or cut short
  WrongSize,       // fewer bytes came out than the member's size
  CrcMismatch,
};

// Decodes member from stream into sink; password is used only for an
// encrypted member. The inflater is the caller's, so that a run reading
// many members allocates its tables once. localExtra, when given, receives
// the local header's extra field (where the exact file times are kept).
MemberStatus readMember(Stream& stream, ConstCentralRecord member, std::string_view password, ByteSink& sink,
                        Inflater& inflater, std::vector<uint8_t>* localExtra = nullptr);

// A sink that writes to a stream: a file being extracted, or a block of
// memory.
class StreamSink : public ByteSink {
 public:
  explicit StreamSink(Stream& stream) : stream_(stream) {}
  bool write(const uint8_t* data, size_t count) override {
    uint32_t written = 0;
    return stream_.write(data, static_cast<uint32_t>(count), &written) == 0 && written == count;
  }

 private:
  Stream& stream_;
};

}  // namespace qarvo
