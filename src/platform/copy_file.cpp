// copyFile, the fallback when the finished archive cannot be renamed into
// place: written once over the file services, so every system copies alike.
#include "platform/platform.h"

namespace qarvo {

int copyFile(const std::string& source, const std::string& target, bool deleteSource) {
  FileHandle in = createFile(source, Access::Read, Share::Read, Disposition::OpenExisting);
  if (in == kInvalidHandle) return 1;
  FileHandle out = createFile(target, Access::ReadWrite, Share::Read, Disposition::CreateAlways);
  if (out == kInvalidHandle) {
    closeFile(in);
    return 1;
  }
  // Taken before the copy reads the source, which may move its access time.
  DosDateTime created, accessed, modified;
  getFileTimes(in, &created, &accessed, &modified);
  bool copied = true;
  char block[1024];
  for (;;) {
    uint32_t got = 0, done = 0;
    if (readFile(in, block, sizeof block, &got) != 0) {
      copied = false;
      break;
    }
    if (got == 0) break;
    if (writeFile(out, block, got, &done) != 0 || done != got) {
      copied = false;
      break;
    }
  }
  if (copied) setFileTimes(out, target, &created, &accessed, &modified, nullptr, 0);
  if (copied && syncFile(out) != 0) copied = false;
  closeFile(in);
  closeFile(out);
  if (copied && deleteSource) deleteFile(source);
  return copied ? 0 : 1;
}

}  // namespace qarvo
