// Traditional ZIP password encryption: a byte-wise stream cipher driven by
// three 32-bit keys that the password, and then every plain byte, stir.
// An encrypted member's data is preceded by a 12-byte encryption header:
// eleven unpredictable bytes and a check byte, all encrypted, counted in the
// member's compressed size. The keys that encrypt (or decrypt) the header go
// on unchanged into the member's data.
//
// The keys live in a CryptKeys object rather than in globals: only one
// member is ever encrypted or decrypted at a time, but an object keeps the
// state next to the stream it belongs to and lets tests run several.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace qarvo {

constexpr size_t kEncryptionHeaderSize = 12;
using EncryptionHeader = std::array<uint8_t, kEncryptionHeaderSize>;

class CryptKeys {
 public:
  CryptKeys() { initKeys({}); }
  explicit CryptKeys(std::string_view password) { initKeys(password); }

  // The fixed starting keys, then one updateKeys per password byte; an
  // empty password is a valid key and leaves the starting keys.
  void initKeys(std::string_view password);
  void updateKeys(uint8_t plain);
  uint8_t keyByte() const;

  void encryptBuffer(uint8_t* bytes, size_t count);
  void decryptBuffer(uint8_t* bytes, size_t count);

 private:
  uint32_t key0_ = 0;
  uint32_t key1_ = 0;
  uint32_t key2_ = 0;
};

// The plain byte that ends a member's encryption header: the high byte of
// the member's time field when its data descriptor flag (bit 3) is set,
// because a streaming writer does not know the CRC when it writes the
// header; otherwise the high byte of the CRC-32.
uint8_t encryptionCheckByte(uint16_t flags, uint32_t crc, DosDateTime dateTime);

// Starts keys from the password and returns the encrypted header for a
// member with this CRC-32; the keys are then ready for the member's data.
// Bytes 0 to 10 come from the system's random source. Returns false (and
// no header) only when that source fails: a guessable header would weaken
// every member encrypted with it, so the caller must not write one.
bool makeEncryptionHeader(CryptKeys& keys, std::string_view password, uint32_t crc,
                          EncryptionHeader* header);

// Starts keys from the password, decrypts a copy of the header and compares
// its last byte with the member's check byte. On true the keys are ready to
// decrypt the member's data (compressed size - 12 bytes). A wrong password
// passes in about 1 case of 256; its data then fails the CRC check.
bool checkEncryptionHeader(CryptKeys& keys, std::string_view password,
                           const EncryptionHeader& header, uint16_t flags, uint32_t crc,
                           DosDateTime dateTime);

}  // namespace qarvo
