// MemberQueue: the new and changed members of an update, compressed ahead
// on worker threads (one per processor, or QARVO_THREADS) and handed to
// the main thread strictly in the order it writes them. Everything the run
// shows or decides stays on the main thread: it prints each progress line,
// gives each warning and meets each error as it takes the member, so a run
// on several threads prints, writes and fails exactly as a run on one.
//
// Small files go to the workers in batches, so that a tree of tiny files
// costs one hand-over per batch rather than one per file. A file that is
// not plain (a named pipe, a device) is read by the main thread at its
// turn, as reading it ahead could wait for a writer that is not there yet.
// With one thread there are no workers: each member is compressed when it
// is taken, with its progress shown as it goes.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ordered_work.h"
#include "select/file_record.h"
#include "zip/member_compressor.h"

namespace qarvo {

class MemberQueue {
 public:
  // files: those whose data the update writes, in the order it writes them.
  MemberQueue(std::vector<const FileRecord*> files, const MemberCompression& settings, unsigned threads);
  ~MemberQueue();
  MemberQueue(const MemberQueue&) = delete;
  MemberQueue& operator=(const MemberQueue&) = delete;

  // The member made from file, the next one of the list. progress is told
  // when its compression starts (once the file is open), and, for a member
  // compressed now, how far it is.
  CompressedMember take(const FileRecord& file, CompressionProgress* progress);

 private:
  struct Batch {
    size_t first;
    size_t end;
  };
  using Results = std::vector<CompressedMember>;

  void planBatches();
  Results compressBatch(const Batch& batch, unsigned worker);

  std::vector<const FileRecord*> files_;
  MemberCompression settings_;
  std::vector<Batch> batches_;
  // One per worker, and the main thread's own last.
  std::vector<std::unique_ptr<MemberCompressor>> compressors_;
  std::unique_ptr<OrderedWork<Results>> work_;
  Results taken_;               // the batch being handed out
  size_t nextInBatch_ = 0;
  size_t nextBatch_ = 0;
  size_t nextFile_ = 0;
};

}  // namespace qarvo
