// The only two things a codec sees of the world: a source it pulls bytes from
// and a sink it pushes bytes to. Keeping the codecs behind these two small
// interfaces lets the archive code feed them from a member (with decryption
// and spanning handled out of sight), lets the converters feed them from a
// foreign file, and lets tests and fuzz targets feed them from memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarvo {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Delivers up to `count` bytes into `buffer` and returns how many came;
  // 0 means the data is used up (a codec asks no more after that).
  virtual size_t read(uint8_t* buffer, size_t count) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes `count` bytes. A sink that keeps only part of them (the output is
  // clipped at an expected size) still answers true; false means the sink
  // has failed for good and the codec must stop at once.
  virtual bool write(const uint8_t* data, size_t count) = 0;
};

}  // namespace qarvo
