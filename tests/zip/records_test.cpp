// Record images byte for byte against hand-computed dumps, the field values
// the writer chooses, MS-DOS date packing, and reading damaged records
// without ever leaving the buffer (run under AddressSanitizer, an overread
// of the exactly-sized fixtures below is a failure).
#include <gtest/gtest.h>

#include "hex.h"
#include "support/test_bytes.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

// 2024-07-15 13:45:30: date (44<<9)|(7<<5)|15 = 0x58EF, time (13<<11)|(45<<5)|15 = 0x6DAF.
constexpr DosDateTime kSampleTime = 0x58EF6DAF;

// Fills the fields with values whose bytes mostly differ, so that a field stored at the wrong
// offset or in the wrong byte order shows up in a dump. The version made by and the three length
// fields are left as buildCentralRecord() set them.
std::vector<uint8_t> sampleCentral() {
  std::vector<uint8_t> image = buildCentralRecord("A.TXT", {}, "hi");
  // The view writes straight into the vector's storage, so the vector must not be resized while
  // the setters run.
  CentralRecord r(image.data());
  r.setVersionNeeded(20);
  r.setFlags(kFlagOption1);
  r.setMethod(kMethodDeflated);
  r.setDateTime(kSampleTime);
  r.setCrc(0xCBF43926);
  r.setCompressedSize(0x11223344);
  r.setUncompressedSize(0x55667788);
  r.setDiskNumberStart(2);
  r.setInternalAttributes(kInternalText);
  r.setExternalAttributes(kAttrArchive);
  r.setLocalHeaderOffset(0x0A0B0C0D);
  return image;
}

// The date-time is one 32-bit value with the date in its high half. Stored low byte first,
// 0x58EF6DAF becomes AF6D EF58, which puts the time before the date on disk. The second row starts
// with the lengths of name, extra and comment: 5, 0 and 2.
TEST(Records, CentralRecordImageIsTheDiskLayout) {
  EXPECT_EQ(sampleCentral(), hexBytes("504B0102 1900 1400 0200 0800 AF6D EF58 2639F4CB 44332211 88776655"
                                      "0500 0000 0200 0200 0100 20000000 0D0C0B0A") +
                                 toBytes("A.TXThi"));
}

TEST(Records, CentralRecordReadsBackItsFields) {
  std::vector<uint8_t> image = sampleCentral();
  // The result is an optional view into the image, which therefore has to outlive it.
  auto r = ConstCentralRecord::parse(image);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->complete());
  EXPECT_EQ(r->versionMadeBy(), kVersionMadeBy);
  EXPECT_EQ(hostSystem(r->versionMadeBy()), kHostMsDos);
  EXPECT_EQ(r->dateTime(), kSampleTime);
  EXPECT_EQ(r->crc(), 0xCBF43926u);
  EXPECT_EQ(r->diskNumberStart(), 2);
  EXPECT_EQ(r->externalAttributes(), kAttrArchive);
  EXPECT_EQ(r->localHeaderOffset(), 0x0A0B0C0Du);
  EXPECT_EQ(r->name(), "A.TXT");
  EXPECT_TRUE(r->extra().empty());
  EXPECT_EQ(r->comment(), "hi");
  // size() counts the fixed 46 bytes plus the declared parts: 5 for the name, none for the extra
  // field and 2 for the comment, 53 in all.
  EXPECT_EQ(r->size(), 46u + 5 + 2);
}

// The writer sets the central extra length to the local one, writes the
// local header, and sets it back: bytes 4..29 are central bytes 6..31.
TEST(Records, LocalHeaderCopiesTheCentralFieldsAndTakesTheLocalExtra) {
  std::vector<uint8_t> image = sampleCentral();
  CentralRecord central(image.data());
  std::vector<uint8_t> localExtra = hexBytes("9999 0000");
  // This has to come before buildLocalHeader(): the 4 set here is what the expected dump shows as
  // its last length, 0400.
  central.setExtraLength(static_cast<uint16_t>(localExtra.size()));
  std::vector<uint8_t> local = buildLocalHeader(central, localExtra);
  central.setExtraLength(0);

  // The version made by has no place in a local header, so the version needed (1400, that is 20)
  // follows the signature directly. The fixed part takes 30 bytes, and name and extra bring the
  // image to 39.
  EXPECT_EQ(local, hexBytes("504B0304 1400 0200 0800 AF6D EF58 2639F4CB 44332211 88776655 0500 0400") +
                       toBytes("A.TXT") + localExtra);
  auto fixed = localHeaderFixedPart(central);
  // The comparison stops at byte 28 because the extra length starts there, and the two headers
  // differ in it: the built one says 4, while this one is made after the central length went back
  // to 0.
  EXPECT_TRUE(std::equal(fixed.begin(), fixed.begin() + 28, local.begin()));
  EXPECT_EQ(fixed[28], 0);  // the central extra length again

  auto parsed = ConstLocalHeader::parse(local);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->complete());
  EXPECT_EQ(parsed->name(), "A.TXT");
  EXPECT_EQ(std::vector<uint8_t>(parsed->extra().begin(), parsed->extra().end()), localExtra);
  EXPECT_EQ(parsed->crc(), 0xCBF43926u);
  EXPECT_EQ(parsed->dateTime(), kSampleTime);
}

TEST(Records, EndRecordImages) {
  // Without a comment the record is its 22 fixed bytes, zero after the signature until the setters
  // fill them.
  EXPECT_EQ(buildEndRecord(""), hexBytes("504B0506 0000 0000 0000 0000 00000000 00000000 0000"));

  std::vector<uint8_t> image = buildEndRecord("zip!");
  EndRecord end(image.data());
  end.setDiskNumber(1);
  end.setCentralDisk(1);
  // The two entry counts differ on purpose, so that swapping them would change the dump.
  end.setEntriesOnDisk(3);
  end.setTotalEntries(7);
  end.setCentralSize(0x100);
  end.setCentralOffset(0x2000);
  EXPECT_EQ(image, hexBytes("504B0506 0100 0100 0300 0700 00010000 00200000 0400") + toBytes("zip!"));

  // The new comment is longer than the old one, 11 bytes against 4, so the record is built in a
  // new vector. complete() holds below only if the comment length was updated along with the text.
  std::vector<uint8_t> replaced = rebuildEndRecord(ConstEndRecord(image.data()), "new comment");
  auto r = ConstEndRecord::parse(replaced);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->totalEntries(), 7);
  EXPECT_EQ(r->centralOffset(), 0x2000u);
  EXPECT_EQ(r->comment(), "new comment");
  EXPECT_TRUE(r->complete());
}

// The name grows from 5 to 15 bytes, the extra field from 0 to 4, and the comment shrinks from 2
// to nothing, giving 46 + 15 + 4 = 65 bytes. size() is worked out from the length fields, so its
// match with the vector's size shows that they were rewritten too.
TEST(Records, RebuildKeepsFixedFieldsAndReplacesVariableParts) {
  std::vector<uint8_t> old = sampleCentral();
  std::vector<uint8_t> extra = hexBytes("0A00 0000");
  std::vector<uint8_t> image = rebuildCentralRecord(ConstCentralRecord(old.data()), "dir/longer name", extra, "");
  ConstCentralRecord r(image.data());
  EXPECT_EQ(image.size(), r.size());
  EXPECT_EQ(r.name(), "dir/longer name");
  EXPECT_EQ(r.extra().size(), 4u);
  EXPECT_EQ(r.commentLength(), 0);
  EXPECT_EQ(r.crc(), 0xCBF43926u);
  EXPECT_EQ(r.localHeaderOffset(), 0x0A0B0C0Du);
}

// The length fields have 16 bits, so 65535 is the largest part they can describe; 65536 would be
// stored as 0. An empty vector is the sign of failure, and a caller has to check for it before
// putting a view on the data. The last line pins the largest name that still fits.
TEST(Records, PartsTooLongForTheirLengthFieldsBuildNothing) {
  std::string huge(65536, 'x');
  std::vector<uint8_t> hugeExtra(65536);
  EXPECT_TRUE(buildCentralRecord(huge, {}, "").empty());
  EXPECT_TRUE(buildCentralRecord("a", hugeExtra, "").empty());
  EXPECT_TRUE(buildCentralRecord("a", {}, huge).empty());
  EXPECT_TRUE(buildEndRecord(huge).empty());
  EXPECT_EQ(buildCentralRecord(std::string(65535, 'x'), {}, "").size(), 46u + 65535);
}

// Every prefix of a record: shorter than the fixed part is no record; longer
// gives a view whose parts are prefixes of the real ones and complete()
// only at full length.
TEST(Records, TruncatedRecordsNeverReadPastTheirBuffer) {
  // The temporary from sampleCentral() lives until the end of this statement, long enough for the
  // rebuild to copy from it. The image has 46 + 4 + 6 + 7 = 63 bytes.
  std::vector<uint8_t> centralImage = rebuildCentralRecord(
      ConstCentralRecord(sampleCentral().data()), "name", hexBytes("0100 0200 AABB"), "comment");
  // The explicit length 10 is needed because the literal contains zero bytes; without it the
  // string would end after the fifth character.
  const std::string variable = std::string("name\x01\x00\x02\x00\xAA\xBB", 10) + "comment";
  for (size_t length = 0; length <= centralImage.size(); ++length) {
    // A separate copy is made for each length, since a read past the end of a mere subspan would
    // still land inside the full image and go unnoticed.
    std::vector<uint8_t> prefix(centralImage.begin(), centralImage.begin() + length);
    auto r = ConstCentralRecord::parse(prefix);
    ASSERT_EQ(r.has_value(), length >= kCentralHeaderSize) << length;
    if (!r) continue;
    EXPECT_EQ(r->complete(), length == centralImage.size()) << length;
    std::string parts = std::string(r->name()) +
                        std::string(r->extra().begin(), r->extra().end()) + std::string(r->comment());
    // The parts are cut in disk order. At length 52, six bytes follow the fixed part: the whole
    // name, the first two bytes of the extra field and no comment.
    EXPECT_EQ(parts, variable.substr(0, length - kCentralHeaderSize)) << length;
  }

  // The central record still declares 6 extra bytes while an empty extra is passed, so this loop
  // compares names and leaves complete() alone.
  std::vector<uint8_t> localImage = buildLocalHeader(ConstCentralRecord(centralImage.data()), {});
  for (size_t length = 0; length <= localImage.size(); ++length) {
    std::vector<uint8_t> prefix(localImage.begin(), localImage.begin() + length);
    auto r = ConstLocalHeader::parse(prefix);
    ASSERT_EQ(r.has_value(), length >= kLocalHeaderSize) << length;
    if (!r) continue;
    EXPECT_EQ(r->name(), std::string_view("name").substr(0, length - kLocalHeaderSize)) << length;
  }

  std::vector<uint8_t> endImage = buildEndRecord("comment");
  for (size_t length = 0; length <= endImage.size(); ++length) {
    std::vector<uint8_t> prefix(endImage.begin(), endImage.begin() + length);
    auto r = ConstEndRecord::parse(prefix);
    ASSERT_EQ(r.has_value(), length >= kEndRecordSize) << length;
    if (!r) continue;
    EXPECT_EQ(r->comment(), std::string_view("comment").substr(0, length - kEndRecordSize)) << length;
  }
}

// The lengths are raised without growing the vector, so the record claims 46 + 3 * 65535 bytes but
// has 46. It still parses, because the fixed part is whole, and its parts must come out empty.
TEST(Records, LengthFieldsPointingFarBeyondTheBuffer) {
  std::vector<uint8_t> image = buildCentralRecord("", {}, "");
  CentralRecord writable(image.data());
  writable.setNameLength(0xFFFF);
  writable.setExtraLength(0xFFFF);
  writable.setCommentLength(0xFFFF);
  auto r = ConstCentralRecord::parse(image);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->complete());
  EXPECT_TRUE(r->name().empty());
  EXPECT_TRUE(r->extra().empty());
  EXPECT_TRUE(r->comment().empty());
}

TEST(Records, WrongSignaturesAreNoRecords) {
  std::vector<uint8_t> central = sampleCentral();
  std::vector<uint8_t> local = buildLocalHeader(ConstCentralRecord(central.data()), {});
  std::vector<uint8_t> end = buildEndRecord("");
  // Only the last signature byte changes, for example 02 to 03, so a check of the leading "PK"
  // alone would not pass this test. The local header was built earlier, from the still intact
  // central record.
  for (auto* image : {&central, &local, &end}) (*image)[3] ^= 1;
  EXPECT_FALSE(ConstCentralRecord::parse(central));
  EXPECT_FALSE(ConstLocalHeader::parse(local));
  EXPECT_FALSE(ConstEndRecord::parse(end));
  // Each record type refuses the others' signatures.
  std::vector<uint8_t> other = buildEndRecord(std::string(40, ' '));
  // The 40-byte comment makes this record 62 bytes long, more than either fixed part (46 and 30),
  // so it is refused for its signature and not for being short.
  EXPECT_FALSE(ConstCentralRecord::parse(other));
  EXPECT_FALSE(ConstLocalHeader::parse(other));
}

// Comparing the bytes that store32() writes, and not the numbers, catches a constant spelled in
// the wrong byte order.
TEST(Records, MarkersAreTheirDiskBytes) {
  struct Case {
    uint32_t value;
    const char* bytes;
  } cases[] = {{kSpanSignature, "504B0708"}, {kSingleDiskMarker, "504B3030"}, {kSpanPlaceholder, "504B0906"}};
  for (const Case& c : cases) {
    uint8_t stored[4];
    store32(stored, c.value);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 4), hexBytes(c.bytes)) << c.bytes;
  }
}

// Only a stored member without encryption gets by with 10 here; either compression or encryption
// raises it to 20.
TEST(FieldValues, VersionNeeded) {
  struct Case {
    uint16_t method;
    bool encrypted;
    uint16_t expected;
  } cases[] = {
      {kMethodStored, false, 10},     {kMethodDeflated, false, 20}, {kMethodDclImploded, false, 20},
      {kMethodStored, true, 20},      {kMethodDeflated, true, 20},
  };
  for (const Case& c : cases) EXPECT_EQ(versionNeeded(c.method, c.encrypted), c.expected) << c.method << c.encrypted;
}

TEST(FieldValues, DeflateLevelBits) {
  // Indexed by level; entry 0 is a filler that the loop skips. Levels 3 to 8 share the value 0.
  const uint16_t expected[10] = {0, 6, 4, 0, 0, 0, 0, 0, 0, 2};
  for (int level = 1; level <= 9; ++level) EXPECT_EQ(deflateLevelFlags(level), expected[level]) << level;
}

// The year is kept as an offset from 1980 in 7 bits, so 2107 (1980 + 127) is the last one. Seconds
// are kept halved: 30 and 31 both become 15. Zero can stand for "no time" because a real date has
// month and day of at least 1, which makes the smallest one 0x00210000.
TEST(DosDateTimes, Packing) {
  struct Case {
    DosFields fields;
    DosDateTime expected;
  } cases[] = {
      {{2024, 7, 15, 13, 45, 30}, kSampleTime},
      {{2024, 7, 15, 13, 45, 31}, kSampleTime},  // odd seconds round down
      {{1980, 1, 1, 0, 0, 0}, 0x00210000},
      {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7D},
      {{1979, 12, 31, 23, 59, 59}, 0},  // before the field's range: no time
      {{2108, 1, 1, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(packDosDateTime(c.fields), c.expected) << c.fields.year;
}

// This holds for even seconds only, as an odd one has already lost its last bit in packing.
TEST(DosDateTimes, UnpackingIsTheInverse) {
  DosFields f = unpackDosDateTime(kSampleTime);
  EXPECT_EQ(f.year, 2024);
  EXPECT_EQ(f.month, 7);
  EXPECT_EQ(f.day, 15);
  EXPECT_EQ(f.hour, 13);
  EXPECT_EQ(f.minute, 45);
  EXPECT_EQ(f.second, 30);
  EXPECT_EQ(dosDatePart(kSampleTime), 0x58EF);
  EXPECT_EQ(dosTimePart(kSampleTime), 0x6DAF);
  EXPECT_EQ(combineDosDateTime(0x58EF, 0x6DAF), kSampleTime);
}

// The fields are packed from the year down to the seconds, so comparing the numbers compares the
// times. From 2000 on, the steps raise one field after another while the lower ones fall back to
// their minimum. The 2107 value has its top bit set and would sort first as a signed 32-bit
// number.
TEST(DosDateTimes, ValuesOrderChronologically) {
  const DosFields ascending[] = {
      {1980, 1, 1, 0, 0, 0},      {1999, 12, 31, 23, 59, 58}, {2000, 1, 1, 0, 0, 0},
      {2000, 1, 1, 0, 0, 2},      {2000, 1, 1, 0, 1, 0},      {2000, 1, 1, 1, 0, 0},
      {2000, 1, 2, 0, 0, 0},      {2000, 2, 1, 0, 0, 0},      {2107, 12, 31, 23, 59, 58},
  };
  for (size_t i = 1; i < std::size(ascending); ++i)
    EXPECT_LT(packDosDateTime(ascending[i - 1]), packDosDateTime(ascending[i])) << i;
}

// A block is a 2-byte tag and a 2-byte size, both low byte first, then the data: 5554 0100 01 is
// tag 0x5455 with one byte. In the cut case the second block claims 5 bytes where 2 remain, so it
// is dropped and the first is kept. Three stray bytes are too few for a tag and size.
TEST(ExtraBlocks, SplitsTheFieldAndStopsAtACutBlock) {
  struct Case {
    const char* name;
    const char* field;
    std::vector<std::pair<uint16_t, size_t>> blocks;  // tag, data size
  } cases[] = {
      {"empty", "", {}},
      {"one", "0A00 0200 AAAA", {{0x000A, 2}}},
      {"two", "5554 0100 01 0700 0000", {{0x5455, 1}, {0x0007, 0}}},
      {"second runs past the end", "5554 0100 01 0700 0500 AABB", {{0x5455, 1}}},
      {"three stray bytes", "0A00 0000 0700 00", {{0x000A, 0}}},
  };
  for (const Case& c : cases) {
    // The blocks' data points into this vector, as the bounds checks below require, so it must
    // stay alive and unchanged during the walk.
    std::vector<uint8_t> field = hexBytes(c.field);
    std::vector<std::pair<uint16_t, size_t>> got;
    for (const ExtraBlock& b : extraBlocks(field)) {
      EXPECT_GE(b.data.data(), field.data());
      EXPECT_LE(b.data.data() + b.data.size(), field.data() + field.size());
      got.emplace_back(b.tag, b.data.size());
    }
    EXPECT_EQ(got, c.blocks) << c.name;
  }
}

}  // namespace
}  // namespace qarvo::test
