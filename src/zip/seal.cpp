// The seal's pure steps: the identity record, member fingerprints, and the
// seal block. A block's data, before its final scramble, is one stream of
// the traditional cipher started from the key and the sum's key text: the
// 12-byte header, the identity record in walk order (each byte raised by
// its place in the walk), then the extra text. The scramble XORs each byte
// with the low byte of its distance from the block's end.
#include "zip/seal.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zip/crc32.h"
#include "zip/crypt.h"

namespace qarvo {
namespace {

// The record is packed with no gaps: code at 0, name length at 6, name at 7 to 64, then the two
// CRCs at 65 and 69. The assertion ties the end, 73, to the declared record size.
enum : size_t {
  kCodeAt = 0,
  kNameLengthAt = kIdentityCodeSize,
  kNameAt = kNameLengthAt + 1,
  kCodeCrcAt = kNameAt + kIdentityNameLimit,
  kNameCrcAt = kCodeCrcAt + 4,
};
static_assert(kNameCrcAt + 4 == kIdentityRecordSize);

uint32_t crcOf(std::string_view text) { return ~crc32Update(text.data(), text.size(), 0xFFFFFFFFu); }

// Bytes from 0x80 up fail whether plain char is signed (negative, so below the first bound) or
// unsigned (above the second).
bool isCodeChar(char c) { return c > 0x20 && c < 0x7F; }
// Names may hold bytes from 0x80 up, so the test is made on the unsigned value; a signed char
// would fail the lower bound.
bool isNameByte(char c) {
  auto byte = static_cast<uint8_t>(c);
  return byte >= 0x20 && byte != 0x7F;
}

std::string_view codeOf(const IdentityRecord& record) {
  return {reinterpret_cast<const char*>(record.data() + kCodeAt), kIdentityCodeSize};
}

std::string_view nameOf(const IdentityRecord& record) {
  // The length byte may come from a wrongly decrypted record, so it is capped to keep the view
  // inside the name field.
  size_t length = std::min<size_t>(record[kNameLengthAt], kIdentityNameLimit);
  return {reinterpret_cast<const char*>(record.data() + kNameAt), length};
}

// The header's two identity words: each of the record's two numbers turned
// by its own amount, and mixed with the other.
std::array<uint32_t, 2> headerWords(const IdentityRecord& record) {
  uint32_t codeCrc = load32(record.data() + kCodeCrcAt);
  uint32_t nameCrc = load32(record.data() + kNameCrcAt);
  return {std::rotl(codeCrc, seal::kCodeRotation) ^ nameCrc, std::rotl(nameCrc, seal::kNameRotation) + codeCrc};
}

// Because 29 and 73 share no factor, steps 0 to 72 reach every index exactly once: 0, 29, 58, 14
// and so on. A step without that property would leave bytes unwritten.
size_t walkIndex(size_t step) { return step * seal::kWalkStep % kIdentityRecordSize; }

CryptKeys cipherFor(uint32_t archiveSum, std::string_view key) {
  std::array<char, seal::kKeyTextSize> keyText = sealKeyText(archiveSum);
  std::string password(key);
  password.append(keyText.data(), keyText.size());
  return CryptKeys(password);
}

// XOR undoes itself, so building and opening share this function, but only over the same length:
// in 85 bytes the first is XORed with 85 and the last with 1.
void scramble(std::span<uint8_t> data) {
  for (size_t i = 0; i < data.size(); ++i) data[i] ^= static_cast<uint8_t>(data.size() - i);
}

// A block with the right tag but another size is passed over, so callers can read the fixed layout
// without checking. The pointer leads into the record's own extra field.
const uint8_t* findBlock(ConstCentralRecord record, uint16_t tag, size_t size) {
  for (const ExtraBlock& block : extraBlocks(record.extra()))
    if (block.tag == tag && block.data.size() == size) return block.data.data();
  return nullptr;
}

}  // namespace

// ---- The identity record ---------------------------------------------------------

std::optional<IdentityRecord> makeIdentityRecord(std::string_view code, std::string_view name) {
  if (code.size() != kIdentityCodeSize || !std::all_of(code.begin(), code.end(), isCodeChar)) return std::nullopt;
  if (name.empty() || name.size() > kIdentityNameLimit || !std::all_of(name.begin(), name.end(), isNameByte))
    return std::nullopt;
  // Zero filling here supplies the name's padding, which identityRecordHolds insists on.
  IdentityRecord record{};
  std::memcpy(record.data() + kCodeAt, code.data(), code.size());
  record[kNameLengthAt] = static_cast<uint8_t>(name.size());
  std::memcpy(record.data() + kNameAt, name.data(), name.size());
  store32(record.data() + kCodeCrcAt, crcOf(code));
  store32(record.data() + kNameCrcAt, crcOf(name));
  return record;
}

bool identityRecordHolds(const IdentityRecord& record) {
  size_t length = record[kNameLengthAt];
  // Must come before the padding test: a length above 58 would start that range beyond its end.
  if (length == 0 || length > kIdentityNameLimit) return false;
  bool padded = std::all_of(record.begin() + kNameAt + length, record.begin() + kCodeCrcAt,
                            [](uint8_t b) { return b == 0; });
  // Remaking the record from its own code and name, then comparing all 73 bytes, checks the
  // characters and both CRCs at once.
  std::optional<IdentityRecord> remade = makeIdentityRecord(codeOf(record), nameOf(record));
  return padded && remade && *remade == record;
}

std::string identityCode(const IdentityRecord& record) { return std::string(codeOf(record)); }
std::string identityName(const IdentityRecord& record) { return std::string(nameOf(record)); }

// ---- Member fingerprints --------------------------------------------------------------

uint32_t fingerprintWord(uint32_t byteSum, uint8_t byteXor, uint32_t externalAttributes) {
  // For example, sum 0x12345, XOR 0xAB and attributes 0x20 give 0xAB234520: the sum keeps only its
  // low 16 bits.
  return ((uint32_t{byteXor} << 16 | (byteSum & 0xFFFF)) << 8) | (externalAttributes & 0xFF);
}

uint32_t storedFingerprintWord(ConstCentralRecord record) {
  const uint8_t* data = findBlock(record, seal::kFingerprintTag, seal::kFingerprintDataSize);
  return data ? fingerprintWord(load16(data), data[2], record.externalAttributes())
              : fingerprintWord(0, 0, record.externalAttributes());
}

std::array<uint8_t, seal::kFingerprintBlockSize> emptyFingerprintBlock() {
  std::array<uint8_t, seal::kFingerprintBlockSize> block{};
  store16(block.data(), seal::kFingerprintTag);
  store16(block.data() + 2, seal::kFingerprintDataSize);
  return block;
}

bool storeFingerprint(CentralRecord record, uint32_t byteSum, uint8_t byteXor) {
  const uint8_t* data = findBlock(record, seal::kFingerprintTag, seal::kFingerprintDataSize);
  if (!data) return false;
  // The block lies inside the record's own (writable) image.
  uint8_t* at = record.data() + (data - record.data());
  // Only the three data bytes change, so the record keeps its size and offsets.
  store16(at, static_cast<uint16_t>(byteSum));
  at[2] = byteXor;
  return true;
}

bool carriesSeal(ConstCentralRecord record) {
  // The high byte of this field is the host system, so a value below 256 means host 0, MS-DOS.
  return record.versionMadeBy() < 256 &&
         (record.internalAttributes() & (seal::kSealedMember | seal::kOlderSealedMember)) != 0;
}

uint32_t sealShare(ConstCentralRecord record) {
  if (!carriesSeal(record)) return 0;
  // The newer mark wins when both are set. The additions wrap at 32 bits.
  if (record.internalAttributes() & seal::kSealedMember) return record.crc() + storedFingerprintWord(record);
  return record.crc() + record.dateTime();
}

// ---- The seal block ---------------------------------------------------------------------

std::array<char, seal::kKeyTextSize> sealKeyText(uint32_t archiveSum) {
  // The lowest four bits come first, each becoming a letter from A to P: 0x1234ABCD gives
  // NMLKEDCB. There is no terminating zero, so users must go by the size.
  std::array<char, seal::kKeyTextSize> text{};
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(seal::kKeyDigitOffset + ((archiveSum >> (4 * i)) & 0xF));
  return text;
}

size_t buildSealBlock(uint32_t archiveSum, std::string_view key, const IdentityRecord& identity,
                      std::span<const uint8_t> extraText, uint32_t time, uint8_t* out) {
  // The first four bytes are left for the tag and size, which stay outside both the cipher and the
  // scramble.
  uint8_t* data = out + 4;
  std::array<uint32_t, 2> words = headerWords(identity);
  store32(data, time);
  store32(data + 4, words[0]);
  store32(data + 8, words[1]);
  size_t length = seal::kHeaderSize;
  for (size_t step = 0; step < kIdentityRecordSize; ++step)
    data[length++] = static_cast<uint8_t>(identity[walkIndex(step)] + step);
  // Header and identity take 85 bytes, leaving 4011 for the text; anything longer is cut without
  // notice.
  size_t extra = std::min(extraText.size(), seal::kContentLimit - length);
  if (extra) std::memcpy(data + length, extraText.data(), extra);
  length += extra;

  CryptKeys keys = cipherFor(archiveSum, key);
  // One call covers header, identity and text because the cipher's state carries on from byte to
  // byte. Scrambling follows, so opening must unscramble before it decrypts.
  keys.encryptBuffer(data, length);
  scramble({data, length});
  store16(out, seal::kBlockTag);
  store16(out + 2, static_cast<uint16_t>(length));
  return 4 + length;
}

std::optional<OpenedSeal> openSealBlock(std::span<uint8_t> data, uint32_t archiveSum, std::string_view key) {
  // No writer makes a block outside these bounds.
  if (data.size() < seal::kHeaderSize + kIdentityRecordSize || data.size() > seal::kContentLimit) return std::nullopt;
  // From here the caller's bytes are overwritten, even when opening fails, so a second attempt
  // needs a fresh copy.
  scramble(data);
  CryptKeys keys = cipherFor(archiveSum, key);
  keys.decryptBuffer(data.data(), data.size());
  OpenedSeal opened{};
  const uint8_t* walk = data.data() + seal::kHeaderSize;
  for (size_t step = 0; step < kIdentityRecordSize; ++step)
    opened.identity[walkIndex(step)] = static_cast<uint8_t>(walk[step] - step);
  // The words are recomputed from the decrypted identity and compared with those in the header.
  // The time in the first four bytes is not checked.
  std::array<uint32_t, 2> words = headerWords(opened.identity);
  if (!identityRecordHolds(opened.identity) || load32(data.data() + 4) != words[0] ||
      load32(data.data() + 8) != words[1])
    return std::nullopt;
  // The size check above guarantees these 85 bytes; a block of exactly that size yields an empty
  // text.
  auto rest = data.subspan(seal::kHeaderSize + kIdentityRecordSize);
  opened.extraText.assign(rest.begin(), rest.end());
  return opened;
}

std::vector<uint8_t> withoutSealBlocks(std::span<const uint8_t> extra) {
  std::vector<uint8_t> kept;
  size_t at = 0;
  for (const ExtraBlock& block : extraBlocks(extra)) {
    // The four bytes are the block's tag and size, so a kept block is copied with its own header
    // and the position advances past dropped blocks too.
    size_t length = 4 + block.data.size();
    if (block.tag != seal::kBlockTag) kept.insert(kept.end(), extra.begin() + at, extra.begin() + at + length);
    at += length;
  }
  // Bytes after the last whole block are not a block of any kind: kept.
  kept.insert(kept.end(), extra.begin() + at, extra.end());
  return kept;
}

}  // namespace qarvo
