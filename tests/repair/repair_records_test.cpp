// The scan, the records, their merge and de-duplication, and the check of
// a member's data, on archives assembled in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/deflate.h"
#include "codec/inflate.h"
#include "repair/repair_records.h"
#include "support/archive_builder.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

// Every helper below scans with this name limit. The test of the limit itself passes its own
// values to the collectors instead.
constexpr size_t kNameLimit = 4096;

// Packs data with the real encoder, so the checks run on genuine deflate streams. The result is
// the packed bytes alone: whoever puts them into a member must state the unpacked size and CRC
// separately.
std::string deflated(const std::string& data) {
  Deflater deflater;
  MemorySource source(toBytes(data));
  MemorySink sink;
  deflater.encode(source, sink, {.level = 6, .inputSize = data.size()});
  return asText(sink.bytes);
}

std::string signature(uint32_t value) {
  std::string bytes(4, '\0');
  store32(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

// The scan with the fix command's block size, 65536 bytes.
SignatureOffsets scan(Stream& stream) {
  // The buffer is four bytes, the length of one signature, longer than the block.
  std::vector<uint8_t> buffer(65536 + 4);
  return scanSignatures(stream, buffer);
}

// Runs the steps in the order they depend on: one scan supplies the offsets for both collectors,
// the merge pairs local with central records, and duplicates are removed from the merged list in
// place.
std::vector<RepairRecord> recordsOf(const std::string& image) {
  ImageStream stream(image);
  SignatureOffsets found = scan(stream);
  auto records = mergeRecords(collectLocalRecords(stream, found.local, kNameLimit),
                              collectCentralRecords(stream, found.central, kNameLimit));
  removeDuplicates(records);
  return records;
}

// Opens a second stream on the image, so the position the scan left behind has no influence on the
// check.
MemberCheck checkFirst(const std::string& image) {
  ImageStream stream(image);
  auto records = recordsOf(image);
  Inflater inflater;
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value. The
  // next line therefore tests for an empty list again before it touches records[0].
  EXPECT_FALSE(records.empty());
  return records.empty() ? MemberCheck{} : checkMember(stream, static_cast<uint32_t>(image.size()), records[0], inflater);
}

// Signatures at the start, across a block boundary (blocks are 65536
// bytes), at a boundary exactly, and in the last four bytes; each is found
// once.
TEST(RepairScan, FindsEverySignatureOnceAcrossBlockBoundaries) {
  // The fixed seed gives the same noise on each run. Signatures begin with the byte 'P', so
  // turning each 'P' into 'Q' leaves no accidental signature among the random bytes.
  std::string image = randomBytes<std::string>(200000, 11);
  for (char& c : image)
    if (c == 'P') c = 'Q';
  // 65534 puts two bytes on each side of the first boundary, 131072 is 2 * 65536 exactly, and
  // 199996 + 4 is the end of the image.
  const std::vector<uint32_t> local = {0, 65534, 131072, 199996};
  // 65530 ends right where the local signature at 65534 begins. 196606 is 3 * 65536 - 2, so it
  // straddles the third boundary.
  const std::vector<uint32_t> central = {65530, 196606};
  for (uint32_t at : local) image.replace(at, 4, signature(kLocalHeaderSignature));
  for (uint32_t at : central) image.replace(at, 4, signature(kCentralHeaderSignature));
  ImageStream stream(image);
  SignatureOffsets found = scan(stream);
  // Comparing whole vectors catches a missed offset, one reported twice and a wrong order alike.
  EXPECT_EQ(found.local, local);
  EXPECT_EQ(found.central, central);
}

TEST(RepairRecords, MergeKeepsLocalFieldsTakesCentralAttributesAndInsertsByOffset) {
  TestMember a{.name = "a.txt", .data = "alpha"};
  TestMember b{.name = "b.txt", .data = "bravo"};
  TestMember c{.name = "c.txt", .data = "charlie"};
  std::string archive = buildArchive({a, b, c});
  // Break b's local signature: b comes back from its central header only.
  size_t bAt = archive.find("b.txt") - kLocalHeaderSize;
  // The first "b.txt" in the archive is the one in the local header, because the central directory
  // comes after the members. The name follows the fixed part of the header, so stepping back by
  // kLocalHeaderSize lands on the signature's first byte.
  archive[bAt] = 'X';
  // a's central record claims other attributes and another date.
  std::vector<uint8_t> centralA = centralRecordOf(a, 0);
  // Searching for the rebuilt record finds its place without parsing the directory. This has to
  // happen before the fields are changed, or the bytes would no longer match.
  size_t centralAt = archive.find(asText(centralA));
  // Stops here if the record is not found; otherwise the stores below would write at npos, far
  // outside the string.
  ASSERT_NE(centralAt, std::string::npos);
  store16(reinterpret_cast<uint8_t*>(archive.data()) + centralAt + CentralRecord::kInternalAttributes, 1);
  store32(reinterpret_cast<uint8_t*>(archive.data()) + centralAt + CentralRecord::kDateTime, 0x12345678);

  auto records = recordsOf(archive);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].record().name(), "a.txt");
  EXPECT_FALSE(records[0].fromCentral);
  // The attributes come from the central header, while the date stays the local one and 0x12345678
  // is ignored.
  EXPECT_EQ(records[0].record().internalAttributes(), 1);
  EXPECT_EQ(records[0].record().dateTime(), a.dateTime);
  EXPECT_FALSE(records[0].centralImage.empty());
  // b is known only from the central directory, yet it stands between a and c, because its offset
  // decides its place.
  EXPECT_EQ(records[1].record().name(), "b.txt");
  EXPECT_TRUE(records[1].fromCentral);
  EXPECT_EQ(records[1].offset(), bAt);
  EXPECT_EQ(records[2].record().name(), "c.txt");
}

TEST(RepairRecords, DuplicatesFromCentralHeadersGiveWayToLocalOnes) {
  // Both kinds of record get a central image here; only the fromCentral flag, the name and the CRC
  // differ between cases.
  auto make = [](const char* name, uint32_t crc, bool central) {
    RepairRecord r;
    TestMember m{.name = name, .crc = crc};
    r.image = centralRecordOf(m, 0);
    r.fromCentral = central;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<RepairRecord> records;
    std::vector<bool> kept;   // fromCentral of what stays, in order
  };
  // Records are duplicates when name and CRC both agree. A central one then yields to a local one,
  // whichever comes first, and of two central ones a single one stays. Two local ones both stay.
  std::vector<Case> cases;
  cases.push_back({"central then local", {make("x", 1, true), make("x", 1, false)}, {false}});
  cases.push_back({"local then central", {make("x", 1, false), make("x", 1, true)}, {false}});
  cases.push_back({"two central", {make("x", 1, true), make("x", 1, true)}, {true}});
  cases.push_back({"two local", {make("x", 1, false), make("x", 1, false)}, {false, false}});
  cases.push_back({"other CRC", {make("x", 1, true), make("x", 2, false)}, {true, false}});
  cases.push_back({"other name", {make("x", 1, true), make("y", 1, false)}, {true, false}});
  for (Case& c : cases) {
    removeDuplicates(c.records);
    std::vector<bool> kept;
    for (const RepairRecord& r : c.records) kept.push_back(r.fromCentral);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(RepairRecords, NamesOutsideTheLimitAreNotRecords) {
  // The limit is inclusive: a name of 300 bytes is refused at 299 and accepted at 300. The scan
  // knows no limit, so its offsets serve all three calls.
  std::string archive = buildArchive({{.name = std::string(300, 'n'), .data = "x"}});
  ImageStream stream(archive);
  SignatureOffsets found = scan(stream);
  EXPECT_EQ(collectLocalRecords(stream, found.local, 299).size(), 0u);
  EXPECT_EQ(collectLocalRecords(stream, found.local, 300).size(), 1u);
  EXPECT_EQ(collectCentralRecords(stream, found.central, 299).size(), 0u);
}

TEST(RepairCheck, DataDecidesWhatIsKept) {
  const std::string text(5000, 't');
  struct Case {
    const char* what;
    std::string archive;
    MemberState state;
  };
  // The explicit CRC makes the header disagree with data that is itself undamaged.
  std::string badCrc = buildArchive({{.name = "s", .data = "stored data", .crc = 1234}});
  // The header promises 3000 bytes of data but the image ends at 1000, and the central directory
  // is cut off too.
  std::string cut = buildArchive({{.name = "s", .data = randomBytes<std::string>(3000, 5)}}).substr(0, 1000);
  std::string deflatedGood = buildArchive({{.name = "d", .data = deflated(text), .method = kMethodDeflated,
                                            .uncompressedSize = 5000, .crc = dataCrc(text)}});
  // Only the size is off, by one byte; the CRC is right, so the size alone must be enough to fail
  // the member.
  std::string deflatedBad = buildArchive({{.name = "d", .data = deflated(text), .method = kMethodDeflated,
                                           .uncompressedSize = 4999, .crc = dataCrc(text)}});
  std::string encrypted = buildArchive({{.name = "e", .data = "opaque", .flags = kFlagEncrypted}});
  std::vector<Case> cases = {
      {"stored, intact", buildArchive({{.name = "s", .data = "stored data"}}), MemberState::Intact},
      {"stored, wrong CRC", badCrc, MemberState::BadData},
      {"cut in its data", cut, MemberState::Truncated},
      {"deflated, intact", deflatedGood, MemberState::Intact},
      {"deflated, wrong size", deflatedBad, MemberState::BadData},
      {"encrypted", encrypted, MemberState::Unchecked},
  };
  for (const Case& c : cases) EXPECT_EQ(checkFirst(c.archive).state, c.state) << c.what;
}

// A member streamed with a data descriptor: zero sizes and CRC in its local
// header, the descriptor after its data, and no central directory.
std::string streamedMember(const std::string& packed, uint16_t method, const std::string& data,
                           bool withDescriptor) {
  // Empty data makes the header claim zero bytes, and the packed bytes are appended behind it by
  // hand.
  TestMember m{.name = "streamed.txt", .data = "", .method = method, .flags = kFlagDataDescriptor,
               .uncompressedSize = 0, .crc = 0};
  std::string out = localHeaderOf(m) + packed;
  if (withDescriptor) {
    // Four 32-bit values: signature, CRC, packed size and unpacked size, at offsets 0, 4, 8 and
    // 12.
    std::string descriptor(16, '\0');
    auto* d = reinterpret_cast<uint8_t*>(descriptor.data());
    store32(d, kSpanSignature);
    store32(d + 4, dataCrc(data));
    store32(d + 8, static_cast<uint32_t>(packed.size()));
    store32(d + 12, static_cast<uint32_t>(data.size()));
    out += descriptor;
  }
  // With bytes after the member, the end of the image cannot pass for the end of its data.
  return out + "trailing bytes of whatever followed";
}

TEST(RepairCheck, SizesOfAStreamedMemberComeFromItsDescriptor) {
  // 130000 bytes, nearly twice the scan's block, so the stored descriptor lies well beyond the
  // first block.
  std::string data = randomBytes<std::string>(100000, 9) + std::string(30000, 'z');
  struct Case {
    const char* what;
    std::string packed;
    uint16_t method;
    std::string data;
  };
  const Case cases[] = {{"deflated", deflated(data), kMethodDeflated, data},
                        {"stored", data, kMethodStored, data},
                        {"stored, empty", "", kMethodStored, ""}};
  for (const Case& c : cases) {
    MemberCheck check = checkFirst(streamedMember(c.packed, c.method, c.data, true));
    EXPECT_EQ(check.state, MemberState::Intact) << c.what;
    EXPECT_EQ(check.crc, dataCrc(c.data)) << c.what;
    EXPECT_EQ(check.compressedSize, c.packed.size()) << c.what;
    EXPECT_EQ(check.uncompressedSize, c.data.size()) << c.what;
    // Without a descriptor the state is UnknownSize even for the deflated case, although a deflate
    // stream marks its own end.
    EXPECT_EQ(checkFirst(streamedMember(c.packed, c.method, c.data, false)).state, MemberState::UnknownSize)
        << c.what;
  }
}

// The local header's fields are wrong, the central header's are right: the
// central header's image is the one the member passes with.
TEST(RepairCheck, CentralFieldsRescueAMemberWhoseLocalFieldsAreWrong) {
  std::string archive = buildArchive({{.name = "f", .data = "some stored data"}});
  // The only member starts at offset 0, so the field's offset within the header is also its offset
  // in the archive.
  store32(reinterpret_cast<uint8_t*>(archive.data()) + LocalHeader::kCrc, 99);
  MemberCheck check = checkFirst(archive);
  ASSERT_EQ(check.state, MemberState::Intact);
  // The reported CRC is that of the data, not the 99 in the local header.
  EXPECT_EQ(check.crc, dataCrc("some stored data"));
}

}  // namespace
}  // namespace qarvo::test
