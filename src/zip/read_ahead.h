// ReadAhead: the archive reader's buffer. Extract, test and update read
// members in archive order far more often than not, and most members of a
// big tree are small: one read of the file then serves the local headers,
// names, extra fields and data of many members, where reading each piece
// straight from the file costs a system call of its own.
//
// A jump out of the bytes held starts the next fill small, so a member read
// out of order costs one small read and not a large one; the fills double
// while reading goes on in order. A read whose rest is at least kDirectRead
// bytes goes straight into the caller's buffer: the data of a big member is
// not copied twice, nor read ahead past its end.
//
// The stream is handed in with every call and is read from where it
// stands; while bytes are held, it stands just past the last of them. Code
// that moves the stream itself calls settle() first (the stream is put at
// the reading position and nothing stays held), or drop() when the stream
// was opened anew.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace qarvo {

class ReadAhead {
 public:
  static constexpr uint32_t kFirstFill = 4096;
  static constexpr uint32_t kLargestFill = 65536;
  static constexpr uint32_t kDirectRead = 16384;

  // Where the next read begins.
  uint32_t position(const FileStream& stream) const { return stream.position() - length_ + next_; }
  // Moves the reading position to offset; inside the bytes held (or just
  // past them) without a system call. Returns what FileStream::seek returns.
  uint32_t seek(FileStream& stream, uint32_t offset);
  // Up to count bytes from the reading position; fewer only at the end of
  // the file or after a read error. Returns 0, or 1 after a read error, with
  // the bytes delivered in *got.
  int read(FileStream& stream, void* buffer, uint32_t count, uint32_t* got);
  void settle(FileStream& stream);
  void drop();

 private:
  uint32_t take(uint8_t* buffer, uint32_t count);
  int fill(FileStream& stream, uint32_t atLeast);

  std::unique_ptr<uint8_t[]> bytes_;   // kLargestFill bytes, made at the first fill
  uint32_t length_ = 0;                // bytes held
  uint32_t next_ = 0;                  // the first of them not yet delivered
  uint32_t fillSize_ = kFirstFill;
};

}  // namespace qarvo
