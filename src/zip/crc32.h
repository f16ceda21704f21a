// CRC-32 of member data: the reflected polynomial 0xEDB88320 that ZIP uses.
// The register is the caller's: crc32Update neither presets nor complements
// it, so a member's data can be run through in as many pieces as it is read
// in. A member starts with 0xFFFFFFFF and stores the complement of the final
// register.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qarvo {

// Runs the register over length bytes. Uses carry-less multiplication when
// the processor has it, else the table-driven loop; both give the same value.
uint32_t crc32Update(const void* bytes, size_t length, uint32_t crc);

// The table-driven loop alone (eight bytes per pass, in four lanes side by
// side on long buffers, then single bytes), kept callable so that it is
// tested even on processors that never take it.
uint32_t crc32UpdatePortable(const void* bytes, size_t length, uint32_t crc);

}  // namespace qarvo
