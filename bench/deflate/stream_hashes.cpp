// The compressor's output, summed up: for each file, level 1 to 9 and
// method 8 and 9, the stream's size and a 64-bit FNV-1a hash of its bytes.
// Speed work must leave every line alone, so run it before and after a
// change and compare:
//
//   g++ -O2 -std=c++20 -Isrc bench/deflate/stream_hashes.cpp build/release/libqarvo_codec.a -o /tmp/hashes
//   /tmp/hashes text libstdc++.so ... > before.txt     (then after.txt; diff them)
//
// Odd levels read the input in one piece, even levels in reads of 7777
// bytes, so the streams also show that the output does not depend on how
// the source splits its data.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "codec/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ChunkedSource : public qarvo::ByteSource {
 public:
  ChunkedSource(const Bytes& data, size_t chunk) : data_(data), chunk_(chunk) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min({count, chunk_, data_.size() - position_});
    std::copy_n(data_.data() + position_, n, buffer);
    position_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t chunk_;
  size_t position_ = 0;
};

class HashingSink : public qarvo::ByteSink {
 public:
  bool write(const uint8_t* data, size_t count) override {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    size += count;
    return true;
  }
  uint64_t hash = 14695981039346656037ull;
  size_t size = 0;
};

bool readFile(const char* path, Bytes& data) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qarvo::Deflater deflater;
  for (int i = 1; i < argc; ++i) {
    Bytes data;
    if (!readFile(argv[i], data)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    for (int method = 8; method <= 9; ++method) {
      for (int level = 1; level <= 9; ++level) {
        ChunkedSource source(data, level % 2 == 1 ? data.size() + 1 : 7777);
        HashingSink sink;
        deflater.encode(source, sink, {.level = level, .method8 = method == 8, .inputSize = data.size()});
        std::printf("%s method %d level %d: %zu bytes, %016llx\n", argv[i], method, level, sink.size,
                    static_cast<unsigned long long>(sink.hash));
      }
    }
  }
  return 0;
}
