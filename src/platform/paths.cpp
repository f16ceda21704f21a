// Portable name and text utilities, and the conversion of stored names
// between the file system's UTF-8 and code page 437.
//
// Names in memory are the file system's bytes. A name is stored in code page
// 437 only when every character has a code there and the conversion back
// yields the very same bytes; anything else (characters outside the code
// page, or bytes that are not valid UTF-8) is stored exactly as it is, with
// the UTF-8 flag set, so that no name is ever changed by a round trip.
// Bytes below 0x80 are the same in both forms (control bytes included); the
// upper half goes through the table below. The code page's pictures for the
// control bytes are deliberately absent: they would read back as controls.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/platform.h"

namespace qarvo {

namespace {

// Unicode code points of the code page 437 bytes 0x80-0xFF.
constexpr std::array<char32_t, 128> kCp437Upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Decodes one UTF-8 sequence at text[*pos]; returns false for anything that
// is not the shortest well-formed encoding of a scalar value.
bool decodeUtf8(std::string_view text, size_t* pos, char32_t* out) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(*pos);
  int extra;
  char32_t value;
  if (lead < 0x80) {
    *out = lead;
    ++*pos;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (*pos + extra >= text.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    unsigned char next = byte(*pos + i);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *pos += extra + 1;
  *out = value;
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // The code page holds nothing beyond the basic plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code page 437 byte of a code point, or -1 when it has none.
int cp437Byte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  auto it = std::find(kCp437Upper.begin(), kCp437Upper.end(), c);
  return it == kCp437Upper.end() ? -1 : 0x80 + static_cast<int>(it - kCp437Upper.begin());
}

bool isOemHost(int hostByte) {
  return hostByte == 0 || hostByte == 6 || hostByte == 11 || hostByte == 14;
}

}  // namespace

std::string nameToArchive(std::string_view name, bool* utf8Flag) {
  std::string oem;
  oem.reserve(name.size());
  size_t pos = 0;
  while (pos < name.size()) {
    char32_t c;
    int b;
    if (!decodeUtf8(name, &pos, &c) || (b = cp437Byte(c)) < 0) {
      *utf8Flag = true;
      return std::string(name);
    }
    oem += static_cast<char>(b);
  }
  *utf8Flag = false;
  return oem;
}

std::string nameFromArchive(std::string_view stored, bool utf8Flag, int hostByte) {
  if (utf8Flag || !isOemHost(hostByte)) return std::string(stored);
  std::string utf8;
  utf8.reserve(stored.size() * 2);
  for (char ch : stored) {
    auto b = static_cast<unsigned char>(ch);
    appendUtf8(utf8, b < 0x80 ? char32_t{b} : kCp437Upper[b - 0x80]);
  }
  return utf8;
}

void toForwardSlashes(std::string& name) { std::replace(name.begin(), name.end(), '\\', '/'); }

std::string copyName(std::string_view in) {
  std::string out(in.substr(0, pathLimit()));
  toForwardSlashes(out);
  return out;
}

std::string siblingPath(std::string_view path, std::string_view name, size_t* namePosition) {
  size_t cut = path.rfind('/');
  if (cut == std::string_view::npos) cut = path.rfind(':');
  std::string out(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1));
  if (namePosition) *namePosition = out.size();
  out += name;
  return out;
}

std::string replaceExtension(std::string_view path, std::string_view extension) {
  size_t start = path.find_last_of("/\\");
  if (start == std::string_view::npos) start = path.rfind(':');
  start = start == std::string_view::npos ? 0 : start + 1;
  size_t dot = path.rfind('.');
  std::string out;
  if (dot != std::string_view::npos && dot >= start) {
    out = path.substr(0, dot + 1);
  } else {
    out = path;
    out += '.';
  }
  out += extension;
  if (out.size() > pathLimit()) out.resize(pathLimit());
  return out;
}

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void upperCase(std::string& text) {
  for (char& c : text) c = upperCase(c);
}

int compareNoCase(std::string_view a, std::string_view b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = i < a.size() ? static_cast<unsigned char>(upperCase(a[i])) : 0;
    int cb = i < b.size() ? static_cast<unsigned char>(upperCase(b[i])) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) break;
  }
  return 0;
}

size_t driveColon(std::string_view text, int mode) {
  return mode == 1 ? text.find(':') : text.rfind(':');
}

}  // namespace qarvo
