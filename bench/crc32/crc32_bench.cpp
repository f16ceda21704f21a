// CRC-32 throughput: crc32Update (and its table loop alone) against zlib's
// crc32 on the same buffer, in one call over the whole buffer and in 32 KiB
// calls as a member is read, with memcpy of the same pieces beside them as
// the pace of merely moving the bytes. Runs alternate between the
// contenders so that a noisy neighbour hurts all of them alike; medians are
// reported.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "zip/crc32.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Contender {
  const char* name;
  uint32_t (*update)(const uint8_t* p, size_t n, uint32_t reg);
  bool isCrc;
  std::vector<double> seconds;
  uint32_t result = 0;
};

// Where memcpy puts the bytes: a buffer as large as the data, at the same
// offset, so that each copy goes to memory of its own as the data does.
const uint8_t* gDataStart = nullptr;
std::vector<uint8_t> gCopyTarget;

uint32_t ours(const uint8_t* p, size_t n, uint32_t reg) { return qarvo::crc32Update(p, n, reg); }
uint32_t portable(const uint8_t* p, size_t n, uint32_t reg) { return qarvo::crc32UpdatePortable(p, n, reg); }
// zlib complements on the way in and out; undo that so all agree.
uint32_t zlib(const uint8_t* p, size_t n, uint32_t reg) {
  return ~static_cast<uint32_t>(crc32(~reg & 0xFFFFFFFFul, p, static_cast<uInt>(n)));
}

uint32_t copy(const uint8_t* p, size_t n, uint32_t reg) {
  std::memcpy(gCopyTarget.data() + (p - gDataStart), p, n);
  return reg;
}

uint32_t runOnce(const Contender& c, const std::vector<uint8_t>& data, size_t piece) {
  uint32_t reg = 0xFFFFFFFF;
  for (size_t at = 0; at < data.size(); at += piece) reg = c.update(data.data() + at, std::min(piece, data.size() - at), reg);
  return ~reg;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void measure(const std::vector<uint8_t>& data, size_t piece, int runs) {
  std::vector<Contender> contenders = {{"crc32Update", ours, true, {}},
                                       {"portable", portable, true, {}},
                                       {"zlib crc32", zlib, true, {}},
                                       {"memcpy", copy, false, {}}};
  const Contender& reference = contenders[2];
  for (auto& c : contenders) c.result = runOnce(c, data, piece);  // warm-up
  for (int r = 0; r < runs; ++r) {
    for (auto& c : contenders) {
      auto start = Clock::now();
      c.result = runOnce(c, data, piece);
      c.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  double zlibRate = data.size() / median(reference.seconds) / 1e9;
  std::printf("| %zu-byte calls |", piece);
  for (auto& c : contenders) {
    double rate = data.size() / median(c.seconds) / 1e9;
    std::printf(" %.2f GB/s (%.2fx) |", rate, rate / zlibRate);
  }
  std::printf("\n");
  for (auto& c : contenders)
    if (c.isCrc && c.result != reference.result) {
      std::fprintf(stderr, "%s disagrees with zlib: %08x != %08x\n", c.name, c.result, reference.result);
      std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
  size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  std::vector<uint8_t> data(mebibytes << 20);
  std::mt19937_64 random(1);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  gDataStart = data.data();
  gCopyTarget.assign(data.size(), 0);
  std::printf("%zu MiB of random bytes, median of %d runs; ratio against zlib in brackets\n\n", mebibytes, runs);
  std::printf("| calls | crc32Update | portable | zlib crc32 | memcpy |\n|---|---|---|---|---|\n");
  measure(data, data.size(), runs);
  measure(data, 32768, runs);
  return 0;
}
