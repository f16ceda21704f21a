// The add orders. Names and extensions compare without regard to case;
// a name that agrees with a longer one over its whole length is the smaller.
// Extensions are ranked the same way, so ".c" comes before ".cpp" whatever
// the names are, which keeps the ranking consistent: comparing a prefix and
// then falling back to the names would let ".c" sit before ".cpp" for one
// pair of names and after it for another.
#include "select/add_order.h"

#include <algorithm>
#include <string_view>

namespace qarvo {
namespace {

constexpr int kDescending = 8;

int compareText(std::string_view a, std::string_view b) {
  size_t shorter = std::min(a.size(), b.size());
  for (size_t i = 0; i < shorter; ++i) {
    int ca = static_cast<unsigned char>(upperCase(a[i]));
    int cb = static_cast<unsigned char>(upperCase(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The text after the last `.` of the last component; empty when there is
// none (a name ending in a dot has no extension either).
std::string_view extensionOf(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

int compareExtensions(const FileRecord& a, const FileRecord& b) {
  int byExtension = compareText(extensionOf(a.archiveName), extensionOf(b.archiveName));
  return byExtension != 0 ? byExtension : compareText(a.archiveName, b.archiveName);
}

template <typename T>
int compareValues(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Ascending: in front of the first record at least as large; descending: in
// front of the first at most as large.
bool goesFirst(int comparison, int sortAdd) {
  return sortAdd >= kDescending ? comparison >= 0 : comparison <= 0;
}

}  // namespace

bool nameOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd) {
  return goesFirst(compareText(newRecord.archiveName, existing.archiveName), sortAdd);
}

bool extensionOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd) {
  return goesFirst(compareExtensions(newRecord, existing), sortAdd);
}

bool dateOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd) {
  return goesFirst(compareValues(newRecord.dosDateTime, existing.dosDateTime), sortAdd);
}

bool sizeOrder(const FileRecord& newRecord, const FileRecord& existing, int sortAdd) {
  return goesFirst(compareValues(newRecord.size, existing.size), sortAdd);
}

AddOrder addOrderFor(int sortAdd) {
  switch (sortAdd) {
    case 2: case 10: return nameOrder;
    case 3: case 11: return extensionOrder;
    case 4: case 12: return dateOrder;
    case 5: case 13: return sizeOrder;
    default: return nullptr;
  }
}

}  // namespace qarvo
