// The member records a repair finds in a damaged archive, and the checks
// that decide which of them go into the rebuilt archive.
//
// Nothing of the damaged archive's structure is trusted. Every byte is
// scanned for the local-header and central-header signatures; each hit is
// read as a header, and what it says becomes a RepairRecord: the image of a
// central record (46 fixed bytes, name, extra field; never a comment) whose
// local header offset is where the header was found. Records from local
// headers and from central headers are merged by offset (the local header's
// fields win; a central header only brings back a member whose local header
// was not found, or lends its attributes), and duplicates are removed.
//
// Before a member is written its data is checked against what its record
// says (checkMember): the compressed data must lie whole in the file and,
// for a member this program can decode, decode to exactly its size and
// CRC-32. A member that fails is kept out of the rebuilt archive and named
// in a warning: a rebuilt archive never holds a member whose data is known
// to be wrong, and "Recovered" counts only members that passed. Encrypted
// members and methods without a decoder here cannot be decoded without
// more than the archive holds; they are kept when their data is whole.
//
// Members written with a data descriptor (flag bit 3) may carry zero sizes
// and CRC in their local header. Their sizes come from the central header
// found for the same offset when there is one; otherwise a deflated
// member's stream is decoded to its end and the descriptor that must follow
// it is looked for, and a stored member ends at the first descriptor that
// gives its distance from the data start as both sizes and the CRC-32 of
// the bytes before it. The member is kept only when its descriptor agrees
// with its data. Other methods with no sizes anywhere (and encrypted
// members, whose CRC-32 is of bytes not at hand) cannot be delimited and
// are kept out.
//
// Everything here reads through a Stream and never ends the run, so the
// whole path from the scan to the check runs on an archive in memory and
// is fuzzed that way (fuzz/fuzz_repair_scan.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "zip/records.h"

namespace qarvo {

class Inflater;

struct RepairRecord {
  // A central record image: fixed part, name, extra field, comment length 0.
  std::vector<uint8_t> image;
  // The record came from a central header (no local header was found at
  // its offset).
  bool fromCentral = false;
  // For a member found both ways: the central header's own record, tried
  // when the local header's fields do not check out against the data.
  std::vector<uint8_t> centralImage;

  ConstCentralRecord record() const { return ConstCentralRecord(image.data()); }
  uint32_t offset() const { return record().localHeaderOffset(); }
};

// File offsets at which the two header signatures were found, ascending.
struct SignatureOffsets {
  std::vector<uint32_t> local;
  std::vector<uint32_t> central;
};

// Reads the stream from its start to its end in blocks that fill buffer but
// its first 4 bytes (buffer holds at least 5); a signature that straddles
// two blocks is found once.
SignatureOffsets scanSignatures(Stream& stream, std::span<uint8_t> buffer);

// One record per local header that can be read whole (fixed part, name and
// extra field) with a name of 1 to nameLimit bytes, in offset order.
std::vector<RepairRecord> collectLocalRecords(Stream& stream, std::span<const uint32_t> offsets,
                                              size_t nameLimit);
// The same for central headers; their comments are left behind.
std::vector<RepairRecord> collectCentralRecords(Stream& stream, std::span<const uint32_t> offsets,
                                                size_t nameLimit);

// Puts the central records among the local ones by offset. At an offset
// that has a local record, the local record takes the central one's
// internal and external attributes and keeps its image as centralImage;
// the others are inserted, so the result stays in ascending offset order.
std::vector<RepairRecord> mergeRecords(std::vector<RepairRecord> local, std::vector<RepairRecord> central);

// Of the records with one name and CRC-32: every record from a local header
// stays; records from central headers go when a local one exists, and all
// but the first go when none does.
void removeDuplicates(std::vector<RepairRecord>& records);

// What the data behind a record turned out to be.
enum class MemberState {
  Intact,       // whole, and it decodes to its size and CRC-32
  Unchecked,    // whole; encrypted or of a method without a decoder here
  Truncated,    // the file ends before the data does
  BadData,      // the data does not decode to its size and CRC-32
  UnknownSize,  // flag bit 3 without sizes, and no agreeing descriptor
};

struct MemberCheck {
  MemberState state = MemberState::BadData;
  // Where the data starts and what the rebuilt headers must say.
  uint32_t dataStart = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  // The image the check passed with (the record's own or its centralImage).
  const std::vector<uint8_t>* image = nullptr;

  bool keep() const { return state == MemberState::Intact || state == MemberState::Unchecked; }
  // Where the member's data ends in the damaged file.
  uint64_t dataEnd() const { return uint64_t{dataStart} + compressedSize; }
};

// Checks the data behind record in a stream of fileSize bytes. The data
// start is found through the local header at the record's offset when its
// lengths can be read there, else through the record's own lengths; with a
// centralImage, both images are tried. inflater is reused across members.
MemberCheck checkMember(Stream& stream, uint32_t fileSize, const RepairRecord& record, Inflater& inflater);

}  // namespace qarvo
