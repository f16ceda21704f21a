// Ratio, method names and the member sort.
//
// The sort first swaps elements in a fixed pattern so that an archive
// already in key order does not meet the sort in its worst shape, then
// sorts by the key's comparison. Every comparison is a strict weak order,
// so the standard sort applies.
#include "zip/member_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace qarvo {
namespace {

unsigned char foldCase(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

// <0, 0, >0 over the shorter length, letters without regard to case.
int compareFolded(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = foldCase(a[i]);
    unsigned char y = foldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool nameBefore(std::string_view a, std::string_view b) {
  int order = compareFolded(a, b);
  return order != 0 ? order < 0 : a.size() < b.size();
}

// The text after the name's last dot, unless a slash comes first; absent
// (npos in found) when there is none.
std::string_view extensionOf(std::string_view name, bool* found) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '/') break;
    if (name[i] == '.') {
      *found = true;
      return name.substr(i + 1);
    }
  }
  *found = false;
  return {};
}

bool extensionBefore(std::string_view a, std::string_view b) {
  bool hasA = false;
  bool hasB = false;
  std::string_view extA = extensionOf(a, &hasA);
  std::string_view extB = extensionOf(b, &hasB);
  if (hasA != hasB) return hasB;
  if (hasA) {
    int order = compareFolded(extA, extB);
    if (order != 0) return order < 0;
    if (extA.size() != extB.size()) return extA.size() < extB.size();
  }
  return nameBefore(a, b);
}

int memberRatio(ConstCentralRecord r) { return savingsRatio(r.compressedSize(), r.uncompressedSize()); }

template <class Key>
void sortBy(std::span<CentralEntry> members, Key key) {
  std::sort(members.begin(), members.end(), [&key](CentralEntry a, CentralEntry b) {
    return key(ConstCentralRecord(a)) < key(ConstCentralRecord(b));
  });
}

void sortByName(std::span<CentralEntry> members, bool byExtension) {
  std::sort(members.begin(), members.end(), [byExtension](CentralEntry a, CentralEntry b) {
    std::string_view nameA = ConstCentralRecord(a).name();
    std::string_view nameB = ConstCentralRecord(b).name();
    return byExtension ? extensionBefore(nameA, nameB) : nameBefore(nameA, nameB);
  });
}

void breakUpPresortedOrder(std::span<CentralEntry> members) {
  size_t half = members.size() / 2;
  size_t j = 0;
  for (size_t i = 0; i < half; ++i) {
    j = (j + 32749) % half;
    std::swap(members[half + i], members[j]);
  }
}

}  // namespace

int savingsRatio(uint32_t compressedSize, uint32_t uncompressedSize) {
  if (uncompressedSize == 0 || compressedSize > uncompressedSize) return 0;
  while (compressedSize > 4294967) {
    compressedSize >>= 1;
    uncompressedSize >>= 1;
  }
  return 1000 - static_cast<int>(compressedSize * 1000 / uncompressedSize);
}

const char* methodName(uint16_t method, uint16_t flags) {
  static const char* const kNames[] = {"Stored ", "Shrunk ", "Reduce1", "Reduce2", "Reduce3", "Reduce4",
                                       "Implode", " Token ", "Deflat?", "Def-???", "Imp-DCL", "Unknown"};
  static const char kDeflateOptions[] = "NXFS";
  static const char* const kDeflate64Options[] = {"Nrm", "Ext", "Fst", "Spd"};
  static char name[8];
  std::strcpy(name, kNames[std::min<uint16_t>(method, 11)]);
  int option = (flags >> 1) & 3;
  if (method == 8) name[6] = kDeflateOptions[option];
  if (method == 9) std::memcpy(name + 4, kDeflate64Options[option], 3);
  return name;
}

void sortMembers(int key, std::span<CentralEntry> members) {
  breakUpPresortedOrder(members);
  switch (key % kSortDescending) {
    case kSortName: return sortByName(members, false);
    case kSortExtension: return sortByName(members, true);
    case kSortDate: return sortBy(members, [](ConstCentralRecord r) { return r.dateTime(); });
    case kSortSize: return sortBy(members, [](ConstCentralRecord r) { return r.uncompressedSize(); });
    case kSortRatio: return sortBy(members, memberRatio);
    case kSortCrc: return sortBy(members, [](ConstCentralRecord r) { return r.crc(); });
    default: return sortBy(members, [](ConstCentralRecord r) { return r.localHeaderOffset(); });
  }
}

}  // namespace qarvo
