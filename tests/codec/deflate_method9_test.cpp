// Enhanced deflate (ZIP method 9) round trips: the streams are wrapped in a
// ZIP archive and extracted by 7-Zip, an independent decoder of the method.
// Skipped when no 7-Zip is installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/deflate_test_support.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace qarvo::test {
namespace {

// Just enough of a ZIP writer for the test: local headers, data, central
// directory and end record, method 9, no descriptors.
class TinyZipWriter {
 public:
  void add(const std::string& name, const Bytes& original, const Bytes& stream) {
    Member m{name, static_cast<uint32_t>(crc32(0, original.data(), static_cast<uInt>(original.size()))),
             static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(original.size()),
             static_cast<uint32_t>(out_.size())};
    put32(0x04034B50);
    putCommon(m);
    out_.insert(out_.end(), name.begin(), name.end());
    out_.insert(out_.end(), stream.begin(), stream.end());
    members_.push_back(m);
  }
  Bytes finish() {
    const uint32_t start = static_cast<uint32_t>(out_.size());
    for (const Member& m : members_) {
      put32(0x02014B50);
      put16(20);
      putCommon(m);
      put16(0);   // comment length
      put16(0);   // disk
      put16(0);   // internal attributes
      put32(0);   // external attributes
      put32(m.offset);
      out_.insert(out_.end(), m.name.begin(), m.name.end());
    }
    const uint32_t size = static_cast<uint32_t>(out_.size()) - start;
    put32(0x06054B50);
    put16(0);
    put16(0);
    put16(static_cast<uint16_t>(members_.size()));
    put16(static_cast<uint16_t>(members_.size()));
    put32(size);
    put32(start);
    put16(0);
    return out_;
  }

 private:
  struct Member {
    std::string name;
    uint32_t crc, compressed, original, offset;
  };
  void put16(uint32_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void put32(uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  }
  void putCommon(const Member& m) {
    put16(21);       // version needed for enhanced deflate
    put16(0);        // flags
    put16(9);        // method
    put32(0x58210000);   // a date in 2024, midnight
    put32(m.crc);
    put32(m.compressed);
    put32(m.original);
    put16(static_cast<uint16_t>(m.name.size()));
    put16(0);
  }
  Bytes out_;
  std::vector<Member> members_;
};

std::string sevenZip() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : {"7zz", "7z"}) {
      if (std::filesystem::exists(std::filesystem::path(dir) / name)) return (std::filesystem::path(dir) / name).string();
    }
  }
  return "";
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(DeflateMethod9, SevenZipExtractsEveryLevel) {
  const std::string tool = sevenZip();
  if (tool.empty()) GTEST_SKIP() << "7-Zip is not installed";
  const std::pair<const char*, Bytes> inputs[] = {
      {"empty", {}},
      {"run", Bytes(300000, 'A')},   // matches far longer than 258
      {"text", textBytes(200000, 33)},
      {"far", farRepeats(300000, 34)},   // distances beyond 32 KiB
      {"runs", runBytes(200000, 35)},
      {"longrun", longRunAmongLiterals()},
  };
  TempDir dir;
  TinyZipWriter zip;
  for (const auto& [name, input] : inputs) {
    for (int level = 1; level <= 9; ++level) {
      zip.add(std::string(name) + "_" + std::to_string(level), input, deflateBytes(input, level, false).stream);
    }
  }
  const std::filesystem::path archive = dir.path() / "method9.zip";
  {
    const Bytes bytes = zip.finish();
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  const RunResult run = runProgram(tool, {"x", "-y", "-o" + (dir.path() / "out").string(), archive.string()});
  ASSERT_EQ(run.exitCode, 0) << run;
  for (const auto& [name, input] : inputs) {
    for (int level = 1; level <= 9; ++level) {
      const std::string member = std::string(name) + "_" + std::to_string(level);
      EXPECT_TRUE(readFile(dir.path() / "out" / member) == input) << member;
    }
  }
}

TEST(DeflateMethod9, LongMatchesUseTheLongLengthForm) {
  const Bytes input(300000, 'A');
  const size_t method8 = deflateBytes(input, 6, true).stream.size();
  const size_t method9 = deflateBytes(input, 6, false).stream.size();
  EXPECT_LT(method9 * 5, method8);
}

}  // namespace
}  // namespace qarvo::test
