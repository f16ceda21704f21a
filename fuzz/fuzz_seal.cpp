// Fuzz target for the seal, which extract and test read from archive bytes:
// the first four bytes are an archive sum, the rest a member's central
// extra field. Every seal block in it is opened with that sum; one that
// opens must hold an identity that passes its checks and must seal and
// open again to the same content. Stripping the field of its seal blocks
// must leave none, and the member's share of the sum is taken with it.
// The identity parser gets the same bytes as a code and a name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zip/records.h"
#include "zip/seal.h"

namespace {

void checkOpened(const qarvo::OpenedSeal& opened, uint32_t sum) {
  if (!qarvo::identityRecordHolds(opened.identity)) __builtin_trap();
  std::vector<uint8_t> again(qarvo::kSealBlockLimit);
  std::span<const uint8_t> extra(reinterpret_cast<const uint8_t*>(opened.extraText.data()), opened.extraText.size());
  size_t length = qarvo::buildSealBlock(sum, qarvo::seal::kDefaultKey, opened.identity, extra, 0, again.data());
  std::optional<qarvo::OpenedSeal> reopened =
      qarvo::openSealBlock(std::span<uint8_t>(again).subspan(4, length - 4), sum, qarvo::seal::kDefaultKey);
  if (!reopened || reopened->identity != opened.identity || reopened->extraText != opened.extraText)
    __builtin_trap();
}

void openEveryBlock(std::span<const uint8_t> extra, uint32_t sum) {
  for (const qarvo::ExtraBlock& block : qarvo::extraBlocks(extra)) {
    if (block.tag != qarvo::seal::kBlockTag) continue;
    std::vector<uint8_t> copy(block.data.begin(), block.data.end());
    if (std::optional<qarvo::OpenedSeal> opened = qarvo::openSealBlock(copy, sum, qarvo::seal::kDefaultKey))
      checkOpened(*opened, sum);
  }
  for (const qarvo::ExtraBlock& block : qarvo::extraBlocks(qarvo::withoutSealBlocks(extra)))
    if (block.tag == qarvo::seal::kBlockTag) __builtin_trap();
}

void takeShare(std::span<const uint8_t> extra) {
  if (extra.size() > 0xFFFF) return;
  std::vector<uint8_t> image = qarvo::buildCentralRecord("m", extra, "");
  qarvo::CentralRecord record(image.data());
  record.setInternalAttributes(qarvo::seal::kSealedMember);
  volatile uint32_t share = qarvo::sealShare(record);
  (void)share;
}

void parseIdentity(std::string_view text) {
  size_t split = text.find('\n');
  if (split == std::string_view::npos) return;
  std::string_view code = text.substr(0, split);
  std::string_view name = text.substr(split + 1);
  std::optional<qarvo::IdentityRecord> record = qarvo::makeIdentityRecord(code, name);
  if (!record) return;
  if (!qarvo::identityRecordHolds(*record) || qarvo::identityCode(*record) != code ||
      qarvo::identityName(*record) != name)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t sum = qarvo::load32(data);
  std::span<const uint8_t> extra(data + 4, size - 4);
  openEveryBlock(extra, sum);
  takeShare(extra);
  parseIdentity({reinterpret_cast<const char*>(data + 4), size - 4});
  return 0;
}
