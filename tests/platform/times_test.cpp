// Time conversions and file times: DOS times are local to TZ, pack their
// fields in the right bits, refuse dates before 1980 and impossible fields,
// and only the times selected are ever set on a file.
#include "platform/platform.h"
#include "platform_fixture.h"

namespace qarvo {
namespace {

using test::utcTime;

// Checks the conversions between FileTime and DosDateTime, then the calls that read and set a
// file's times. Expected values come from utcTime() and pack(), so they do not depend on the
// functions under test. TZ is shared by the whole process and decides what a DOS time means, so
// tests pick a zone with useZone() before converting.
constexpr uint64_t kTicks = 10000000;
// Seconds from the start of 1601, where FileTime counts from, to the start of 1970: 134774 days of
// 86400 seconds.
constexpr int64_t kEpochIn1601 = 11644473600;

FileTime fileTimeOf(time_t seconds) { return (static_cast<uint64_t>(seconds + kEpochIn1601)) * kTicks; }

void useZone(const char* zone) {
  setenv("TZ", zone, 1);
  // Makes the C library take up the new TZ value; not every conversion function rereads it by
  // itself.
  tzset();
}

// A zone given by rule, so the test needs no time zone database.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// The fixture sets TZ back to UTC after each test, so a test may end in any zone.
class Times : public test::PlatformTest {};

TEST_F(Times, PacksLocalTimeOfTheZone) {
  // DOS seconds are stored halved, so 57 comes back as 56. In 0x00210000 the upper half is the
  // date: year 0 for 1980, month 1 shifted by 5 (0x20) plus day 1. The year has seven bits, which
  // makes 1980 + 127 = 2107 the last one.
  struct Case {
    const char* zone;
    time_t instant;
    DosDateTime expected;
  } cases[] = {
      {"UTC", utcTime(2020, 6, 15, 12, 34, 57), pack(2020, 6, 15, 12, 34, 56)},
      {kNewYork, utcTime(2020, 6, 15, 12, 34, 56), pack(2020, 6, 15, 8, 34, 56)},    // summer, UTC-4
      {kNewYork, utcTime(2020, 1, 15, 12, 0, 0), pack(2020, 1, 15, 7, 0, 0)},        // winter, UTC-5
      {"UTC", utcTime(1980, 1, 1), 0x00210000},
      {"UTC", utcTime(2107, 12, 31, 23, 59, 58), pack(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    useZone(c.zone);
    EXPECT_EQ(dosFromFileTime(fileTimeOf(c.instant)), c.expected) << c.zone << " " << c.instant;
  }
}

TEST_F(Times, BeforeNineteenEightyOrAfterTheRangeIsZero) {
  useZone("UTC");
  EXPECT_EQ(dosFromFileTime(fileTimeOf(utcTime(1979, 12, 31, 23, 59, 58))), 0u);
  // FileTime 0 is the start of 1601; zero is the answer for whatever DOS time cannot express.
  EXPECT_EQ(dosFromFileTime(0), 0u);
  EXPECT_EQ(dosFromFileTime(fileTimeOf(utcTime(2108, 1, 1))), 0u);
  // 03:00 UTC on the first day of 1980 is still 1979 in New York.
  useZone(kNewYork);
  EXPECT_EQ(dosFromFileTime(fileTimeOf(utcTime(1980, 1, 1, 3))), 0u);
}

TEST_F(Times, DosTimesSurviveTheRoundTrip) {
  // Seconds are even, so nothing is lost to halving. On 1 November 2020 New York repeats the hour
  // from 1:00, and 0:59 lies just before it, where the local time is still unambiguous.
  const DosDateTime values[] = {
      pack(1980, 1, 1, 0, 0, 0),   pack(1999, 12, 31, 23, 59, 58), pack(2000, 2, 29, 12, 0, 2),
      pack(2020, 7, 4, 1, 30, 30), pack(2020, 11, 1, 0, 59, 0),    pack(2107, 12, 31, 23, 59, 58),
  };
  for (const char* zone : {"UTC", kNewYork, "JST-9"}) {
    useZone(zone);
    for (DosDateTime value : values) {
      FileTime fileTime = 0;
      // The date is the upper 16 bits, the time the lower 16.
      ASSERT_EQ(dosToFileTime(value >> 16, value & 0xFFFF, &fileTime), 0) << zone << " " << value;
      EXPECT_EQ(dosFromFileTime(fileTime), value) << zone;
    }
  }
  useZone(kNewYork);
  FileTime fileTime = 0;
  ASSERT_EQ(dosToFileTime(pack(2020, 6, 15, 8, 0, 0) >> 16, pack(2020, 6, 15, 8, 0, 0) & 0xFFFF,
                          &fileTime), 0);
  // A fixed instant, because a round trip alone would also pass if both directions shared the same
  // wrong offset.
  EXPECT_EQ(fileTime, fileTimeOf(utcTime(2020, 6, 15, 12)));
}

TEST_F(Times, ImpossibleDosFieldsAreRefused) {
  // The bad values still fit their bit fields, for instance 60 seconds is stored as 30 in five
  // bits, so they reach the function intact.
  const DosDateTime values[] = {
      0,                              // "no time known"
      pack(2020, 2, 30, 0, 0, 0),     // 30 February
      pack(2021, 2, 29, 0, 0, 0),     // not a leap year
      pack(2020, 13, 1, 0, 0, 0),
      pack(2020, 1, 1, 24, 0, 0),
      pack(2020, 1, 1, 0, 60, 0),
      pack(2020, 1, 1, 0, 0, 60),
  };
  for (DosDateTime value : values) {
    // Any value would do; it must still be there after the refusal.
    FileTime fileTime = 12345;
    EXPECT_EQ(dosToFileTime(value >> 16, value & 0xFFFF, &fileTime), 1) << std::hex << value;
    EXPECT_EQ(fileTime, 12345u);
  }
}

TEST_F(Times, SetFileTimesHonoursTheSelection) {
  std::string file = write("f", "x");
  const time_t oldTime = utcTime(2001, 1, 1);
  // The second entry is the access time and the third the modification time. Bit 1 of the
  // selection picks the former and bit 2 the latter. The added ticks are fractions of a second:
  // 7654321 of 100 ns are 765432100 ns.
  FileTime wanted[3] = {fileTimeOf(utcTime(2010, 5, 5)), fileTimeOf(utcTime(2011, 6, 6, 1, 2, 3)) + 1234567,
                        fileTimeOf(utcTime(2012, 7, 7, 4, 5, 6)) + 7654321};
  struct Case {
    int storedTimes;
    time_t accessed, modified;
  } cases[] = {
      {0, oldTime, oldTime},
      {1, utcTime(2011, 6, 6, 1, 2, 3), oldTime},
      {2, oldTime, utcTime(2012, 7, 7, 4, 5, 6)},
      {7, utcTime(2011, 6, 6, 1, 2, 3), utcTime(2012, 7, 7, 4, 5, 6)},
  };
  for (const Case& c : cases) {
    // Reset for every case, so that a time set by the previous one cannot pass for this one's.
    setTimes(file, oldTime, oldTime);
    ASSERT_EQ(setFileTimes(kInvalidHandle, file, nullptr, nullptr, nullptr, wanted, c.storedTimes), 0);
    struct stat st = statOf(file);
    EXPECT_EQ(st.st_atim.tv_sec, c.accessed) << c.storedTimes;
    EXPECT_EQ(st.st_mtim.tv_sec, c.modified) << c.storedTimes;
    if (c.storedTimes & 2) {
      EXPECT_EQ(st.st_mtim.tv_nsec, 765432100);   // full precision kept
    }
  }
}

TEST_F(Times, SetFileTimesFromDosTimesThroughAHandle) {
  std::string file = write("f", "x");
  setTimes(file, utcTime(2001, 1, 1), utcTime(2001, 1, 1));
  FileHandle handle = createFile(file, Access::ReadWrite, Share::Read, Disposition::OpenExisting);
  ASSERT_NE(handle, kInvalidHandle);
  DosDateTime modified = pack(2015, 3, 4, 5, 6, 8);
  // With a valid handle the empty path does not matter. Selection 7 asks for all times, but a null
  // pointer leaves its time alone, as the access time shows below.
  EXPECT_EQ(setFileTimes(handle, "", nullptr, nullptr, &modified, nullptr, 7), 0);
  DosDateTime created, accessed, gotModified;
  EXPECT_EQ(getFileTimes(handle, &created, &accessed, &gotModified), 0);
  closeFile(handle);
  EXPECT_EQ(gotModified, modified);
  EXPECT_EQ(accessed, pack(2001, 1, 1, 0, 0, 0));   // not given, so untouched
  EXPECT_EQ(statOf(file).st_mtim.tv_sec, utcTime(2015, 3, 4, 5, 6, 8));
}

TEST_F(Times, FailuresAreReported) {
  DosDateTime modified = pack(2015, 3, 4, 5, 6, 8);
  EXPECT_EQ(setFileTimes(kInvalidHandle, at("missing"), nullptr, nullptr, &modified, nullptr, 7), 1);
  EXPECT_EQ(setFileTimes(kInvalidHandle, at("missing"), nullptr, nullptr, nullptr, nullptr, 7), 1);
  // Starting from 1 shows that the failed call clears all three results.
  DosDateTime created = 1, accessed = 1, gotModified = 1;
  EXPECT_EQ(getFileTimes(kInvalidHandle, &created, &accessed, &gotModified), 1);
  EXPECT_EQ(created | accessed | gotModified, 0u);
}

}  // namespace
}  // namespace qarvo
