// The stub written for the DOS and Windows 3.x types (DOSFULL, JRDOS and
// WIN16): a small DOS program that says the self-extractor needs a newer
// system and that any ZIP tool can open the file, and exits with code 1.
// The archive behind it is an ordinary ZIP file, so nothing is lost.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qarvo {

// The line the program prints (without its CR LF).
inline constexpr std::string_view kDosNotice =
    "This self-extractor needs a newer system; any ZIP tool can open this file.";

// The whole program: a 64-byte MZ header, then the code and the message.
std::vector<uint8_t> dosNoticeProgram();

}  // namespace qarvo
