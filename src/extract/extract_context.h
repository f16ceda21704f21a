// ExtractContext: the state one run of the extract family shares with the
// decoders. Compressed bytes come in through readCompressed (from the
// archive, or from a stream of the caller's, decrypted on the way when the
// member is encrypted); decoded bytes go out through writeOutput, which
// clips them at the member's size, counts them, runs the CRC-32 and the
// seal's fingerprint over them and hands them to the output file, the
// console, or nowhere (test).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codec/byte_io.h"
#include "codec/inflate.h"
#include "platform/stream.h"
#include "zip/crypt.h"

namespace qarvo {

class ZipArchive;

class ExtractContext {
 public:
  // toConsole: output without a sink is shown on the console (the console
  // command); otherwise it is only checked.
  ExtractContext(ZipArchive* archive, bool toConsole);

  // The transfer of one member (or one stream of a converter).
  void setTransferSizes(uint32_t compressedRemaining, uint32_t expectedSize);
  void enableDecryption(const CryptKeys& keys);
  void resetWrittenCount();
  void setOutputName(std::string name) { outputName_ = std::move(name); }
  const std::string& outputName() const { return outputName_; }

  void setSink(std::unique_ptr<FileStream> sink) { sink_ = std::move(sink); }
  FileStream* sink() { return sink_.get(); }
  void dropSink() { sink_.reset(); }
  // Compressed bytes come from this stream instead of the archive.
  void setSource(Stream* source) { source_ = source; }

  uint32_t readCompressed(uint8_t* buffer, uint32_t count);
  uint32_t writeOutput(const uint8_t* buffer, uint32_t count);
  // The decoder of stored data; warns (W5) when the two sizes differ.
  int copyStored();

  uint32_t runningCrc() const { return crc_; }
  uint32_t remaining() const { return remaining_; }
  uint32_t written() const { return written_; }
  uint32_t expectedSize() const { return expected_; }

  ByteSource& source() { return sourceAdapter_; }
  ByteSink& output() { return sinkAdapter_; }
  Inflater& inflater() { return inflater_; }

 private:
  struct SourceAdapter : ByteSource {
    ExtractContext* context;
    size_t read(uint8_t* buffer, size_t count) override;
  };
  struct SinkAdapter : ByteSink {
    ExtractContext* context;
    bool write(const uint8_t* data, size_t count) override;
  };

  void writeToConsole(const uint8_t* buffer, uint32_t count);

  ZipArchive* archive_;
  bool toConsole_;
  Stream* source_ = nullptr;
  std::unique_ptr<FileStream> sink_;
  uint32_t crc_ = 0xFFFFFFFFu;
  uint32_t remaining_ = 0;
  uint32_t expected_ = 0;
  uint32_t written_ = 0;
  bool decrypting_ = false;
  CryptKeys keys_;
  std::string outputName_;
  SourceAdapter sourceAdapter_;
  SinkAdapter sinkAdapter_;
  Inflater inflater_;
};

}  // namespace qarvo
