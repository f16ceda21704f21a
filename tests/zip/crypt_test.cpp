// The traditional cipher against independent tools, both ways: members that
// Info-ZIP zip encrypted are decrypted here (check byte and data), and a
// member encrypted here must come out byte for byte from Info-ZIP unzip and
// Python's zipfile. Round trips and the check-byte rule need no tools.
#include "zip/crypt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/fixtures.h"
#include "support/peers.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/test_bytes.h"
#include "support/zlib_inflate.h"
#include "zip/crc32.h"
#include "zip/records.h"

namespace qarvo::test {
namespace {

uint32_t crcOf(std::string_view data) { return ~crc32Update(data.data(), data.size(), 0xFFFFFFFF); }

std::vector<uint8_t> encrypted(std::string_view password, std::string_view plain) {
  CryptKeys keys(password);
  std::vector<uint8_t> bytes = toBytes(plain);
  keys.encryptBuffer(bytes.data(), bytes.size());
  return bytes;
}

TEST(CryptTest, DecryptingWithTheSamePasswordGivesThePlainBytesBack) {
  std::string plain;
  for (int i = 0; i < 3000; ++i) plain += static_cast<char>(i * 31 + (i >> 4));
  for (std::string_view password : {"", "pw", "a longer password with spaces \xe9\xff"}) {
    std::vector<uint8_t> bytes = encrypted(password, plain);
    EXPECT_NE(asText(bytes), plain);
    // Decrypted in uneven pieces, as the reader delivers them.
    CryptKeys keys(password);
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1)
      keys.decryptBuffer(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(asText(bytes), plain) << "password '" << password << "'";
  }
}

TEST(CryptTest, KeysDependOnEveryPasswordByteAndItsOrder) {
  std::string plain(64, 'x');
  std::set<std::string> seen;
  using namespace std::string_view_literals;
  for (std::string_view password : {""sv, "ab"sv, "ba"sv, "abc"sv, "a\0b"sv, "a"sv})
    EXPECT_TRUE(seen.insert(asText(encrypted(password, plain))).second) << "password '" << password << "'";
}

TEST(CryptTest, CheckByteComesFromTheTimeFieldOnlyWithTheDescriptorFlag) {
  DosDateTime stamp = combineDosDateTime(0x5A21, 0xB7C3);
  EXPECT_EQ(encryptionCheckByte(kFlagEncrypted, 0x1E2D3C4B, stamp), 0x1E);
  EXPECT_EQ(encryptionCheckByte(kFlagEncrypted | kFlagDataDescriptor, 0x1E2D3C4B, stamp), 0xB7);
}

TEST(CryptTest, HeaderIsUnpredictableAndCarriesTheCheckByte) {
  std::set<std::string> headers;
  for (int i = 0; i < 8; ++i) {
    CryptKeys keys;
    EncryptionHeader header;
    ASSERT_TRUE(makeEncryptionHeader(keys, "pw", 0xC3000000 + i, &header));
    headers.insert(std::string(header.begin(), header.end()));
    CryptKeys reader;
    EXPECT_TRUE(checkEncryptionHeader(reader, "pw", header, kFlagEncrypted, 0xC3000000 + i, 0));
  }
  EXPECT_EQ(headers.size(), 8u);
}

// The keys that made the header go on into the data: a reader that checked
// the header decrypts the data without starting again.
TEST(CryptTest, KeysRunOnFromTheHeaderIntoTheData) {
  std::string plain = "member data follows the header";
  uint32_t crc = crcOf(plain);
  CryptKeys writer;
  EncryptionHeader header;
  ASSERT_TRUE(makeEncryptionHeader(writer, "secret", crc, &header));
  std::vector<uint8_t> data = toBytes(plain);
  writer.encryptBuffer(data.data(), data.size());

  CryptKeys reader;
  ASSERT_TRUE(checkEncryptionHeader(reader, "secret", header, 0, crc, 0));
  reader.decryptBuffer(data.data(), data.size());
  EXPECT_EQ(asText(data), plain);
}

// A wrong password passes the one-byte check in about 1 case of 256.
TEST(CryptTest, WrongPasswordsAreMostlyRefused) {
  CryptKeys writer;
  EncryptionHeader header;
  ASSERT_TRUE(makeEncryptionHeader(writer, "right", 0xA5000000, &header));
  int passed = 0;
  for (int i = 0; i < 4096; ++i) {
    CryptKeys reader;
    passed += checkEncryptionHeader(reader, "wrong" + std::to_string(i), header, 0, 0xA5000000, 0);
  }
  EXPECT_GE(passed, 2);
  EXPECT_LE(passed, 48);
}

// ---- Against the peers --------------------------------------------------

// Checks the member's header with the password and returns its decrypted
// data, or nothing when the check byte does not match.
std::optional<std::vector<uint8_t>> decryptMember(const ArchiveMember& member, std::string_view password) {
  EXPECT_GE(member.data.size(), kEncryptionHeaderSize);
  EncryptionHeader header;
  std::copy_n(member.data.begin(), kEncryptionHeaderSize, header.begin());
  CryptKeys keys;
  if (!checkEncryptionHeader(keys, password, header, member.central.flags(), member.central.crc(),
                             member.central.dateTime()))
    return std::nullopt;
  std::vector<uint8_t> data(member.data.begin() + kEncryptionHeaderSize, member.data.end());
  keys.decryptBuffer(data.data(), data.size());
  return data;
}

class CryptPeerTest : public TempDirTest {};

// Info-ZIP zip sets the descriptor flag on every member it encrypts, so its
// members check the high byte of the time field; a member it read from
// standard input has a true data descriptor.
TEST_F(CryptPeerTest, MembersEncryptedByInfoZipDecrypt) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i * i) + " of the member\n";
  struct Case {
    const char* fixture;
    bool deflated;
  } cases[] = {
      {"zip/fixtures/crypt-stored.zip.b64", false},
      {"zip/fixtures/crypt-deflated.zip.b64", true},
      {"zip/fixtures/crypt-streamed.zip.b64", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Bytes bytes = toBytes(fixture(c.fixture));
    auto member = firstMember(bytes);
    ASSERT_TRUE(member);
    ASSERT_TRUE(member->central.flags() & kFlagEncrypted);
    auto plain = decryptMember(*member, "pass word");
    ASSERT_TRUE(plain);
    std::string data = asText(c.deflated ? zlibInflate(*plain).value_or(Bytes{}) : *plain);
    EXPECT_EQ(data, text);
    EXPECT_EQ(crcOf(data), member->central.crc());
    // Each wrong password slips through the check in 1 case of 256.
    int refused = 0;
    for (std::string_view wrong : {"pass worD", "Pass word", "pass word "}) refused += !decryptMember(*member, wrong);
    EXPECT_GE(refused, 1);
  }
}

// One stored member encrypted here, in an archive built from the record
// images; the CRC form of the check byte is the one this program writes.
std::vector<uint8_t> encryptedArchive(std::string_view name, std::string_view plain, std::string_view password) {
  uint32_t crc = crcOf(plain);
  CryptKeys keys;
  EncryptionHeader header;
  EXPECT_TRUE(makeEncryptionHeader(keys, password, crc, &header));
  std::vector<uint8_t> data(header.begin(), header.end());
  size_t headerEnd = data.size();
  data.insert(data.end(), plain.begin(), plain.end());
  keys.encryptBuffer(data.data() + headerEnd, plain.size());

  std::vector<uint8_t> centralImage = buildCentralRecord(name, {}, "");
  CentralRecord central(centralImage.data());
  central.setVersionNeeded(versionNeeded(kMethodStored, true));
  central.setFlags(kFlagEncrypted);
  central.setMethod(kMethodStored);
  central.setDateTime(packDosDateTime({2024, 5, 6, 7, 8, 10}));
  central.setCrc(crc);
  central.setCompressedSize(static_cast<uint32_t>(data.size()));
  central.setUncompressedSize(static_cast<uint32_t>(plain.size()));
  central.setExternalAttributes(kAttrArchive);

  std::vector<uint8_t> archive = buildLocalHeader(central, {});
  archive.insert(archive.end(), data.begin(), data.end());
  size_t centralStart = archive.size();
  central.setLocalHeaderOffset(0);
  archive.insert(archive.end(), centralImage.begin(), centralImage.end());
  std::vector<uint8_t> endImage = buildEndRecord("");
  EndRecord end(endImage.data());
  end.setEntriesOnDisk(1);
  end.setTotalEntries(1);
  end.setCentralSize(static_cast<uint32_t>(centralImage.size()));
  end.setCentralOffset(static_cast<uint32_t>(centralStart));
  archive.insert(archive.end(), endImage.begin(), endImage.end());
  return archive;
}

std::string binaryContent() {
  std::string plain;
  for (int i = 0; i < 70000; ++i) plain += static_cast<char>((i * 131) ^ (i >> 7));
  return plain;
}

TEST_F(CryptPeerTest, MemberEncryptedHereExtractsWithUnzip) {
  REQUIRE_PEER("unzip");
  std::string plain = binaryContent();
  std::vector<uint8_t> archive = encryptedArchive("data.bin", plain, "open sesame");
  dir.write("ours.zip", asText(archive));
  RunResult r = runProgram("unzip", {"-P", "open sesame", "-p", "ours.zip"}, {.cwd = dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.out == plain) << "unzip's output differs";
  RunResult wrong = runProgram("unzip", {"-P", "open sesame!", "-p", "ours.zip"}, {.cwd = dir.path()});
  EXPECT_NE(wrong.exitCode, 0);
}

TEST_F(CryptPeerTest, MemberEncryptedHereExtractsWithPython) {
  REQUIRE_PEER("python3");
  std::string plain = binaryContent();
  std::vector<uint8_t> archive = encryptedArchive("data.bin", plain, "p\xc3\xa4ss");
  dir.write("ours.zip", asText(archive));
  RunResult r = runProgram(
      "python3",
      {"-c",
       "import sys, zipfile\n"
       "z = zipfile.ZipFile('ours.zip')\n"
       "z.setpassword('p\\u00e4ss'.encode())\n"
       "sys.stdout.buffer.write(z.read('data.bin'))\n"},
      {.cwd = dir.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out == plain) << "Python's output differs";
}

}  // namespace
}  // namespace qarvo::test
