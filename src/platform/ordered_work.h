// OrderedWork: jobs 0..count-1 run on worker threads ahead of one consumer
// that takes their results strictly in order, so the work spreads over the
// cores while everything the consumer does (writing, messages, errors)
// stays in the order and on the thread of a one-core run.
//
// Workers claim the next job in order and stay at most `window` jobs ahead
// of the consumer, which bounds the results held at once. With fewer than
// two threads no worker is started and take() runs each job itself on the
// consumer's thread. A job must not end the run or touch anything the
// consumer uses; it gets its worker's index so it can keep per-worker state
// (an open file, a decoder). The destructor stops the workers after the job
// each is running.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace qarvo {

// The number of threads to use: `setting` when it is a number of at least
// one (QARVO_THREADS), else one per processor.
inline unsigned workerCount(const std::string& setting) {
  char* end = nullptr;
  unsigned long given = setting.empty() ? 0 : std::strtoul(setting.c_str(), &end, 10);
  if (given >= 1 && end && *end == '\0') return static_cast<unsigned>(std::min<unsigned long>(given, 256));
  return std::max(1u, std::thread::hardware_concurrency());
}

template <typename Result>
class OrderedWork {
 public:
  using Job = std::function<Result(size_t index, unsigned worker)>;

  OrderedWork(size_t count, unsigned threads, size_t window, Job job)
      : job_(std::move(job)), results_(count), window_(std::max<size_t>(window, 1)) {
    if (threads < 2) return;
    for (unsigned worker = 0; worker < threads; ++worker) workers_.emplace_back([this, worker] { work(worker); });
  }
  ~OrderedWork() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // The result of job index, waiting for it; indexes are taken in order.
  Result take(size_t index) {
    if (workers_.empty()) return job_(index, 0);
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = index + 1;
    changed_.notify_all();
    changed_.wait(lock, [&] { return results_[index].has_value(); });
    Result result = std::move(*results_[index]);
    results_[index].reset();
    return result;
  }

 private:
  void work(unsigned worker) {
    leaveSignalsToMainThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || (next_ < results_.size() && next_ < taken_ + window_); });
      if (stopping_) return;
      size_t index = next_++;
      lock.unlock();
      Result result = job_(index, worker);
      lock.lock();
      results_[index] = std::move(result);
      changed_.notify_all();
    }
  }

  Job job_;
  std::vector<std::optional<Result>> results_;
  size_t window_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;    // the next job a worker claims
  size_t taken_ = 0;   // jobs before this one have been taken
  bool stopping_ = false;
};

}  // namespace qarvo
