// The seal's pure steps: the identity record's consistency checks, the
// seal block made and opened again, and which members have a share in the
// archive sum. End-to-end behaviour (what extract and test say) is in
// tests/e2e/seal_test.cpp.
#include "zip/seal.h"

#include <gtest/gtest.h>

#include "support/archive_builder.h"
#include "support/test_bytes.h"

namespace qarvo::test {
namespace {

IdentityRecord sampleIdentity() { return *makeIdentityRecord("QA1234", "Jane Tester"); }

std::vector<uint8_t> sealFor(uint32_t sum, std::string_view extra = {}, std::string_view key = seal::kDefaultKey) {
  std::vector<uint8_t> block(kSealBlockLimit);
  std::span<const uint8_t> extraBytes(reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
  size_t length = buildSealBlock(sum, key, sampleIdentity(), extraBytes, 0x5A5A1234, block.data());
  block.resize(length);
  return block;
}

// The block's data opened with the sum and key.
std::optional<OpenedSeal> open(std::vector<uint8_t> block, uint32_t sum, std::string_view key = seal::kDefaultKey) {
  std::span<uint8_t> data(block);
  return openSealBlock(data.subspan(4), sum, key);
}

TEST(IdentityRecord, EveryChangedByteBreaksIt) {
  IdentityRecord record = sampleIdentity();
  ASSERT_TRUE(identityRecordHolds(record));
  EXPECT_EQ(identityCode(record), "QA1234");
  EXPECT_EQ(identityName(record), "Jane Tester");
  for (size_t i = 0; i < record.size(); ++i) {
    IdentityRecord changed = record;
    changed[i] ^= 0x01;
    EXPECT_FALSE(identityRecordHolds(changed)) << "byte " << i;
  }
}

TEST(SealBlock, OpensOnlyWithTheSameSumAndKey) {
  const uint32_t sum = 0x89ABCDEF;
  std::vector<uint8_t> block = sealFor(sum, "release notes");
  EXPECT_EQ(load16(block.data()), seal::kBlockTag);
  EXPECT_EQ(load16(block.data() + 2), block.size() - 4);

  std::optional<OpenedSeal> opened = open(block, sum);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->identity, sampleIdentity());
  EXPECT_EQ(opened->extraText, "release notes");

  for (uint32_t other : {sum + 1, sum - 1, sum ^ 0x10000000u, 0u}) EXPECT_FALSE(open(block, other)) << other;
  EXPECT_FALSE(open(block, sum, "another key"));
  std::vector<uint8_t> keyed = sealFor(sum, {}, "another key");
  EXPECT_TRUE(open(keyed, sum, "another key"));
  EXPECT_FALSE(open(keyed, sum));
}

// A change anywhere in the data spoils the identity: the cipher carries
// every plain byte into the keys of the bytes after it.
TEST(SealBlock, ChangedBytesDoNotOpen) {
  std::vector<uint8_t> block = sealFor(42);
  for (size_t i = 4; i < block.size(); ++i) {
    std::vector<uint8_t> changed = block;
    changed[i] ^= 0x20;
    EXPECT_FALSE(open(changed, 42)) << "byte " << i;
  }
}

TEST(SealBlock, ExtraTextIsCutToTheRoomLeft) {
  std::string extra(5000, 'x');
  std::vector<uint8_t> block = sealFor(7, extra);
  EXPECT_EQ(block.size(), kSealBlockLimit);
  std::optional<OpenedSeal> opened = open(block, 7);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->extraText, std::string(seal::kContentLimit - seal::kHeaderSize - kIdentityRecordSize, 'x'));
}

TEST(SealBlock, ShortOrEmptyDataDoesNotOpen) {
  std::vector<uint8_t> data(seal::kHeaderSize + kIdentityRecordSize - 1, 0);
  EXPECT_FALSE(openSealBlock(data, 0, seal::kDefaultKey));
  EXPECT_FALSE(openSealBlock({}, 0, seal::kDefaultKey));
}

TEST(SealBlock, StrippedFromAnExtraFieldLeavingTheRest) {
  std::vector<uint8_t> extra = {0x0A, 0x00, 0x01, 0x00, 0xEE};
  std::vector<uint8_t> block = sealFor(1);
  extra.insert(extra.end(), block.begin(), block.end());
  extra.insert(extra.end(), {0x75, 0x6E, 0x00, 0x00});
  extra.insert(extra.end(), block.begin(), block.end());
  EXPECT_EQ(withoutSealBlocks(extra), (std::vector<uint8_t>{0x0A, 0x00, 0x01, 0x00, 0xEE, 0x75, 0x6E, 0x00, 0x00}));
}

// Which members take part in the archive sum, and with what.
TEST(SealShare, ByMarkAndHost) {
  auto fingerprint = emptyFingerprintBlock();
  store16(fingerprint.data() + 4, 0x1234);
  fingerprint[6] = 0x56;
  struct Case {
    const char* what;
    uint16_t versionMadeBy;
    uint16_t internal;
    bool withFingerprint;
    uint32_t share;   // with CRC 0x1000 and date-time 0x58210000
  };
  const Case cases[] = {
      {"sealed", 25, 4, true, 0x1000 + 0x56123420},
      {"sealed, text mark kept", 25, 5, true, 0x1000 + 0x56123420},
      {"sealed, no fingerprint block", 25, 4, false, 0x1000 + 0x20},
      {"older form", 25, 2, false, 0x1000 + 0x58210000},
      {"not sealed", 25, 1, true, 0},
      {"Unix host", 0x031E, 4, true, 0},
  };
  for (const Case& c : cases) {
    TestMember member{.name = "m", .versionMadeBy = c.versionMadeBy, .crc = 0x1000, .internalAttributes = c.internal};
    if (c.withFingerprint) member.centralExtra.assign(fingerprint.begin(), fingerprint.end());
    std::vector<uint8_t> image = centralRecordOf(member, 0);
    EXPECT_EQ(sealShare(ConstCentralRecord(image.data())), c.share) << c.what;
  }
}

}  // namespace
}  // namespace qarvo::test
