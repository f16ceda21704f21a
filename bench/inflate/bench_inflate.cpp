// Inflate benchmark: our decoder against zlib's and libdeflate's, in one
// process on the same data, and a small gunzip built on our decoder so that the script can also
// time it against gzip -d and libdeflate-gunzip as whole programs.
//
//   bench_inflate compare FILE [RUNS] [LEVEL]   deflates FILE with zlib (raw, at
//       LEVEL, default 6), then decodes it RUNS times (default 9) with each
//       decoder, memory to memory, and prints the median MB/s of each and
//       the ratios of ours and libdeflate's to zlib's.
//   bench_inflate gunzip FILE.gz                decodes a single-member gzip
//       file to standard output, with the CRC-32 checked (zlib's crc32).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

class MemorySource : public qarvo::ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, left_);
    if (n == 0) return 0;
    std::memcpy(buffer, data_, n);
    data_ += n;
    left_ -= n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

class MemorySink : public qarvo::ByteSink {
 public:
  explicit MemorySink(Bytes& out) : out_(out) {}
  bool write(const uint8_t* data, size_t count) override {
    if (count > out_.size() - size_) return false;
    std::memcpy(out_.data() + size_, data, count);
    size_ += count;
    return true;
  }
  size_t size() const { return size_; }

 private:
  Bytes& out_;
  size_t size_ = 0;
};

class StdoutSink : public qarvo::ByteSink {
 public:
  bool write(const uint8_t* data, size_t count) override {
    crc_ = crc32(crc_, data, static_cast<uInt>(count));
    size_ += count;
    return std::fwrite(data, 1, count, stdout) == count;
  }
  uLong crc_ = crc32(0, nullptr, 0);
  size_t size_ = 0;
};

Bytes deflateRaw(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool zlibInflate(const Bytes& packed, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

bool libdeflateInflate(libdeflate_decompressor* decompressor, const Bytes& packed, Bytes& out) {
  size_t size = 0;
  return libdeflate_deflate_decompress(decompressor, packed.data(), packed.size(), out.data(), out.size(),
                                       &size) == LIBDEFLATE_SUCCESS;
}

// Processor time, which a shared machine disturbs far less than the wall
// clock.
template <typename F>
double seconds(F&& body) {
  const std::clock_t start = std::clock();
  body();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int compare(const char* path, int runs, int level) {
  const Bytes data = readFile(path);
  const Bytes packed = deflateRaw(data, level);
  Bytes out(data.size() + 1);
  qarvo::Inflater inflater;
  bool ok = true;
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // Runs alternate between the decoders so that the load of a shared
  // machine falls on all alike.
  std::vector<double> oursTimes;
  std::vector<double> zlibTimes;
  std::vector<double> libdeflateTimes;
  for (int i = 0; i < runs; ++i) {
    oursTimes.push_back(seconds([&] {
      MemorySource source(packed.data(), packed.size());
      MemorySink sink(out);
      ok &= inflater.decode(source, sink, true) == qarvo::kInflateOk && sink.size() == data.size();
    }));
    ok &= std::equal(data.begin(), data.end(), out.begin());
    zlibTimes.push_back(seconds([&] { ok &= zlibInflate(packed, out); }));
    libdeflateTimes.push_back(seconds([&] { ok &= libdeflateInflate(decompressor, packed, out); }));
  }
  libdeflate_free_decompressor(decompressor);
  const double ours = median(oursTimes);
  const double zlib = median(zlibTimes);
  const double libdeflate = median(libdeflateTimes);
  if (!ok) {
    std::fprintf(stderr, "decoding failed\n");
    return 1;
  }
  const double mb = static_cast<double>(data.size()) / 1e6;
  std::printf("%s: %.2f MB -> %.2f MB (level %d), median of %d\n", path, mb,
              static_cast<double>(packed.size()) / 1e6, level, runs);
  std::printf("  ours %8.1f MB/s\n  zlib %8.1f MB/s\n  libdeflate %8.1f MB/s\n", mb / ours, mb / zlib,
              mb / libdeflate);
  std::printf("  ours/zlib speed ratio %.2f\n  libdeflate/zlib speed ratio %.2f\n", zlib / ours,
              zlib / libdeflate);
  return 0;
}

// Just enough of RFC 1952 for files that gzip itself writes.
int gunzip(const char* path) {
  const Bytes file = readFile(path);
  if (file.size() < 18 || file[0] != 0x1f || file[1] != 0x8b || file[2] != 8) return 2;
  const uint8_t flags = file[3];
  size_t pos = 10;
  if (flags & 4) pos += 2 + (file[pos] | file[pos + 1] << 8);
  if (flags & 8) pos = static_cast<size_t>(std::find(file.begin() + pos, file.end(), 0) - file.begin()) + 1;
  if (flags & 16) pos = static_cast<size_t>(std::find(file.begin() + pos, file.end(), 0) - file.begin()) + 1;
  if (flags & 2) pos += 2;
  MemorySource source(file.data() + pos, file.size() - 8 - pos);
  StdoutSink sink;
  if (qarvo::inflate(source, sink, true) != qarvo::kInflateOk) return 1;
  const uint8_t* tail = file.data() + file.size() - 8;
  const uint32_t crc = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<uint32_t>(tail[3]) << 24;
  return crc == sink.crc_ ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "compare") == 0) {
    return compare(argv[2], argc > 3 ? std::atoi(argv[3]) : 9, argc > 4 ? std::atoi(argv[4]) : 6);
  }
  if (argc == 3 && std::strcmp(argv[1], "gunzip") == 0) return gunzip(argv[2]);
  std::fprintf(stderr, "usage: bench_inflate compare FILE [RUNS] [LEVEL] | gunzip FILE.gz\n");
  return 2;
}
