// Bytes for tests and fuzz targets: reproducible incompressible data, and
// the memory ends of the two interfaces the program reads and writes
// through: a byte source and sink for the codecs, and a seekable stream for
// the archive reader. Each can be made awkward on purpose (reads split into
// small pieces, a sink that refuses or clips), since the code under test
// must give the same result however its input arrives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/byte_io.h"
#include "platform/stream.h"

namespace qarvo::test {

using Bytes = std::vector<uint8_t>;

inline Bytes toBytes(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string asText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The low byte of each draw of a Mersenne Twister with that seed; the
// script that makes the peer fixtures draws the same bytes. Bytes by
// default, or any container of chars (std::string for files).
template <typename Container = Bytes>
Container randomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Container out(size, 0);
  for (auto& b : out) b = static_cast<typename Container::value_type>(generator());
  return out;
}

// Hands out its bytes in reads of the given sizes, in turn; the last size
// repeats. The default is one read for everything asked.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(Bytes data, std::vector<size_t> pieces = {SIZE_MAX})
      : data_(std::move(data)), pieces_(std::move(pieces)) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t piece = pieces_[std::min(reads_++, pieces_.size() - 1)];
    const size_t n = std::min({count, piece, data_.size() - position_});
    if (n) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  Bytes data_;
  std::vector<size_t> pieces_;
  size_t reads_ = 0;
  size_t position_ = 0;
};

// Keeps what it is given and the size of every write. It accepts the first
// acceptedWrites writes and refuses the rest, and keeps at most `limit`
// bytes (as the extract driver clips a member at its size) while still
// accepting more.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(size_t acceptedWrites = SIZE_MAX) : acceptedWrites(acceptedWrites) {}
  bool write(const uint8_t* data, size_t count) override {
    runs.push_back(count);
    if (runs.size() > acceptedWrites) return false;
    const size_t kept = std::min(count, limit - std::min(limit, bytes.size()));
    bytes.insert(bytes.end(), data, data + kept);
    return true;
  }
  Bytes bytes;
  std::vector<size_t> runs;  // every write's size, a refused one included
  size_t acceptedWrites;
  size_t limit = SIZE_MAX;
};

// A read-only stream over bytes held in memory, seekable like a file.
class ImageStream : public Stream {
 public:
  explicit ImageStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int read(void* buffer, uint32_t count, uint32_t* got) override {
    size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    *got = static_cast<uint32_t>(std::min<size_t>(count, left));
    if (*got) std::memcpy(buffer, bytes_.data() + position_, *got);
    position_ += *got;
    return 0;
  }
  uint32_t size() const override { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t seek(int64_t offset, int origin) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position_) : static_cast<int64_t>(bytes_.size());
    if (base + offset < 0 || base + offset > 0xFFFFFFFE) return 0xFFFFFFFFu;
    position_ = static_cast<uint32_t>(base + offset);
    return position_;
  }

 private:
  std::string bytes_;
  uint32_t position_ = 0;
};

}  // namespace qarvo::test
