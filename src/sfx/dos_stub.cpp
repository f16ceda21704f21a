// The DOS notice program (see dos_stub.h), assembled here byte by byte.
//
// The header takes four paragraphs, as the usual 64-byte MZ header does,
// so that its reserved words cover bytes 28 to 35: an archive that spans
// disks keeps its signature at offset 32 of an executable stub, and it
// lands there on nothing that DOS reads. There are no relocations; the
// program runs from CS:0 with its stack at the end of 256 bytes of extra
// memory, in its own segment.
#include "sfx/dos_stub.h"

#include <algorithm>
#include <array>

#include "codec/bytes.h"

namespace qarvo {
namespace {

constexpr size_t kHeaderSize = 64;   // 4 paragraphs
constexpr uint16_t kStackParagraphs = 0x10;

// The code, loaded at CS:0. DOS starts a program with DS pointing at its
// program segment prefix, so DS is set to the code segment first, where
// the message lies right after the code.
constexpr std::array<uint8_t, 14> kCode = {
    0x0E,              // push cs
    0x1F,              // pop ds              ; DS = the segment of the code and message
    0xBA, 0x0E, 0x00,  // mov dx, 000Eh       ; DS:DX = the message, after these 14 bytes
    0xB4, 0x09,        // mov ah, 09h
    0xCD, 0x21,        // int 21h             ; DOS: write the string up to '$'
    0xB8, 0x01, 0x4C,  // mov ax, 4C01h
    0xCD, 0x21,        // int 21h             ; DOS: end the program with exit code 1
};

}  // namespace

std::vector<uint8_t> dosNoticeProgram() {
  constexpr std::string_view kLineEnd = "\r\n$";   // '$' ends the string for DOS
  size_t imageSize = kCode.size() + kDosNotice.size() + kLineEnd.size();
  size_t fileSize = kHeaderSize + imageSize;
  std::vector<uint8_t> program(fileSize, 0);
  auto at = std::copy(kCode.begin(), kCode.end(), program.begin() + kHeaderSize);
  at = std::copy(kDosNotice.begin(), kDosNotice.end(), at);
  std::copy(kLineEnd.begin(), kLineEnd.end(), at);

  uint8_t* header = program.data();
  header[0] = 'M';
  header[1] = 'Z';
  store16(header + 0x02, static_cast<uint16_t>(fileSize % 512));          // bytes in the last page
  store16(header + 0x04, static_cast<uint16_t>((fileSize + 511) / 512));  // pages of 512 bytes
  store16(header + 0x06, 0);                                               // no relocations
  store16(header + 0x08, kHeaderSize / 16);                                // header paragraphs
  store16(header + 0x0A, kStackParagraphs);                                // extra memory needed
  store16(header + 0x0C, kStackParagraphs);                                // and no more
  store16(header + 0x0E, 0);                                               // SS, relative to the image
  store16(header + 0x10, static_cast<uint16_t>((imageSize + 15) / 16 * 16 + kStackParagraphs * 16));  // SP
  store16(header + 0x12, 0);                                               // checksum, unused
  store16(header + 0x14, 0);                                               // IP
  store16(header + 0x16, 0);                                               // CS, relative to the image
  store16(header + 0x18, kHeaderSize);                                     // relocation table: none, after the header
  return program;
}

}  // namespace qarvo
