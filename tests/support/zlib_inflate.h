// zlib's raw inflate, a deflate decoder written by others, as the judge of
// the streams our compressor writes and of members that other tools wrote.
// Whoever includes this links zlib.
#pragma once

#include <zlib.h>

#include <optional>

#include "support/test_bytes.h"

namespace qarvo::test {

// The decoded bytes; nullopt when zlib rejects the stream or finds bytes
// after its end.
inline std::optional<Bytes> zlibInflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out;
  Bytes chunk(1 << 16);
  z.next_in = const_cast<Bytes::value_type*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.data(), z.next_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const bool clean = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!clean) return std::nullopt;
  return out;
}

}  // namespace qarvo::test
