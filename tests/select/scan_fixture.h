// The fixture of the scan tests: every test works in a fresh directory that
// is also its working directory, with TZ=UTC and the job options of a plain
// add, and everything is put back afterwards.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_settings.h"
#include "cli/job_options.h"
#include "console/errors.h"
#include "select/file_spec_list.h"
#include "select/short_names.h"
#include "support/tempdir.h"

namespace qarvo::test {

class ScanTest : public TempDirTest {
 protected:
  void SetUp() override {
    jobOptions.resetDefaults();
    jobOptions.command = Command::Add;
    setExitCode(0);
    resetShortNameClashes();
    setenv("TZ", "UTC", 1);
    tzset();
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }

  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    jobOptions.resetDefaults();
    setExitCode(0);
  }

  // Scans the specifications (added to a fresh list) and returns the stored
  // names in list order.
  std::vector<std::string> scan(const std::vector<std::string>& includes,
                                const ScanContext& context = {},
                                const std::vector<std::string>& excludes = {}) {
    list = std::make_unique<FileSpecList>();
    list->setAddOrder(order);
    for (const std::string& spec : includes) list->addInclude(spec);
    for (const std::string& spec : excludes) list->addExclude(spec);
    ScanContext withSettings = context;
    withSettings.settings = scanSettingsFor(jobOptions);
    list->scanFiles(withSettings);
    return names();
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (FileRecord* record = list->found(); record; record = record->next)
      out.push_back(record->archiveName);
    return out;
  }

  const FileRecord* record(const std::string& name) const {
    for (FileRecord* r = list->found(); r; r = r->next)
      if (r->archiveName == name) return r;
    return nullptr;
  }

  // An empty file (or one of size bytes) with the given modification time.
  void touch(const std::string& name, size_t size = 0, std::time_t mtime = -1) {
    dir.write(name, std::string(size, 'x'), mtime);
  }

  static uint32_t pack(int year, int month, int day, int hour, int minute, int second) {
    return (static_cast<uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) |
           (minute << 5) | (second / 2);
  }

  std::string cwd() const { return std::filesystem::current_path().string(); }

  std::unique_ptr<FileSpecList> list;
  AddOrder order = nullptr;

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace qarvo::test
