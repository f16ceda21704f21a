// The member queue. Batches are cut from the list by count and by the
// sizes the scan found, so a batch of small files is worth a hand-over and
// a large file is a batch of its own. The window of batches the workers may
// run ahead bounds what waits in memory: a member's data is held in memory
// only up to MemberBytes::kMemoryLimit.
#include "select/member_queue.h"

namespace qarvo {
namespace {

constexpr size_t kBatchFiles = 64;
constexpr uint64_t kBatchBytes = 256u << 10;

}  // namespace

MemberQueue::MemberQueue(std::vector<const FileRecord*> files, const MemberCompression& settings, unsigned threads)
    : files_(std::move(files)), settings_(settings) {
  if (files_.size() < 2) threads = 1;
  for (unsigned i = 0; i < threads + (threads > 1 ? 1 : 0); ++i)
    compressors_.push_back(std::make_unique<MemberCompressor>(settings_));
  if (threads < 2) return;
  planBatches();
  work_ = std::make_unique<OrderedWork<Results>>(
      batches_.size(), threads, 2 * size_t{threads},
      [this](size_t index, unsigned worker) { return compressBatch(batches_[index], worker); });
}

MemberQueue::~MemberQueue() = default;

void MemberQueue::planBatches() {
  size_t first = 0;
  uint64_t bytes = 0;
  for (size_t i = 0; i < files_.size(); ++i) {
    bytes += files_[i]->size;
    if (i + 1 - first < kBatchFiles && bytes < kBatchBytes && i + 1 < files_.size()) continue;
    batches_.push_back({first, i + 1});
    first = i + 1;
    bytes = 0;
  }
}

MemberQueue::Results MemberQueue::compressBatch(const Batch& batch, unsigned worker) {
  Results results;
  results.reserve(batch.end - batch.first);
  for (size_t i = batch.first; i < batch.end; ++i) {
    const FileRecord& file = *files_[i];
    if (!file.plainFile) {
      CompressedMember deferred;
      deferred.outcome = MemberOutcome::Deferred;
      results.push_back(std::move(deferred));
      continue;
    }
    results.push_back(compressors_[worker]->compress({file.path, file.size, true}, nullptr));
  }
  return results;
}

CompressedMember MemberQueue::take(const FileRecord& file, CompressionProgress* progress) {
  MemberCompressor& own = *compressors_.back();
  MemberFile source{file.path, file.size, file.plainFile};
  bool listed = nextFile_ < files_.size() && files_[nextFile_] == &file;
  if (!work_ || !listed) return own.compress(source, progress);
  ++nextFile_;
  if (nextInBatch_ == taken_.size()) {
    taken_ = work_->take(nextBatch_++);
    nextInBatch_ = 0;
  }
  CompressedMember member = std::move(taken_[nextInBatch_++]);
  if (member.outcome == MemberOutcome::Deferred) return own.compress(source, progress);
  if (member.outcome != MemberOutcome::CantOpen) progress->started(member.labelMethod);
  return member;
}

}  // namespace qarvo
