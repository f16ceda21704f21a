// Fuzz target for the repair's scan and record collection, run on the input
// as a damaged archive held in memory: the signature scan (in the fix
// command's blocks and in small ones, which must agree), the records made
// from local and central headers, their merge and de-duplication, and the
// check of every member's data, as the fix command runs them. The results
// must hold together: offsets ascend and lie in the file, every record is a
// whole central image whose name fits the limit, and a member that is kept
// lies inside the file with its data start after its offset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/inflate.h"
#include "repair/repair_records.h"
#include "support/test_bytes.h"

namespace {

constexpr size_t kNameLimit = 4096;

void checkOffsets(const std::vector<uint32_t>& offsets, size_t size) {
  for (size_t i = 0; i < offsets.size(); ++i)
    if (offsets[i] + 4u > size || (i > 0 && offsets[i] <= offsets[i - 1])) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFF0u) return 0;
  const std::string image(reinterpret_cast<const char*>(data), size);
  qarvo::test::ImageStream stream(image);
  std::vector<uint8_t> buffer(65536 + 4);
  qarvo::SignatureOffsets found = qarvo::scanSignatures(stream, buffer);
  checkOffsets(found.local, size);
  checkOffsets(found.central, size);
  // Blocks of any size find the same signatures, those that straddle two
  // blocks included.
  std::vector<uint8_t> small(5 + size % 61);
  qarvo::SignatureOffsets again = qarvo::scanSignatures(stream, small);
  if (again.local != found.local || again.central != found.central) __builtin_trap();

  auto records = qarvo::mergeRecords(qarvo::collectLocalRecords(stream, found.local, kNameLimit),
                                     qarvo::collectCentralRecords(stream, found.central, kNameLimit));
  qarvo::removeDuplicates(records);
  qarvo::Inflater inflater;
  uint32_t previous = 0;
  for (const qarvo::RepairRecord& record : records) {
    qarvo::ConstCentralRecord view = record.record();
    if (record.image.size() != view.size() || view.commentLength() != 0) __builtin_trap();
    if (view.nameLength() == 0 || view.nameLength() > kNameLimit) __builtin_trap();
    if (record.offset() < previous) __builtin_trap();
    previous = record.offset();
    qarvo::MemberCheck check = qarvo::checkMember(stream, static_cast<uint32_t>(size), record, inflater);
    if (!check.keep()) continue;
    if (check.dataEnd() > size || check.dataStart < record.offset() + qarvo::kLocalHeaderSize) __builtin_trap();
  }
  return 0;
}
