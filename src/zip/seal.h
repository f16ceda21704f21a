// The authenticity seal: what a sealed archive carries, and the pure steps
// that make and open it. ZipArchive (authenticity.cpp) keeps the running
// state and calls these; nothing here reads files or prints.
//
// What the seal is: every sealed member carries a fingerprint of its data
// (the 16-bit sum and the 8-bit XOR of its bytes), and every sealed
// member's CRC-32 plus fingerprint adds up to a 32-bit archive sum. The
// first central record carries one seal block (tag 0x0007) holding the
// creator's identity, encrypted with a key derived from that sum, so any
// member changed afterwards changes the key and the identity no longer
// decrypts to a consistent record. It detects changes made by anyone who
// does not re-seal; it is not a cryptographic signature (the sums are 16
// and 8 bits and the cipher is the traditional ZIP one).
//
// A member's fingerprint travels in a small central extra block of its own
// (tag kFingerprintExtraTag) rather than in the high bytes of the external
// attributes: readers take those bytes for Windows attribute bits and Unix
// modes even on an MS-DOS-host member, and would extract a member whose
// sum happened to look like a link mode as a symbolic link.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zip/records.h"

namespace qarvo {

// ---- Constants of the seal ------------------------------------------------------
// Sealing and verification must use the same ones; changing any of them
// makes every archive sealed before fail its verification.
namespace seal {
constexpr uint16_t kBlockTag = kAuthenticityExtraTag;
constexpr uint16_t kFingerprintTag = 0x5351;   // "QS"
constexpr size_t kFingerprintDataSize = 3;     // 16-bit byte sum, 8-bit XOR
constexpr size_t kFingerprintBlockSize = 4 + kFingerprintDataSize;
// Internal attributes: value 4 marks a member sealed this way; value 2 an
// older form whose share of the sum is its date and time.
constexpr uint16_t kSealedMember = 4;
constexpr uint16_t kOlderSealedMember = 2;
constexpr size_t kHeaderSize = 12;
constexpr size_t kContentLimit = 4096;         // a seal block's data, all told
constexpr size_t kKeyTextSize = 8;
constexpr char kKeyDigitOffset = 'A';
constexpr int kCodeRotation = 7;
constexpr int kNameRotation = 19;
constexpr size_t kWalkStep = 29;               // coprime with the record's 73 bytes
// Mixed into the cipher's key before the key text: QARVO_SEAL_KEY replaces
// it for a group that wants seals only its members can make or check.
constexpr std::string_view kDefaultKey = "qarvo25 authenticity";
// The optional text of the current folder that travels in the seal.
constexpr const char* kExtraTextFile = "AVEXTRA.TXT";
// Members that an older writer sealed with a fingerprint it could not
// compute for tiny files: their difference is not held against the seal.
constexpr uint16_t kOlderWriterVersion = 20;
constexpr uint32_t kOlderWriterTinySize = 16;
}  // namespace seal

// ---- The creator's identity record -------------------------------------------------
// 73 bytes: a six-character identification code (printable ASCII, no
// space), the name's length (1 to 58), the name (no control characters)
// padded with zeros, the CRC-32 of the code and the CRC-32 of the name.
constexpr size_t kIdentityCodeSize = 6;
constexpr size_t kIdentityNameLimit = 58;
constexpr size_t kIdentityRecordSize = 73;
using IdentityRecord = std::array<uint8_t, kIdentityRecordSize>;

// The record of a code and name, or none when either breaks the rules above.
std::optional<IdentityRecord> makeIdentityRecord(std::string_view code, std::string_view name);
// Whether a record read back holds together (the consistency checks).
bool identityRecordHolds(const IdentityRecord& record);
std::string identityCode(const IdentityRecord& record);
std::string identityName(const IdentityRecord& record);

// What sealing needs, handed down by the command line: the creator (when
// sealing) and the key the cipher starts from.
struct SealSettings {
  bool sealing = false;
  IdentityRecord identity{};
  std::string key{seal::kDefaultKey};
};

// ---- Member fingerprints ----------------------------------------------------------

// The member's byte sum (modulo 65536) and XOR, as the fingerprint word
// that enters the archive sum: (XOR * 65536 + sum) * 256 + attribute byte.
uint32_t fingerprintWord(uint32_t byteSum, uint8_t byteXor, uint32_t externalAttributes);
// The word a member's record carries (no fingerprint block: the sums are 0).
uint32_t storedFingerprintWord(ConstCentralRecord record);
// A fingerprint block to reserve room in a member's central extra field.
std::array<uint8_t, seal::kFingerprintBlockSize> emptyFingerprintBlock();
// Fills the record's fingerprint block; false when it has none.
bool storeFingerprint(CentralRecord record, uint32_t byteSum, uint8_t byteXor);
// Whether the member takes part in a seal (internal attributes 4 or 2, from
// an MS-DOS-host writer), and its share of the archive sum.
bool carriesSeal(ConstCentralRecord record);
uint32_t sealShare(ConstCentralRecord record);

// ---- The seal block -----------------------------------------------------------------

// The eight characters derived from the archive sum.
std::array<char, seal::kKeyTextSize> sealKeyText(uint32_t archiveSum);
// The room a whole seal block (tag, size, data) may take.
constexpr size_t kSealBlockLimit = 4 + seal::kContentLimit;
// Writes the whole block (tag, size, scrambled data) for the identity and
// the extra text (cut to the room left) into out, which has room for
// kSealBlockLimit bytes; returns its length.
size_t buildSealBlock(uint32_t archiveSum, std::string_view key, const IdentityRecord& identity,
                      std::span<const uint8_t> extraText, uint32_t time, uint8_t* out);

struct OpenedSeal {
  IdentityRecord identity;
  std::string extraText;
};
// Opens a copy of a block's data (what follows its tag and size) in place
// with the key of the sum: the identity and extra text, or none when it
// does not hold (or is shorter or longer than any seal block made).
std::optional<OpenedSeal> openSealBlock(std::span<uint8_t> data, uint32_t archiveSum, std::string_view key);

// The extra field without any seal block.
std::vector<uint8_t> withoutSealBlocks(std::span<const uint8_t> extra);

}  // namespace qarvo
