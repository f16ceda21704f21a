// MemberCompressor: makes the data of one new member from a file, away from
// the archive: the file is opened once, read once (twice only when a large
// file compresses to no gain and is then stored), and its bytes, compressed
// or as they are, are held for the writer, together with everything the
// member's records need (CRC-32, size, method, whether it is text). An
// update runs one compressor per thread, so members are compressed on
// every core while the main thread writes finished ones in order.
//
// A compressor touches nothing but its file, its own state and the scratch
// file it may make: it prints nothing and never ends the run. What went
// wrong is an outcome the main thread turns into the warning or error a
// member written on the spot would have given. Its reads leave control-c
// to the main thread: they stop at once when the interrupt flag is set.
//
// The data is held in memory up to kMemoryLimit bytes; a member larger than
// that goes to a scratch file without a name beside the archive output, so
// a run of large members does not pile up in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/byte_io.h"
#include "codec/deflate.h"
#include "platform/platform.h"
#include "zip/text_probe.h"

namespace qarvo {

// The bytes of a member being made: memory first, a scratch file beyond
// kMemoryLimit. Counting only (preview), it keeps nothing.
class MemberBytes : public ByteSink {
 public:
  static constexpr uint64_t kMemoryLimit = 16u << 20;

  MemberBytes(std::string scratchDirectory, bool countOnly, uint64_t memoryLimit = kMemoryLimit);
  ~MemberBytes() override;
  MemberBytes(MemberBytes&& other) noexcept;
  MemberBytes& operator=(MemberBytes&& other) noexcept;

  bool write(const uint8_t* data, size_t count) override;
  // Drops what was written (the member is stored after all).
  void clear();
  // Takes bytes already in memory as the whole content.
  void adopt(std::vector<uint8_t>&& bytes);
  // Makes room in memory for about `bytes` bytes to come (at most the
  // memory limit), so that the buffer is not moved as it grows.
  void expect(uint64_t bytes);

  uint64_t size() const { return size_; }
  // A write to the scratch file failed (the disk is full).
  bool failed() const { return failed_; }
  bool countOnly() const { return countOnly_; }
  // The bytes in memory; empty when they went to the scratch file.
  std::vector<uint8_t>& memory() { return memory_; }
  // The scratch file holding the bytes, or kInvalidHandle.
  FileHandle scratch() const { return scratch_; }

 private:
  bool spill();
  void closeScratch();

  std::string scratchDirectory_;
  bool countOnly_ = false;
  uint64_t memoryLimit_ = kMemoryLimit;
  std::vector<uint8_t> memory_;
  FileHandle scratch_ = kInvalidHandle;
  uint64_t size_ = 0;
  bool failed_ = false;
};

// What became of one file.
enum class MemberOutcome {
  Ready,         // data and facts are complete
  CantOpen,      // the file could not be opened
  ReadFailed,    // a read failed part-way
  Interrupted,   // control-c stopped the reading
  ScratchFull,   // the scratch file could not take the data
  Deferred,      // left to the main thread (a file that cannot be read ahead)
};

struct CompressedMember {
  MemberOutcome outcome = MemberOutcome::Ready;
  int labelMethod = 0;      // the method whose label the progress line shows first
  bool attempted = false;   // a compression attempt gave a result (its ratio is shown)
  int ratio = 0;            // the attempt's space saved, tenths of a percent
  bool stored = true;       // the data is the file as it is
  int method = 0;           // the member's method
  uint16_t levelFlags = 0;  // deflate's level bits of the general-purpose flags
  uint32_t crc = 0;
  uint32_t uncompressedSize = 0;
  bool text = false;        // the member is marked as text
  uint32_t byteSum = 0;     // the fingerprint of the data read, when asked for
  uint8_t byteXor = 0;
  MemberBytes data{std::string(), true};
};

// How members are compressed in this update.
struct MemberCompression {
  int method = 8;                  // 8 deflate, 10 DCL implode
  int level = 5;                   // 0 stores
  int dclMode = 2;
  unsigned dclDictionarySize = 4096;
  bool fingerprint = false;        // sum and XOR of the bytes read (sealing)
  bool countOnly = false;          // preview: only the sizes are needed
  std::string scratchDirectory;    // where a large member's scratch file goes
  uint64_t memoryLimit = MemberBytes::kMemoryLimit;   // held in memory per member
};

// The file a member is made from, as the scan found it.
struct MemberFile {
  const std::string& path;
  uint32_t size = 0;         // the scan's size: for progress and the ratio
  bool plainFile = true;     // only a plain file may be probed for text
};

// Shown while a member is compressed on the main thread; a compressor
// working ahead is given none.
class CompressionProgress {
 public:
  virtual ~CompressionProgress() = default;
  // The compression (or storing) of an opened file begins with method.
  virtual void started(int method) = 0;
  virtual void percent(unsigned percent) = 0;
};

class MemberCompressor {
 public:
  explicit MemberCompressor(const MemberCompression& settings);
  ~MemberCompressor();
  MemberCompressor(const MemberCompressor&) = delete;
  MemberCompressor& operator=(const MemberCompressor&) = delete;

  CompressedMember compress(const MemberFile& file, CompressionProgress* progress);

 private:
  class Input;

  CompressedMember attempt(Input& input, const MemberFile& file, CompressionProgress* progress);
  void store(Input& input, uint64_t fileSize, CompressedMember& member);

  const MemberCompression& settings_;
  // Kept for the life of the compressor, so its buffers are made once.
  Deflater deflater_;
  std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace qarvo
