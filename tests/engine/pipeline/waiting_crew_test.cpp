#include "engine/pipeline/waiting_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tolzeb {
namespace {

TEST(WaitingCrewTest, EveryCallPostedFromAnyThreadRunsOnceBeforeFinishReturns) {
  for (const unsigned helpers : {0u, 1u, 16u}) {
    for (const unsigned posters : {1u, 4u}) {
      SCOPED_TRACE("helpers " + std::to_string(helpers) + ", posters " + std::to_string(posters));
      WaitingCrew crew(helpers);
      for (const size_t perPoster : {size_t(0), size_t(1), size_t(300)}) {
        std::vector<std::atomic<int>> runs(perPoster * posters);
        std::vector<std::thread> threads;
        for (unsigned p = 0; p < posters; ++p)
          threads.emplace_back([&crew, &runs, p, perPoster] {
            for (size_t i = 0; i < perPoster; ++i) crew.post([&runs, at = p * perPoster + i] { ++runs[at]; });
          });
        for (std::thread& thread : threads) thread.join();
        crew.finish();
        for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "call " << i;
      }
    }
  }
}

// The point of the crew: calls that wait are in flight side by side, as many as it has threads,
// whoever posts them. Each call here waits until all of them have started; one by one, or fewer
// at once, they would reach the deadline instead.
TEST(WaitingCrewTest, AsManyCallsAsThreadsWaitSideBySide) {
  constexpr unsigned kHelpers = 16;
  WaitingCrew crew(kHelpers);
  std::mutex mutex;
  std::condition_variable changed;
  unsigned started = 0;
  std::atomic<int> allMet{0};
  std::set<std::thread::id> threads;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (unsigned i = 0; i < kHelpers; ++i) {
    crew.post([&] {
      std::unique_lock<std::mutex> lock(mutex);
      ++started;
      threads.insert(std::this_thread::get_id());
      changed.notify_all();
      if (changed.wait_until(lock, deadline, [&] { return started == kHelpers; })) ++allMet;
    });
  }
  crew.finish();
  EXPECT_EQ(allMet.load(), int(kHelpers));
  EXPECT_EQ(threads.size(), size_t(kHelpers));
}

TEST(WaitingCrewTest, AThrownExceptionReachesFinishAndTheCrewGoesOn) {
  WaitingCrew crew(3);
  std::atomic<int> runs{0};
  for (int i = 0; i < 100; ++i)
    crew.post([&runs, i] {
      ++runs;
      if (i == 10) throw std::runtime_error("call 10");
    });
  EXPECT_THROW(crew.finish(), std::runtime_error);
  EXPECT_LE(runs.load(), 100);

  runs = 0;
  for (int i = 0; i < 50; ++i) crew.post([&runs] { ++runs; });
  EXPECT_NO_THROW(crew.finish());
  EXPECT_EQ(runs.load(), 50);
}

}  // namespace
}  // namespace tolzeb
