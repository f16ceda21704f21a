// Speed of the older methods, in one run on the same files:
//  - DCL implode and explode (binary and ASCII modes, 4096-byte dictionary)
//    against our deflate at level 5 and our inflate of its output;
//  - with -z: explode and unshrink of member data made by the test
//    encoders, written as ZIP files for `unzip -t` to be timed on them.
// Every figure is the median of several runs; each output is checked
// against the input.
//
//   legacy_bench [-r runs] [-z dir] file...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec/dcl.h"
#include "codec/deflate.h"
#include "codec/explode.h"
#include "codec/inflate.h"
#include "codec/unshrink.h"
#include "support/legacy_encoders.h"
#include "zip/archive_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Hands out the caller's vector from front to back and returns 0 once the bytes are used up. It
// cannot be rewound, so a fresh one is made for each timed run, and it holds a reference, so the
// vector must outlive it.
class SpanSource : public qarvo::ByteSource {
 public:
  explicit SpanSource(const Bytes& data) : data_(data) {}
  size_t read(uint8_t* buffer, size_t count) override {
    // position_ never passes the size, so the subtraction cannot wrap. With 10 bytes, position 8
    // and count 4, n is 2.
    const size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t position_ = 0;
};

// Gathers the output for the comparison with the input. The growth of the vector falls inside the
// timed part, for the contenders and the baseline alike.
class VectorSink : public qarvo::ByteSink {
 public:
  bool write(const uint8_t* data, size_t count) override {
    bytes.insert(bytes.end(), data, data + count);
    return true;
  }
  Bytes bytes;
};

// Times the whole body of f, including the making of sources and sinks and a check made inside it.
// runs must be at least 1, since the result is picked out of the list of times.
template <typename F>
double medianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // An even count takes the upper of the two middle values: 4 runs give index 2, the third
  // smallest.
  return times[times.size() / 2];
}

Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // The default-constructed second iterator marks the end of the stream. A file that cannot be
  // opened yields no bytes, so the result is empty.
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Ends the program at once, so no figures are printed for a codec whose output differs from the
// input.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::exit(1);
  }
}

Bytes dclCompress(const Bytes& data, int mode) {
  SpanSource source(data);
  VectorSink sink;
  qarvo::dclImplode(source, sink, {.mode = mode, .dictionarySize = 4096});
  return sink.bytes;
}

// size is the length of the original data, handed on to the decoder along with the stream.
Bytes dclDecompress(const Bytes& stream, size_t size) {
  SpanSource source(stream);
  VectorSink sink;
  qarvo::dclExplode(source, sink, size);
  return sink.bytes;
}

// Deflate and inflate run first because their medians are the divisors of the ratios in the DCL
// rows. The compressor and decompressor objects are made outside the timed bodies, so their
// construction is not counted.
void benchDcl(const char* name, const Bytes& data, int runs) {
  Bytes deflated;
  qarvo::Deflater deflater;
  const double deflateMs = medianMs(runs, [&] {
    SpanSource source(data);
    VectorSink sink;
    deflater.encode(source, sink, {.level = 5, .inputSize = data.size()});
    // Each run replaces the stream, and the last one is what the inflate runs below decode.
    deflated = std::move(sink.bytes);
  });
  qarvo::Inflater inflater;
  const double inflateMs = medianMs(runs, [&] {
    SpanSource source(deflated);
    VectorSink sink;
    inflater.decode(source, sink, true);
    check(sink.bytes == data, "inflate");
  });
  std::printf("| %s | deflate level 5 | %zu | %.1f | %.1f | 1.00 | 1.00 |\n", name, deflated.size(), deflateMs,
              inflateMs);
  // Implode must come before explode, which decodes its last output. An implode of 30 ms against a
  // deflate of 20 ms prints 1.50.
  for (int mode : {qarvo::kDclBinary, qarvo::kDclAscii}) {
    Bytes imploded;
    const double implodeMs = medianMs(runs, [&] { imploded = dclCompress(data, mode); });
    const double explodeMs = medianMs(runs, [&] { check(dclDecompress(imploded, data.size()) == data, "dcl"); });
    std::printf("| %s | DCL %s 4096 | %zu | %.1f | %.1f | %.2f | %.2f |\n", name,
                mode == qarvo::kDclBinary ? "binary" : "ascii", imploded.size(), implodeMs, explodeMs,
                implodeMs / deflateMs, explodeMs / inflateMs);
  }
}

void writeZip(const std::string& path, const char* member, const Bytes& data, const Bytes& compressed, uint16_t method,
              uint16_t flags) {
  using qarvo::test::asText;
  const std::string text = asText(data);
  // The member holds the compressed bytes as they are, while the size and the CRC come from the
  // original data, so that unzip -t can test what it decodes.
  const std::string zip = qarvo::test::buildArchive({{.name = member, .data = asText(compressed), .method = method,
                                                      .flags = flags, .uncompressedSize = static_cast<uint32_t>(text.size()),
                                                      .crc = qarvo::test::dataCrc(text)}});
  std::ofstream(path, std::ios::binary) << zip;
}

// Times our decoders on the member data and leaves the ZIP files for unzip.
void benchOldDecoders(const char* name, const Bytes& data, int runs, const std::string& dir) {
  const Bytes imploded = qarvo::test::implodeForTest(data, true, true);
  const Bytes shrunk = qarvo::test::shrinkForTest(data);
  const double explodeMs = medianMs(runs, [&] {
    SpanSource source(imploded);
    VectorSink sink;
    qarvo::explode(source, sink, 6, data.size());
    check(sink.bytes == data, "explode");
  });
  const double unshrinkMs = medianMs(runs, [&] {
    SpanSource source(shrunk);
    VectorSink sink;
    qarvo::unshrink(source, sink, data.size());
    check(sink.bytes == data, "unshrink");
  });
  // Keeps what follows the last slash: "corpus/text" with dir "out" gives "out/text". Inputs of
  // the same name from different folders therefore share their output files.
  const std::string base = dir + "/" + std::string(std::strrchr(name, '/') ? std::strrchr(name, '/') + 1 : name);
  // Method 6 is implode and method 1 is shrink in the ZIP format. The flags value 6 is the one
  // passed to explode above, so both decoders read the stream under the same settings.
  writeZip(base + ".imploded.zip", "m", data, imploded, 6, 6);
  writeZip(base + ".shrunk.zip", "m", data, shrunk, 1, 0);
  std::printf("ours %s explode %.1f unshrink %.1f\n", base.c_str(), explodeMs, unshrinkMs);
}

}  // namespace

// An option counts as one only when a value follows it; a lone -r at the end is taken as a file
// name. Giving -z switches the whole run to the old decoders, which print plain lines instead of
// the table.
int main(int argc, char** argv) {
  int runs = 5;
  std::string zipDir;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "-z") == 0 && i + 1 < argc) {
      zipDir = argv[++i];
    } else {
      files.push_back(argv[i]);
    }
  }
  if (zipDir.empty()) {
    std::printf("| file | method | size | compress ms | decompress ms | compress / deflate | decompress / inflate |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
  }
  for (const char* file : files) {
    const Bytes data = readFile(file);
    if (zipDir.empty())
      benchDcl(file, data, runs);
    else
      benchOldDecoders(file, data, runs, zipDir);
  }
}
