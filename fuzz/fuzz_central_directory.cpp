// Fuzz target for the end-record search and the central-directory loader,
// run on the input as an archive held in memory. Whatever the loader
// accepts then goes through the member lookup and every sort key, and
// every byte of every record is read, so that a record reaching past its
// block shows up under the address sanitizer. The loader must also agree
// with itself: a second load of the same bytes gives the same result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/test_bytes.h"
#include "zip/central_directory.h"
#include "zip/member_index.h"
#include "zip/member_info.h"

namespace {

uint32_t touch(qarvo::ConstCentralRecord record) {
  uint32_t sum = 0;
  for (char c : record.name()) sum += static_cast<unsigned char>(c);
  for (uint8_t b : record.extra()) sum += b;
  for (char c : record.comment()) sum += static_cast<unsigned char>(c);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFF0u) return 0;
  uint32_t fileSize = static_cast<uint32_t>(size);
  qarvo::CentralDirectory directory;
  const std::string image(reinterpret_cast<const char*>(data), size);
  qarvo::test::ImageStream stream(image);
  std::optional<qarvo::Internal> damage = directory.load(stream, fileSize, qarvo::kMemberLimit);

  qarvo::CentralDirectory again;
  qarvo::test::ImageStream secondStream(image);
  if (again.load(secondStream, fileSize, qarvo::kMemberLimit) != damage ||
      again.entries().size() != directory.entries().size())
    __builtin_trap();
  if (damage) {
    if (!directory.entries().empty()) __builtin_trap();
    return 0;
  }
  if (directory.entries().size() != directory.entryCount()) __builtin_trap();

  volatile uint32_t sink = static_cast<uint32_t>(directory.endRecord().comment().size());
  for (qarvo::CentralEntry entry : directory.entries()) sink = sink + touch(qarvo::ConstCentralRecord(entry));

  qarvo::MemberIndex index;
  index.build(directory.directoryOrder());
  for (qarvo::CentralEntry entry : directory.entries()) {
    std::string name(qarvo::ConstCentralRecord(entry).name());
    // A name without a zero byte finds itself, or an earlier member of that name.
    if (name.find('\0') == std::string::npos && !index.find(name)) __builtin_trap();
  }
  for (int key = 0; key < 8; ++key) qarvo::sortMembers(key, directory.entries());
  return 0;
}
