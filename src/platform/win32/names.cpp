// How Windows compares and limits names: letter case is ignored, as the
// file system ignores it, and paths may be as long as the `\\?\` form
// allows.
#include "platform/win32/internal.h"

namespace qarvo {

// 32,767 UTF-16 units less the terminating zero; a name within this many
// UTF-8 bytes is never longer in UTF-16.
size_t pathLimit() { return 32766; }

std::string nameKey(std::string_view name) {
  std::wstring wide = win32::widen(name);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return win32::narrow(wide);
}

}  // namespace qarvo
