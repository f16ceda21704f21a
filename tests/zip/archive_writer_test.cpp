// The writer's limit: offsets and sizes in an archive are 32 bits, so
// nothing is ever written past 4 GB, where they would wrap. A seek makes
// the output sparse, so the test writes only a few bytes.
#include "zip/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/tempdir.h"
#include "zip/zip_archive.h"

namespace qarvo::test {
namespace {

using ::testing::ExitedWithCode;

TEST_F(TempDirTest, WriterEndsTheRunRatherThanWritePast4GB) {
  // Forked, so that the file the run leaves is in this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  WriterSettings settings;
  settings.target = (dir / "big.zip").string();
  settings.direct = true;
  auto writeUpToTheLimitAndOneByteMore = [&settings] {
    ZipArchive archive;
    ArchiveWriter writer(archive, settings);
    writer.seekOutput(ArchiveWriter::kArchiveLimit - 4, 0);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    writer.write(bytes, 4, false);   // ends right at the limit
    writer.write(bytes, 1, false);   // one byte too many
    std::exit(0);
  };
  EXPECT_EXIT(writeUpToTheLimitAndOneByteMore(), ExitedWithCode(11),
              "\\(E11\\) Disk full, file: .*big.zip - a ZIP archive cannot pass 4 GB");
  EXPECT_EQ(std::filesystem::file_size(dir / "big.zip"), ArchiveWriter::kArchiveLimit);
}

}  // namespace
}  // namespace qarvo::test
