// The transfer operations of the extract family. writeOutput is the one
// place decoded bytes pass, so it is where the output is clipped at the
// member's size: a damaged stream can never make a file larger than its
// member says, and bytes it fails to produce show as a CRC failure.
#include "extract/extract_context.h"

#include <algorithm>

#include "console/errors.h"
#include "console/output.h"
#include "zip/crc32.h"
#include "zip/zip_archive.h"

namespace qarvo {

namespace {
constexpr uint32_t kStoredPiece = 10240;
}

ExtractContext::ExtractContext(ZipArchive* archive, bool toConsole) : archive_(archive), toConsole_(toConsole) {
  // Each adapter keeps a plain pointer back to this object, so the context must stay at one
  // address while a decoder holds source() or output().
  sourceAdapter_.context = this;
  sinkAdapter_.context = this;
}

void ExtractContext::setTransferSizes(uint32_t compressedRemaining, uint32_t expectedSize) {
  remaining_ = compressedRemaining;
  expected_ = expectedSize;
}

void ExtractContext::enableDecryption(const CryptKeys& keys) {
  keys_ = keys;
  decrypting_ = true;
}

// Also switches decryption off, so for an encrypted member enableDecryption has to come after this
// call. Sizes, source and sink stay as they were.
void ExtractContext::resetWrittenCount() {
  written_ = 0;
  crc_ = 0xFFFFFFFFu;
  decrypting_ = false;
}

uint32_t ExtractContext::readCompressed(uint8_t* buffer, uint32_t count) {
  uint32_t wanted = std::min(count, remaining_);
  // Zero means either that the member's compressed bytes are used up or, further down, that the
  // input gave nothing.
  if (wanted == 0) return 0;
  uint32_t got = 0;
  if (source_)
    source_->read(buffer, wanted, &got);
  else
    got = archive_->readArchive(buffer, wanted);
  remaining_ -= got;
  if (decrypting_) keys_.decryptBuffer(buffer, got);
  return got;
}

void ExtractContext::writeToConsole(const uint8_t* buffer, uint32_t count) {
  writeTextUnsilenced(reinterpret_cast<const char*>(buffer), count);
}

uint32_t ExtractContext::writeOutput(const uint8_t* buffer, uint32_t count) {
  // The inner min keeps the unsigned subtraction from wrapping once written_ has passed expected_.
  // With expected_ 100 and written_ 90, a count of 30 becomes 10.
  count = std::min(count, expected_ - std::min(expected_, written_));
  if (count == 0) return 0;
  if (sink_) {
    uint32_t done = 0;
    if (sink_->write(buffer, count, &done) != 0) {
      // The path is copied first because reset() destroys the stream that holds it, and the stream
      // goes before its file is deleted.
      std::string path = sink_->path();
      sink_.reset();
      deleteFile(path);
      fatalError(Fatal::DiskFull, outputName_.c_str());
    }
  } else if (toConsole_) {
    writeToConsole(buffer, count);
  }
  // Reached with a sink, on the console and with neither, so a test run gets the same count and
  // CRC. The CRC is kept as the running value, with no final inversion here.
  written_ += count;
  crc_ = crc32Update(buffer, count, crc_);
  if (archive_) archive_->addDataBytes(buffer, count);
  return count;
}

int ExtractContext::copyStored() {
  if (remaining_ != expected_) {
    warning(Warning::UnexpectedSize, "", false);
    // Copies the smaller size: 500 stored bytes for an expected 480 give 480.
    remaining_ = expected_ = std::min(remaining_, expected_);
  }
  uint8_t piece[kStoredPiece];
  while (remaining_ > 0) {
    uint32_t got = readCompressed(piece, std::min(remaining_, kStoredPiece));
    // Input that ends early still returns 0; the shortfall shows in written() and the CRC.
    if (got == 0) break;
    writeOutput(piece, got);
  }
  return 0;
}

size_t ExtractContext::SourceAdapter::read(uint8_t* buffer, size_t count) {
  // Clamped before narrowing, since a count of exactly 4 GiB would turn into 0 and look like the
  // end of the data.
  return context->readCompressed(buffer, static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)));
}

bool ExtractContext::SinkAdapter::write(const uint8_t* data, size_t count) {
  // Pieces of at most 1 GiB fit the 32-bit count. Clipped bytes are not reported back, so a
  // decoder carries on past the member's size.
  while (count > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 1u << 30));
    context->writeOutput(data, piece);
    data += piece;
    count -= piece;
  }
  return true;
}

}  // namespace qarvo
