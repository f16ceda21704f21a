// Writing and parsing the registry file's text. The parser reads the file
// line by line and stops at the first fault with its line number, so a
// person who edited the file by hand is told exactly where it went wrong;
// it never trusts a length or a count from the file.
#include "platform/posix/registry_text.h"

#include <cstdio>
#include <cstring>

namespace qarvo::posix {
namespace {

// Converts registry sections to text and back, holding each value as a byte image: four
// little-endian bytes for a number, a zero-ended text, or a run of such texts closed by one more
// zero. formatRegistry writes this header and passes each value to appendValue, which relies on
// the image being well formed. parseRegistry cuts the text into lines and sends value lines
// through parseValue to the parser for their type, which builds the image or gives a reason.
// sameRegistryName decides every match of keys, value names and type prefixes.
constexpr std::string_view kHeader =
    "; qarvo25 configuration. One value a line: Name = type:value, where type\n"
    "; is dword (a number: 0x hex or decimal), sz (one quoted text) or multi_sz\n"
    "; (quoted texts separated by commas; nothing after the colon for none).\n"
    "; \"qarvo25 -configuration\" writes this file and \"qarvo25 -default\" resets\n"
    "; it; comments are not kept when the program writes it.\n";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Carriage returns count as blanks here, so a file with CRLF line ends parses like one with plain
// line feeds.
std::string_view trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
    --end;
  return text.substr(begin, end - begin);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && sameRegistryName(text.substr(0, prefix.size()), prefix);
}

// ---- Writing -------------------------------------------------------------

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          // Five bytes hold the backslash, the x, two digits and the final zero. The width is
          // fixed at two digits because quoted reads exactly two, so byte 1 followed by 'A' is
          // written \x01A and reads back as those two characters.
          char escape[5];
          snprintf(escape, sizeof escape, "\\x%02X", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The length is bounded by the end of the data, so an image without a zero byte is not read past
// its end; begin must not exceed the data size.
std::string_view textAt(const std::vector<uint8_t>& data, size_t begin) {
  const char* start = reinterpret_cast<const char*>(data.data()) + begin;
  return std::string_view(start, strnlen(start, data.size() - begin));
}

void appendValue(std::string& out, const RegistryValue& value) {
  out += value.name;
  out += " = ";
  const std::vector<uint8_t>& data = value.data;
  switch (value.type) {
    case RegistryType::Number: {
      // Needs all four bytes to be present, which parseNumber and validRegistryImage ensure. The
      // lowest byte comes first: 09 00 00 00 is written as dword:0x00000009.
      uint32_t number = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                        static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
      char text[24];
      snprintf(text, sizeof text, "dword:0x%08X", number);
      out += text;
      break;
    }
    case RegistryType::Text:
      out += "sz:";
      appendQuoted(out, textAt(data, 0));
      break;
    case RegistryType::TextList: {
      out += "multi_sz:";
      size_t at = 0;
      // A zero where a text would start ends the list. For 61 00 62 00 00 the texts start at 0 and
      // 2, and the zero at 4 stops the loop; an empty list stops at once and leaves nothing after
      // the colon.
      while (at < data.size() && data[at] != 0) {
        std::string_view item = textAt(data, at);
        if (at > 0) out += ',';
        appendQuoted(out, item);
        at += item.size() + 1;
      }
      break;
    }
  }
  out += '\n';
}

// ---- Parsing -------------------------------------------------------------
// Each parser turns the text after a type prefix into a value image, or
// returns false with the reason in *why.

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parseNumber(std::string_view text, std::vector<uint8_t>* image, std::string* why) {
  uint64_t value = 0;
  bool negative = false;
  size_t at = 0;
  // A bare "0x" is too short for this branch and is refused in the decimal one, at the 'x'.
  if (text.size() > 2 && text[0] == '0' && lowerAscii(text[1]) == 'x') {
    // The comma operator stores the reason and then returns false; the other parsers use the same
    // form.
    if (text.size() > 10) return *why = "a dword has at most 8 hex digits", false;
    for (at = 2; at < text.size(); ++at) {
      int digit = hexDigit(text[at]);
      if (digit < 0) return *why = "a dword must be a number", false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
  } else {
    if (!text.empty() && text[0] == '-') negative = true, at = 1;
    if (at == text.size()) return *why = "a dword must be a number", false;
    for (; at < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9') return *why = "a dword must be a number", false;
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      // Checking after each digit keeps the 64-bit value from overflowing however long the text
      // is. The negative limit is one above the largest positive 32-bit signed number, so
      // -2147483648 is accepted.
      if (value > (negative ? 0x80000000ull : 0xFFFFFFFFull))
        return *why = "the number does not fit in a dword", false;
    }
    // Two's complement cut to 32 bits: -1 becomes 0xFFFFFFFF, and -0 stays 0.
    if (negative) value = (~value + 1) & 0xFFFFFFFFu;
  }
  uint32_t number = static_cast<uint32_t>(value);
  *image = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return true;
}

// One quoted text at the start of *text, appended to image with its zero
// byte; *text is left after the closing quote.
bool quoted(std::string_view* text, std::vector<uint8_t>* image, std::string* why) {
  // Works on a copy of the view, so *text moves only on success; image may already hold part of
  // the text when false is returned.
  std::string_view in = *text;
  if (in.empty() || in[0] != '"') return *why = "a text must be in double quotes", false;
  size_t at = 1;
  for (;;) {
    if (at >= in.size()) return *why = "a text has no closing quote", false;
    char c = in[at++];
    if (c == '"') break;
    if (c != '\\') {
      image->push_back(static_cast<uint8_t>(c));
      continue;
    }
    if (at >= in.size()) return *why = "a text has no closing quote", false;
    char escape = in[at++];
    switch (escape) {
      case '\\': image->push_back('\\'); break;
      case '"': image->push_back('"'); break;
      case 't': image->push_back('\t'); break;
      case 'n': image->push_back('\n'); break;
      case 'r': image->push_back('\r'); break;
      case 'x': {
        int high = at < in.size() ? hexDigit(in[at]) : -1;
        int low = at + 1 < in.size() ? hexDigit(in[at + 1]) : -1;
        if (high < 0 || low < 0) return *why = "\\x needs two hex digits", false;
        // A zero byte marks the end of a text in the image, so one inside would cut the text short
        // when it is written again.
        if (high == 0 && low == 0) return *why = "a text cannot hold a zero byte", false;
        image->push_back(static_cast<uint8_t>(high * 16 + low));
        at += 2;
        break;
      }
      default:
        return *why = std::string("unknown escape \\") + escape, false;
    }
  }
  image->push_back(0);
  *text = in.substr(at);
  return true;
}

bool parseText(std::string_view text, std::vector<uint8_t>* image, std::string* why) {
  image->clear();
  if (!quoted(&text, image, why)) return false;
  if (!trim(text).empty()) return *why = "unexpected text after the closing quote", false;
  return true;
}

bool parseList(std::string_view text, std::vector<uint8_t>* image, std::string* why) {
  image->clear();
  text = trim(text);
  while (!text.empty()) {
    size_t before = image->size();
    if (!quoted(&text, image, why)) return false;
    // An empty text adds nothing but its zero byte. Inside a list that zero would read as the end
    // of the list, so it is refused.
    if (image->size() == before + 1) return *why = "a list cannot hold an empty text", false;
    text = trim(text);
    if (text.empty()) break;
    if (text[0] != ',') return *why = "texts of a list are separated by commas", false;
    text = trim(text.substr(1));
    if (text.empty()) return *why = "a list ends with a comma", false;
  }
  // An empty list gets two zeros, the shortest image validRegistryImage accepts for a list.
  // Otherwise one zero follows the last text's own: "a","b" becomes 61 00 62 00 00.
  if (image->empty()) image->push_back(0);
  image->push_back(0);
  return true;
}

bool parseValue(std::string_view line, RegistryValue* value, std::string* why) {
  // The first '=' splits the line, so a quoted text may contain more of them but a name cannot.
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return *why = "expected Name = type:value", false;
  std::string_view name = trim(line.substr(0, equals));
  std::string_view rest = trim(line.substr(equals + 1));
  if (name.empty()) return *why = "a value has no name", false;
  value->name = std::string(name);
  if (startsWithNoCase(rest, "dword:")) {
    value->type = RegistryType::Number;
    return parseNumber(trim(rest.substr(6)), &value->data, why);
  }
  if (startsWithNoCase(rest, "sz:")) {
    value->type = RegistryType::Text;
    return parseText(trim(rest.substr(3)), &value->data, why);
  }
  if (startsWithNoCase(rest, "multi_sz:")) {
    value->type = RegistryType::TextList;
    return parseList(rest.substr(9), &value->data, why);
  }
  *why = "the type must be dword:, sz: or multi_sz:";
  return false;
}

// The pointer leads into the vector and is good only until a section is added or the vector is
// cleared.
RegistrySection* findSection(std::vector<RegistrySection>* sections, std::string_view key) {
  for (RegistrySection& section : *sections)
    if (sameRegistryName(section.key, key)) return &section;
  return nullptr;
}

void putValue(RegistrySection* section, RegistryValue value) {
  for (RegistryValue& existing : section->values) {
    if (sameRegistryName(existing.name, value.name)) {
      // The whole entry is replaced, so a repeated value keeps the place of the first but takes
      // the spelling, type and data of the last.
      existing = std::move(value);
      return;
    }
  }
  section->values.push_back(std::move(value));
}

}  // namespace

// Only ASCII letters are folded; bytes of other characters must match exactly, whatever the
// locale.
bool sameRegistryName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool validRegistryImage(RegistryType type, const std::vector<uint8_t>& data) {
  switch (type) {
    case RegistryType::Number:
      return data.size() == 4;
    case RegistryType::Text:
      // The first zero must also be the last byte, which rules out a missing end and a zero inside
      // the text.
      return !data.empty() && data.back() == 0 && memchr(data.data(), 0, data.size()) == &data.back();
    case RegistryType::TextList: {
      if (data.size() < 2 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0) return false;
      if (data.size() == 2) return true;
      // Non-empty texts, each ended by a zero, then the final zero.
      for (size_t at = 0; at + 1 < data.size(); ++at)
        if (data[at] == 0 && (at == 0 || data[at - 1] == 0)) return false;
      return true;
    }
  }
  return false;
}

std::string formatRegistry(const std::vector<RegistrySection>& sections) {
  std::string out(kHeader);
  for (const RegistrySection& section : sections) {
    out += "\n[";
    out += section.key;
    out += "]\n";
    for (const RegistryValue& value : section.values) appendValue(out, value);
  }
  return out;
}

bool parseRegistry(std::string_view text, std::vector<RegistrySection>* sections,
                   std::string* problem) {
  sections->clear();
  RegistrySection* current = nullptr;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // Without a final line feed the rest of the text is the last line, and the empty view then
    // ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    std::string why;
    if (line.find('\0') != std::string_view::npos) {
      why = "a zero byte is not text";
    } else if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) {
        why = "a key line must look like [Key\\Path]";
      } else {
        std::string_view key = line.substr(1, line.size() - 2);
        // A key that appears again continues its earlier section, so its values are merged there.
        current = findSection(sections, key);
        if (!current) {
          sections->push_back({std::string(key), {}});
          // Adding a section may move the others in memory, so current is taken afresh from the
          // vector.
          current = &sections->back();
        }
        continue;
      }
    } else if (!current) {
      why = "a value comes before any [key] line";
    } else {
      RegistryValue value;
      // Lines that succeed continue the loop; a fault falls through to the shared exit below with
      // its reason in why.
      if (parseValue(line, &value, &why)) {
        putValue(current, std::move(value));
        continue;
      }
    }
    *problem = "line " + std::to_string(lineNumber) + ": " + why;
    // The sections read so far are dropped, so a caller gets either the whole file or nothing.
    sections->clear();
    return false;
  }
  return true;
}

}  // namespace qarvo::posix
