// Deflate speed and size against the peers, in one run on the same files:
// our compressor and zlib in process (raw deflate, same level), and the
// gzip and libdeflate-gzip programs on the file. Every figure is the median
// of several runs; our output is checked by inflating it with zlib.
//
//   deflate_bench [-r runs] file...
// prints one Markdown table row per file and level.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codec/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct Figure {
  double milliseconds = 0;
  size_t size = 0;
};

class SpanSource : public qarvo::ByteSource {
 public:
  explicit SpanSource(const Bytes& data) : data_(data) {}
  size_t read(uint8_t* buffer, size_t count) override {
    const size_t n = std::min(count, data_.size() - position_);
    std::copy_n(data_.data() + position_, n, buffer);
    position_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t position_ = 0;
};

class CountingSink : public qarvo::ByteSink {
 public:
  explicit CountingSink(Bytes* keep) : keep_(keep) {}
  bool write(const uint8_t* data, size_t count) override {
    if (keep_) keep_->insert(keep_->end(), data, data + count);
    size += count;
    return true;
  }
  size_t size = 0;

 private:
  Bytes* keep_;
};

template <typename Run>
Figure median(int runs, Run run) {
  std::vector<double> times;
  size_t size = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    size = run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], size};
}

size_t ourDeflate(const Bytes& input, int level, Bytes* keep) {
  static qarvo::Deflater deflater;
  SpanSource source(input);
  CountingSink sink(keep);
  deflater.encode(source, sink, {.level = level, .inputSize = input.size()});
  return sink.size;
}

size_t zlibDeflate(const Bytes& input, int level, Bytes& out) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  out.resize(deflateBound(&z, input.size()));
  z.next_in = const_cast<uint8_t*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  const size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

bool zlibInflatesTo(const Bytes& stream, const Bytes& expected) {
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes out(expected.size() + 1);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool same = status == Z_STREAM_END && z.total_out == expected.size() &&
                    std::equal(expected.begin(), expected.end(), out.begin());
  inflateEnd(&z);
  return same;
}

size_t fileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<size_t>(in.tellg());
}

// A peer program compressing the file to a scratch file; its size includes
// the gzip header and trailer (18 bytes plus the name when stored).
Figure program(int runs, const std::string& tool, int level, const std::string& path) {
  const std::string out = "/tmp/deflate_bench_peer.gz";
  const std::string command = tool + " -n -c -" + std::to_string(level) + " '" + path + "' > " + out;
  return median(runs, [&] {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    return fileSize(out);
  });
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "-r" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      files.push_back(argv[i]);
    }
  }
  std::printf("| file | level | qarvo ms | qarvo bytes | zlib ms | zlib bytes | gzip ms | gzip bytes |"
              " libdeflate ms | libdeflate bytes | time vs zlib | time vs gzip | time vs libdeflate |"
              " size vs zlib | size vs libdeflate |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string& path : files) {
    const Bytes input = readFile(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (int level : {1, 6, 9}) {
      Bytes ours;
      ourDeflate(input, level, &ours);
      if (!zlibInflatesTo(ours, input)) {
        std::fprintf(stderr, "round trip failed: %s level %d\n", path.c_str(), level);
        return 1;
      }
      const Figure q = median(runs, [&] { return ourDeflate(input, level, nullptr); });
      Bytes scratch;
      const Figure z = median(runs, [&] { return zlibDeflate(input, level, scratch); });
      const Figure g = program(runs, "gzip", level, path);
      const Figure l = program(runs, "libdeflate-gzip", level, path);
      std::printf("| %s (%zu) | %d | %.1f | %zu | %.1f | %zu | %.1f | %zu | %.1f | %zu | %.2f | %.2f | %.2f | %.3f | %.3f |\n",
                  name.c_str(), input.size(), level, q.milliseconds, q.size, z.milliseconds, z.size,
                  g.milliseconds, g.size, l.milliseconds, l.size, q.milliseconds / z.milliseconds,
                  q.milliseconds / g.milliseconds, q.milliseconds / l.milliseconds,
                  static_cast<double>(q.size) / z.size, static_cast<double>(q.size) / (l.size - 18));
      std::fflush(stdout);
    }
  }
  return 0;
}
