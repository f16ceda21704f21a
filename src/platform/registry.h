// The per-user registry: a store of typed values (a 32-bit number, a text,
// a list of texts) grouped under key paths such as "Software\Velmot\Qarvo".
// Values are read and written as the byte images the program keeps of them,
// so a caller can ask for a value's size before reading it:
//   a number     4 bytes, little-endian;
//   a text       its bytes and one zero byte;
//   a list       each text with its zero byte, then one more zero byte (an
//                empty list is two zero bytes).
//
// On Linux the store is one text file that a person can read and edit:
// $QARVO_REGISTRY, else $XDG_CONFIG_HOME/qarvo/registry, else
// ~/.config/qarvo/registry. A key opened for reading is a snapshot of the
// file; a key opened for writing collects its changes and writes the whole
// file when it is closed, through a temporary file in the same directory
// that is flushed to disk and renamed over the old one, so the store is
// always either the old file or the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

enum class RegistryType { Number, Text, TextList };

struct RegistryValue {
  std::string name;
  RegistryType type = RegistryType::Number;
  std::vector<uint8_t> data;   // the byte image described above
};

// The values of one key, in the order they were first set.
struct RegistrySection {
  std::string key;
  std::vector<RegistryValue> values;
};

class RegistryKey {
 public:
  // Result of open and create.
  enum : int { kOpened = 0, kMissing = 1, kUnreadable = 2 };

  // Opens a key for reading: kOpened, kMissing when the store or the key
  // does not exist, or kUnreadable when the store cannot be read or parsed
  // (problem() then says why, naming the file and line).
  int open(std::string_view keyPath);
  // Opens a key for writing, creating it (and the store's folder) when
  // missing. A store that cannot be parsed is started afresh: its values
  // cannot be kept, and writing a sound file over it is the way out.
  // Returns kOpened, or kUnreadable when the store cannot be read at all or
  // no place for it is known (no home folder).
  int create(std::string_view keyPath);

  // Copies the value into data when it has the type asked for and fits in
  // *size bytes; *size becomes the value's size. data may be null to ask
  // for the size alone. Returns 0, or 1 when the value is missing, has
  // another type, or does not fit.
  int queryValue(std::string_view name, RegistryType type, void* data, uint32_t* size) const;
  // Sets a value of a key opened for writing (kept until close). Returns 0,
  // or 1 when the key is not open for writing or the image is malformed.
  int setValue(std::string_view name, RegistryType type, const void* data, uint32_t size);
  // Ends the use of the key; a key opened for writing with changes writes
  // the store. Returns 0, or 1 when the store could not be written (the old
  // file is then left as it was).
  int close();

  const std::string& problem() const { return problem_; }

 private:
  // Result of load.
  enum : int { kParsed, kNoFile, kNoStore, kReadFailed, kParseFailed };

  // Reads the whole store for the key path.
  int load(std::string_view keyPath);
  RegistrySection* section();
  const RegistrySection* section() const;

  std::string path_;
  std::vector<RegistrySection> sections_;
  std::string keyPath_;
  std::string problem_;
  bool open_ = false;
  bool writable_ = false;
  bool changed_ = false;
};

// The store's file, as chosen from the environment.
std::string registryPath();

}  // namespace qarvo
