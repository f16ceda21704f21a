// The traditional ZIP cipher. Every key step feeds a byte through one step
// of the CRC-32 register, so the keys depend on the whole password and on
// all plain bytes so far; the key byte is derived from key2 alone.
#include "zip/crypt.h"

#include "zip/records.h"

namespace qarvo {
namespace {

// One step of the CRC-32 register (polynomial 0xEDB88320), inline: the
// cipher's keys form one serial chain through every byte, and a call into
// the general CRC routine per byte halves its speed.
constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crcStep(uint32_t reg, uint8_t byte) { return kCrcTable[(reg ^ byte) & 0xFF] ^ (reg >> 8); }

}  // namespace

void CryptKeys::initKeys(std::string_view password) {
  key0_ = 0x12345678;
  key1_ = 0x23456789;
  key2_ = 0x34567890;
  for (char c : password) updateKeys(static_cast<uint8_t>(c));
}

void CryptKeys::updateKeys(uint8_t plain) {
  key0_ = crcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
  key2_ = crcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

uint8_t CryptKeys::keyByte() const {
  uint32_t t = (key2_ & 0xFFFF) | 2;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void CryptKeys::encryptBuffer(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t key = keyByte();
    updateKeys(bytes[i]);
    bytes[i] ^= key;
  }
}

void CryptKeys::decryptBuffer(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bytes[i] ^= keyByte();
    updateKeys(bytes[i]);
  }
}

uint8_t encryptionCheckByte(uint16_t flags, uint32_t crc, DosDateTime dateTime) {
  if (flags & kFlagDataDescriptor) return static_cast<uint8_t>(dosTimePart(dateTime) >> 8);
  return static_cast<uint8_t>(crc >> 24);
}

bool makeEncryptionHeader(CryptKeys& keys, std::string_view password, uint32_t crc,
                          EncryptionHeader* header) {
  keys.initKeys(password);
  if (randomBytes(header->data(), kEncryptionHeaderSize - 1) != 0) return false;
  header->back() = static_cast<uint8_t>(crc >> 24);
  keys.encryptBuffer(header->data(), header->size());
  return true;
}

bool checkEncryptionHeader(CryptKeys& keys, std::string_view password,
                           const EncryptionHeader& header, uint16_t flags, uint32_t crc,
                           DosDateTime dateTime) {
  keys.initKeys(password);
  EncryptionHeader plain = header;
  keys.decryptBuffer(plain.data(), plain.size());
  return plain.back() == encryptionCheckByte(flags, crc, dateTime);
}

}  // namespace qarvo
