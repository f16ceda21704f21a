// ArchiveWriter: the output side of every command that changes an archive.
// An update never edits an archive in place: it writes a complete new one
// (members kept are copied, new and changed members written, then a fresh
// central directory and end record) to a temporary file that takes the
// archive's name only once the end record is on disk, or, for a new spanned
// archive, straight onto its disks. Until then the output is "incomplete",
// and whatever ends the run (a fatal error, control-c or another signal,
// the quiet stop, an internal error) discards it: discardUnfinishedUpdate()
// is reached from the archive's release on every exit path, so the old
// archive is never damaged and no half-written archive is left behind.
//
// The writer also keeps the central records made during the run in
// PendingCentralList, in the order the members were written, so the
// central directory lists members in archive order. Records hold their
// names in the stored form (code page 437, or UTF-8 with flag bit 11) from
// the start, so the local header and the central record of a member carry
// the same bytes.
//
// A member's data is written in passes over the writer's input: each pass
// reads the input from its start (running the CRC-32 over every byte read)
// and writes through spanWrite, the one write path of the output, and
// returns what it read and wrote. The compressor sees the input and the
// output as a ByteSource and a ByteSink.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/byte_io.h"
#include "codec/dcl.h"
#include "codec/deflate.h"
#include "platform/stream.h"
#include "zip/central_directory.h"
#include "zip/crypt.h"
#include "zip/records.h"
#include "zip/text_probe.h"

namespace qarvo {

class MemberBytes;
class ZipArchive;

// What one pass over a member's input gave: the CRC-32 of the bytes read,
// how many were read, and how many were written for them.
struct CompressionResult {
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  int ratio = 0;   // deflate's space saved, in tenths of a percent
};

// The central records of the archive being written, in member order. Each
// node is a record image: 46 fixed bytes, name, extra field, comment, and
// one spare byte.
class PendingCentralList {
 public:
  // Appends a zeroed node with room for 46 + variableLength bytes; null when
  // memory is short.
  uint8_t* add(size_t variableLength);
  void dropLast();
  // Puts a copy of image in place of the last node; false when memory is
  // short (the old node then stays).
  bool replaceLast(std::span<const uint8_t> image);
  uint8_t* last() const { return nodes_.empty() ? nullptr : nodes_.back().get(); }
  size_t size() const { return nodes_.size(); }
  bool empty() const { return nodes_.empty(); }
  uint8_t* operator[](size_t index) const { return nodes_[index].get(); }
  void clear() { nodes_.clear(); }

 private:
  static std::unique_ptr<uint8_t[]> allocate(size_t bytes);
  std::vector<std::unique_ptr<uint8_t[]>> nodes_;
};

// The date the finished archive file gets: the number is the stored
// -zipdate setting.
enum class ZipDateMode : int {
  None = 0,     // the time it is written
  Retain = 1,   // the times the archive had before the update
  Oldest = 2,   // the date of its oldest member
  Newest = 3,   // the date of its newest member
};

// What an update asks of its output.
struct WriterSettings {
  std::string target;         // the archive to make or replace
  bool direct = false;        // write the target itself rather than a temporary file
  bool preview = false;       // go through every step, write nothing
  std::string tempDir;        // where the temporary file goes ("" beside the target)
  ZipDateMode zipDateMode = ZipDateMode::None;
  bool span = false;          // the archive spans removable disks
};

class ArchiveWriter {
 public:
  // Copy and header buffer.
  static constexpr uint32_t kBufferSize = 0x80000;

  // Creates the output: the target itself when direct (spanned output,
  // which must be written on its disks), else a temporary file in the
  // settings' temporary directory or beside the target. A target that is a
  // symbolic link stands for the file it leads to. Ends the run with E14
  // when no output can be made, E102 without memory for the buffer.
  ArchiveWriter(ZipArchive& archive, const WriterSettings& settings);
  // Finishes (after finishArchive) or discards the output.
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // ---- Writing ---------------------------------------------------------

  // Offsets and sizes in the archive are 32 bits, so an archive ends at 4 GB
  // less one byte: past it they would wrap, and no reader could open it.
  static constexpr uint64_t kArchiveLimit = 0xFFFFFFFFu;

  // Ends the run with E11 (naming the target and the 4 GB limit) when
  // count more bytes at the output position would pass kArchiveLimit.
  void ensureRoom(uint64_t count) const;
  // The one write path of the output; nothing passes kArchiveLimit. In
  // preview the bytes are only counted. A short write ends the run with E11
  // naming the output.
  uint32_t spanWrite(const void* bytes, uint32_t count, bool spanning, bool fill, bool endRecord);
  uint32_t write(const void* bytes, uint32_t count, bool spanning) {
    return spanWrite(bytes, count, spanning, false, false);
  }
  uint32_t writeEnd(const void* bytes, uint32_t count, bool spanning) {
    return spanWrite(bytes, count, spanning, false, true);
  }
  uint32_t writeFilling(const void* bytes, uint32_t count) { return spanWrite(bytes, count, false, true, false); }

  // The local header of the member whose central record is record: the
  // signature, central bytes 6 to 31, the name, then extra, written in one
  // piece. Buffered (while spanning) the write may go on to the next disk,
  // and the record takes the disk and offset where the header begins.
  void writeLocalHeader(CentralRecord record, std::span<const uint8_t> extra, bool buffered);

  // Position of the output, kept by the writer; a seek to where the output
  // already is asks nothing of the file system.
  uint32_t tell() const { return output_->position(); }
  uint32_t seekOutput(int64_t position, int origin);
  // Cuts the output at its current position.
  void truncateOutput();
  // The file being written (the temporary file or the target).
  const std::string& outputPath() const { return outputPath_; }
  // Ends the run with E11 naming the output: the disk took no more.
  [[noreturn]] void outputFull() const;

  // ---- Central records -------------------------------------------------------

  // Ends the run with E103 when memory is short.
  CentralRecord addPendingRecord(size_t variableLength);
  void dropLastPendingRecord() { pending_.dropLast(); }
  PendingCentralList& pending() { return pending_; }

  // Writes a member whose data is ready (made by a MemberCompressor): its
  // local header, final from the start, then the encryption header when
  // one is given, then the data, encrypted on the way when keys are given.
  // A small member goes out in one write.
  void writeReadyMember(CentralRecord record, std::span<const uint8_t> localExtra, MemberBytes& data,
                        const EncryptionHeader* header, CryptKeys* keys);

  // Copies an unchanged member: a local header rebuilt from the central
  // record (so its CRC and sizes are the central ones) with the member's old
  // local extra field, then the member's data, and its data descriptor
  // when flag bit 3 says it has one.
  void copyMember(CentralEntry entry);
  // Copies bytes [0, end) of the open archive (a self-extractor stub or
  // other leading data that precedes the first member).
  void copyLeadingBytes(uint32_t end);

  // Writes the central directory and the end record (its counts, size and
  // offset are filled in here; the comment is kept), and marks the output
  // complete.
  void finishArchive(std::vector<uint8_t>& endRecord);
  // The Oldest or Newest archive date over the pending records; applied
  // when the finished output is closed.
  void computeArchiveDate(ZipDateMode zipDateMode);
  // Finishes or discards the output; the destructor and the error cleanup
  // both end here, and it runs once.
  void release();

  // ---- The member's input -------------------------------------------------

  // Opens the source of a member; false when it cannot be opened.
  bool openInput(const std::string& path);
  void closeInput();
  uint32_t inputSize() const { return input_ ? input_->size() : 0; }
  // The last pass met a read error; the data it wrote stops there.
  bool inputFailed() const { return inputFailed_; }
  // What the text probe made of the bytes of the last pass.
  bool inputIsText() const { return inputText_.isText(); }

  // ---- Passes over the input -------------------------------------------------

  // Reads the whole input for its CRC-32 and size, and writes nothing.
  CompressionResult checksumInput();
  // Deflates the input into the output (the filling write).
  CompressionResult deflateInput(const DeflateSettings& settings);
  // The same with DCL imploding (method 10); `error` is the engine's answer.
  CompressionResult dclImplodeInput(const DclSettings& settings, int* error);
  // Copies the input to the output in buffer-sized chunks, encrypted on the
  // way when keys are given; spanning, a chunk may go on to the next disk.
  CompressionResult storeInput(bool spanning, CryptKeys* keys);

  // ---- Spanning: a member goes to a scratch file first ------------------------

  bool openScratch();
  // The output is the scratch file (true) or the archive (false).
  void useScratch(bool on);
  FileStream* scratch() { return scratch_.get(); }
  void closeScratch();
  void writeSpanPlaceholder();

  // ---- State -------------------------------------------------------------------

  uint8_t* buffer() { return buffer_.get(); }
  ZipArchive& archive() { return archive_; }
  const WriterSettings& settings() const { return settings_; }

  bool alwaysOverwriteLabelled = false;
  bool stubIsExecutable = false;
  // The output begins with a program of this system (a self-extractor
  // stub): the finished file gets the execute bits the umask allows.
  bool outputIsProgram = false;
  uint16_t diskNumber = 0;
  uint32_t entriesOnDisk = 0;
  uint32_t bytesOnDisk = 0;
  uint32_t processedCount = 0;
  uint32_t writtenCount = 0;
  uint32_t previewBytes = 0;
  uint32_t spanSignaturePosition = 0;

 private:
  // The input as the compressor's source (a read error ends the data and is
  // remembered), the filling write as its sink.
  struct Source : ByteSource {
    ArchiveWriter* writer;
    size_t read(uint8_t* buffer, size_t count) override;
  };
  struct Sink : ByteSink {
    ArchiveWriter* writer;
    bool write(const uint8_t* data, size_t count) override;
  };

  // Rewinds the input and starts the CRC and the byte counts afresh.
  void startPass();
  CompressionResult passResult(int ratio) const;
  // One read of the input through the CRC: the bytes read, or -1 on a read
  // error.
  int64_t readInput(uint8_t* buffer, uint32_t count);

  void copyScratch(MemberBytes& data, CryptKeys* keys);
  void makeTemporaryOutput();
  void createOutput();

  // The disk change (zip/spanning.cpp).
  void labelFirstDisk();
  void labelDisk(unsigned diskNumber);
  void continueOnNextDisk(const uint8_t* bytes, uint32_t count, uint32_t start, uint32_t written, bool fill,
                          bool endRecord);
  void markEndRecordDisk(std::vector<uint8_t>& record, uint32_t sent) const;
  // Writes as much as the disk takes; returns how much that was.
  uint32_t fillDisk(const uint8_t* bytes, uint32_t count);
  void moveToNextDisk();
  void waitForNextDisk(const std::string& oldLabel);
  // The creation time of the archive's file on the disk in the drive; none
  // when there is no such file.
  std::optional<DosDateTime> archiveCreatedOnDrive() const;
  void copyDataDescriptor(uint32_t crc);
  void closeOutput();
  void applyArchiveDate();
  void replaceArchive();

  ZipArchive& archive_;
  ArchiveWriter* interruptedWriter_ = nullptr;   // the writer at work when this one was made
  const WriterSettings settings_;
  std::string outputPath_;
  bool incomplete_ = true;
  bool released_ = false;
  // Spanning: the full disk is finished and the next one not yet taken, so
  // there is no output to finish or discard.
  bool betweenDisks_ = false;
  DosDateTime firstDiskCreated_ = 0;
  // Where the first byte of the last spanWrite landed.
  uint16_t lastWriteDisk_ = 0;
  uint32_t lastWriteOffset_ = 0;
  std::unique_ptr<FileStream> archiveOutput_;
  std::unique_ptr<FileStream> scratch_;
  FileStream* output_ = nullptr;
  std::unique_ptr<FileStream> input_;
  uint64_t inputBytes_ = 0;   // read in the current pass
  bool inputFailed_ = false;
  TextProbe inputText_;
  uint32_t crc_ = 0xFFFFFFFFu;   // register over the current pass's input
  uint32_t memberBytes_ = 0;     // written since the current pass began
  std::unique_ptr<uint8_t[]> buffer_;
  PendingCentralList pending_;
  DosDateTime archiveDate_ = 0;
  Source source_;
  Sink sink_;
  // Kept for the whole run, so its buffers are allocated once.
  Deflater deflater_;
};

// The error cleanup of an update: discards the output of the writer at work,
// if any. Safe to call at any time, and more than once.
void discardUnfinishedUpdate();

// The name of a central record as the archive stores it. Records read from
// an archive hold names in the file system's form, converted from code page
// 437 where the writer's host says so; this turns such a name back.
std::string storedMemberName(ConstCentralRecord record);

}  // namespace qarvo
