// Streams: every file is read and written through one of these. A FileStream
// is a thin unbuffered handle; a LineReader adds CR/LF line splitting on top
// of it for the text decoders; a MemoryStream works on a caller's block and
// never fails a write for lack of room (it records an overflow instead).
// read/write return 0 on success and 1 on failure, with the count in the
// out-parameter; callers test the count. In preview mode writes report
// success without writing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace qarvo {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual int read(void* buffer, uint32_t count, uint32_t* got);
  virtual int write(const void* buffer, uint32_t count, uint32_t* written);
  virtual bool isOpen() const { return false; }
  virtual bool hadOverflow() const { return false; }
  virtual uint32_t size() const { return 0; }
  virtual uint32_t seek(int64_t offset, int origin);
  virtual int rewind() { return 0; }
  virtual void truncate() {}
  virtual void close() {}
};

class FileStream : public Stream {
 public:
  // Opens the file at once (createFile, whose attributes and permissions
  // these are).
  FileStream(const std::string& path, Access access, Share sharing, Disposition disposition,
             uint32_t attributes = kAttrNormal, uint32_t permissions = kDefaultPermissions);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int read(void* buffer, uint32_t count, uint32_t* got) override;
  int write(const void* buffer, uint32_t count, uint32_t* written) override;
  bool isOpen() const override { return handle_ != kInvalidHandle; }
  uint32_t size() const override { return info_.size; }   // size at open time
  uint32_t seek(int64_t offset, int origin) override;
  int rewind() override;
  void truncate() override;
  void close() override;

  uint32_t position() const { return position_; }
  const std::string& path() const { return path_; }
  const FileInfo& info() const { return info_; }
  FileHandle handle() const { return handle_; }

 private:
  uint32_t position_ = 0;
  std::string path_;
  FileHandle handle_ = kInvalidHandle;
  FileInfo info_;
};

class LineReader : public FileStream {
 public:
  static constexpr int kLineMax = 1024;
  static constexpr int kBufferSize = 4096;
  enum Status { kLine = 0, kEnd = 2 };

  explicit LineReader(const std::string& path);
  bool allocateBuffers();
  // A CR (with a directly following LF), or a lone LF, ends a line; 1024
  // characters end it too and the rest of the physical line comes next. At
  // the end of the data the status is kEnd and `line` holds what was
  // collected (a last line without a line break).
  int readLine();

  const char* line() const { return line_.get(); }
  int lineLength() const { return lineLength_; }

 private:
  int nextByte();   // -1 at the end of the data

  std::unique_ptr<char[]> line_;
  int lineLength_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t bufferPosition_ = 0;
  uint32_t bufferCount_ = 0;
  bool pendingLf_ = false;   // a CR ended the last line; skip one LF
};

class MemoryStream : public Stream {
 public:
  MemoryStream(void* block, uint32_t capacity);
  int read(void* buffer, uint32_t count, uint32_t* got) override;
  int write(const void* buffer, uint32_t count, uint32_t* written) override;
  bool hadOverflow() const override { return overflow_; }
  uint32_t size() const override { return written_; }
  uint32_t seek(int64_t, int) override { return position_; }
  int rewind() override;

 private:
  uint8_t* base_;
  uint8_t* current_;
  uint32_t capacity_;
  uint32_t position_ = 0;
  uint32_t written_ = 0;
  bool overflow_ = false;
};

}  // namespace qarvo
