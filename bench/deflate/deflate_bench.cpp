// Deflate speed and size against the peers, in one run on the same files:
// our compressor and zlib in process (raw deflate, same level), and as
// whole programs qarvo25 adding the file to a new archive against the gzip
// and libdeflate-gzip programs compressing it. Programs are timed by the
// processor time they and their shell use (user + system), which a shared
// machine disturbs far less than the wall clock. Every figure is the median
// of several runs, the contenders taking turns; our output is checked by
// inflating it with zlib.
//
//   deflate_bench [-r runs] [-q path/to/qarvo25] file...
// prints one Markdown table row per file and level.
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "codec/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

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

// In process, timed by the processor time of this program.
template <typename Run>
Figure median(int runs, Run run) {
  std::vector<double> times;
  size_t size = 0;
  for (int i = 0; i < runs; ++i) {
    const std::clock_t start = std::clock();
    size = run();
    times.push_back(1e3 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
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

double childrenSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A program compressing the file into `out`, timed by its processor time.
struct Program {
  std::string command;
  std::string out;
  std::vector<double> times;
  size_t size = 0;

  void runOnce() {
    std::remove(out.c_str());
    const double before = childrenSeconds();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
    times.push_back((childrenSeconds() - before) * 1e3);
    size = fileSize(out);
  }
  Figure figure() const {
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    return {sorted[sorted.size() / 2], size};
  }
};

// The gzip sizes include the header and trailer (18 bytes), the archive's
// size its records (about 100 bytes and twice the name).
std::vector<Figure> programs(int runs, const std::string& qarvo, int level, const std::string& path) {
  const std::string flag = " -" + std::to_string(level) + " ";
  std::vector<Program> contenders;
  contenders.push_back({qarvo + " -add -silent -level=" + std::to_string(level) + " /tmp/deflate_bench_ours.zip '" +
                            path + "'",
                        "/tmp/deflate_bench_ours.zip", {}, 0});
  contenders.push_back({"gzip -n -c" + flag + "'" + path + "' > /tmp/deflate_bench_gzip.gz",
                        "/tmp/deflate_bench_gzip.gz", {}, 0});
  contenders.push_back({"libdeflate-gzip -n -c" + flag + "'" + path + "' > /tmp/deflate_bench_libdeflate.gz",
                        "/tmp/deflate_bench_libdeflate.gz", {}, 0});
  for (int i = 0; i < runs; ++i) {
    for (Program& p : contenders) p.runOnce();
  }
  std::vector<Figure> figures;
  for (const Program& p : contenders) figures.push_back(p.figure());
  return figures;
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string qarvo = "qarvo25";
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "-r" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::string(argv[i]) == "-q" && i + 1 < argc) {
      qarvo = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  std::printf("| file | level | in process: ours ms | zlib ms | ours / zlib time | whole program, CPU:"
              " qarvo25 ms | gzip ms | libdeflate-gzip ms | qarvo25 / gzip | qarvo25 / libdeflate |"
              " bytes: ours raw | zlib raw | gzip | libdeflate | ours / zlib size |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::string& path : files) {
    const Bytes input = readFile(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (int level : {1, 5, 9}) {
      Bytes ours;
      ourDeflate(input, level, &ours);
      if (!zlibInflatesTo(ours, input)) {
        std::fprintf(stderr, "round trip failed: %s level %d\n", path.c_str(), level);
        return 1;
      }
      const Figure q = median(runs, [&] { return ourDeflate(input, level, nullptr); });
      Bytes scratch;
      const Figure z = median(runs, [&] { return zlibDeflate(input, level, scratch); });
      const std::vector<Figure> whole = programs(runs, qarvo, level, path);
      const Figure& w = whole[0];
      const Figure& g = whole[1];
      const Figure& l = whole[2];
      std::printf("| %s (%zu) | %d | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %.2f | %.2f | %zu | %zu | %zu | %zu | %.3f |\n",
                  name.c_str(), input.size(), level, q.milliseconds, z.milliseconds, q.milliseconds / z.milliseconds,
                  w.milliseconds, g.milliseconds, l.milliseconds, w.milliseconds / g.milliseconds,
                  w.milliseconds / l.milliseconds, q.size, z.size, g.size, l.size,
                  static_cast<double>(q.size) / z.size);
      std::fflush(stdout);
    }
  }
  return 0;
}
