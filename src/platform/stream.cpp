// The file, line and memory streams.
//
// FileStream is unbuffered on purpose: the archive code positions it
// freely and reads headers and data in the sizes it needs, so a buffer here
// would only have to be thrown away on every seek. LineReader buffers 4 KiB
// for the text decoders, which read line by line from start to end.
// MemoryStream receives a decompressed module of known size and records an
// overflow rather than failing, so the inflater never sees an error it did
// not cause.
#include <cstring>
#include <new>

#include "platform/stream.h"

namespace qarvo {

FileStream::FileStream(const std::string& path, Access access, Share sharing,
                       Disposition disposition, uint32_t attributes, uint32_t permissions)
    : path_(path) {
  handle_ = createFile(path, access, sharing, disposition, attributes, permissions);
  // A file made just now is empty and has nothing more to tell.
  if (handle_ != kInvalidHandle && disposition != Disposition::CreateNew) fileInfoOf(handle_, path, &info_);
}

FileStream::~FileStream() { close(); }

int FileStream::read(void* buffer, uint32_t count, uint32_t* got) {
  if (handle_ == kInvalidHandle) {
    *got = 0;
    return 1;
  }
  int result = readFile(handle_, buffer, count, got);
  position_ += *got;
  return result;
}

int FileStream::write(const void* buffer, uint32_t count, uint32_t* written) {
  if (handle_ == kInvalidHandle) {
    *written = 0;
    return 1;
  }
  if (previewActive()) {
    *written = count;
    position_ += count;
    return 0;
  }
  int result = writeFile(handle_, buffer, count, written);
  position_ += *written;
  return result == 0 && *written == count ? 0 : 1;
}

uint32_t FileStream::seek(int64_t offset, int origin) {
  uint32_t newPosition = 0;
  if (handle_ == kInvalidHandle || seekFile(handle_, offset, &newPosition, origin) != 0)
    return 0xFFFFFFFFu;
  position_ = newPosition;
  return position_;
}

int FileStream::rewind() {
  seek(0, 0);
  return 1;
}

void FileStream::truncate() {
  if (handle_ != kInvalidHandle) truncateFile(handle_);
}

void FileStream::close() {
  if (handle_ == kInvalidHandle) return;
  closeFile(handle_);
  handle_ = kInvalidHandle;
}

// Opened for reading only: the reader never writes, and asking for write
// access would refuse every read-only source file.
LineReader::LineReader(const std::string& path)
    : FileStream(path, Access::Read, Share::Read, Disposition::OpenExisting) {}

bool LineReader::allocateBuffers() {
  line_.reset(new (std::nothrow) char[kLineMax + 1]());
  buffer_.reset(new (std::nothrow) uint8_t[kBufferSize + 1]());
  bufferPosition_ = 0;
  bufferCount_ = 0;
  lineLength_ = 0;
  pendingLf_ = false;
  return line_ && buffer_;
}

int LineReader::nextByte() {
  if (bufferPosition_ == bufferCount_) {
    uint32_t got = 0;
    read(buffer_.get(), kBufferSize, &got);
    bufferPosition_ = 0;
    bufferCount_ = got;
    if (got == 0) return -1;
  }
  return buffer_[bufferPosition_++];
}

int LineReader::readLine() {
  if (!line_ || !buffer_) return kEnd;
  lineLength_ = 0;
  auto finish = [this](Status status) {
    line_[lineLength_] = '\0';
    return status;
  };
  for (;;) {
    int c = nextByte();
    if (c < 0) {
      pendingLf_ = false;
      return finish(kEnd);
    }
    if (pendingLf_) {
      pendingLf_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      pendingLf_ = true;
      // A CR as the very last byte ends the data, not just the line.
      if (nextByte() < 0) {
        pendingLf_ = false;
        return finish(kEnd);
      }
      --bufferPosition_;   // only looked at; the next call takes it
      return finish(kLine);
    }
    if (c == '\n') return finish(kLine);
    line_[lineLength_++] = static_cast<char>(c);
    if (lineLength_ == kLineMax) return finish(kLine);
  }
}

MemoryStream::MemoryStream(void* block, uint32_t capacity)
    : base_(static_cast<uint8_t*>(block)), current_(base_), capacity_(capacity) {}

int MemoryStream::read(void* buffer, uint32_t count, uint32_t* got) {
  uint32_t available = capacity_ - position_;
  uint32_t n = count < available ? count : available;
  *got = n;
  if (n == 0) return 1;
  std::memcpy(buffer, current_, n);
  current_ += n;
  position_ += n;
  return 0;
}

int MemoryStream::write(const void* buffer, uint32_t count, uint32_t* written) {
  *written = count;
  if (previewActive()) return 0;
  if (capacity_ - position_ < count) {
    overflow_ = true;
    return 0;
  }
  if (count == 0) return 0;
  std::memcpy(current_, buffer, count);
  current_ += count;
  position_ += count;
  written_ += count;
  return 0;
}

int MemoryStream::rewind() {
  current_ = base_;
  return 1;
}

}  // namespace qarvo
