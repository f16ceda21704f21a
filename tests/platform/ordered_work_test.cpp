// OrderedWork hands results over in order, never runs further ahead of the
// consumer than its window, and does the same work on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/ordered_work.h"

namespace qarvo {
namespace {

TEST(OrderedWorkTest, ResultsComeInOrderWithinTheWindow) {
  for (unsigned threads : {1u, 2u, 5u}) {
    SCOPED_TRACE(threads);
    constexpr size_t kWindow = 3;
    std::atomic<size_t> taken{0};
    std::atomic<size_t> furthestAhead{0};
    OrderedWork<std::string> work(200, threads, kWindow, [&](size_t index, unsigned worker) {
      EXPECT_LT(worker, std::max(threads, 1u));
      size_t ahead = index - taken.load();
      if (ahead > furthestAhead.load()) furthestAhead = ahead;
      return std::to_string(index * index);
    });
    for (size_t i = 0; i < 200; ++i) {
      EXPECT_EQ(work.take(i), std::to_string(i * i));
      taken = i + 1;
    }
    EXPECT_LE(furthestAhead.load(), kWindow);
  }
}

TEST(OrderedWorkTest, ThreadSetting) {
  struct Case {
    const char* setting;
    bool perProcessor;
    unsigned count;
  };
  const Case cases[] = {{"1", false, 1}, {"3", false, 3}, {"", true, 0}, {"0", true, 0}, {"two", true, 0},
                        {"4x", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    if (c.perProcessor) {
      EXPECT_EQ(workerCount(c.setting), std::max(1u, std::thread::hardware_concurrency()));
    } else {
      EXPECT_EQ(workerCount(c.setting), c.count);
    }
  }
}

// The consumer may stop early: the destructor ends the workers.
TEST(OrderedWorkTest, StopsWithResultsUntaken) {
  OrderedWork<int> work(1000, 2, 8, [](size_t index, unsigned) { return static_cast<int>(index); });
  EXPECT_EQ(work.take(0), 0);
}

}  // namespace
}  // namespace qarvo
