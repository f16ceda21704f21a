// Inflate: the decoder of deflate streams, for ZIP method 8 (32 KiB window,
// RFC 1951) and method 9 (enhanced deflate: 64 KiB window, length symbol
// 285 with 16 extra bits, distance codes 30 and 31). It pulls compressed
// bytes from a ByteSource and pushes the decoded bytes to a ByteSink in
// runs of 65536 bytes, the last run shorter; it never checks the output
// length, the sink clips it. Failures are returned as small numbers that
// the caller turns into warnings.
//
// An Inflater owns about half a megabyte of buffers and tables; a caller
// that decodes many streams keeps one and calls decode() for each. Every
// call starts from an empty window, so nothing of an earlier stream can
// reach the output of a later one.
#pragma once

#include <memory>

#include "codec/byte_io.h"

namespace qarvo {

inline constexpr int kInflateOk = 0;
// Stored block LEN/NLEN mismatch, a code-length run past the declared
// count, a set of code lengths that is not a prefix code (incomplete with
// more than one code, or over-subscribed), or a distance that reaches back
// before the first byte of the stream.
inline constexpr int kInflateBadTable = 10;
inline constexpr int kInflateBadBlockType = 11;
// The input ran out: more than six bytes past its end were needed before
// a symbol, or a stored block was cut short.
inline constexpr int kInflateUnexpectedEnd = 12;
// The sink answered false; it has already reported why.
inline constexpr int kInflateSinkFailed = -1;

struct InflateEngine;

// Which build of the decoding loop runs: the fastest the processor allows,
// or the one every processor runs (so that tests cover it everywhere).
enum class InflateLoop { Fastest, Portable };

class Inflater {
 public:
  explicit Inflater(InflateLoop loop = InflateLoop::Fastest);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Decodes one whole stream; `method8` is false only for method 9.
  // Returns kInflateOk or one of the codes above.
  int decode(ByteSource& source, ByteSink& sink, bool method8);
  // After a decode: how many of the bytes it took from the source lie past
  // the end of the stream, so that a container holding more after it (a
  // gzip trailer and the next member) can go on from the right place.
  size_t unusedInput() const;

 private:
  std::unique_ptr<InflateEngine> engine_;
};

// One stream with a fresh Inflater.
int inflate(ByteSource& source, ByteSink& sink, bool method8);

}  // namespace qarvo
