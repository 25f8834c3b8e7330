/*
 * Tests an ordered pipeline in which a producer submits tasks, a pool of workers runs them on jobs
 * in any order, and a sink receives the jobs strictly in submission order, with at most a set
 * bound of jobs between submit and sink. Timing is forced with a Latch and with awaitFailure
 * rather than sleeps, so each test fixes which task finishes or fails first. The tests check that
 * failures from a task, the sink, the producer or a thrown exception end the run with the earliest
 * failure in submission order, and that the sink's jobs before that failure still arrive. They
 * also check that job objects are reused rather than made anew, and that workerCount clamps to the
 * processor count.
 */
#include "engine/pipeline/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/types.h"
#include "engine/pipeline/processor_count.h"

namespace tolzeb {
namespace {

// A one-shot gate that tasks can wait on; no sleeps decide an ordering.
class Latch {
 public:
  void open() {
    {
      // open_ is set under the mutex so that a waiter cannot test the predicate, see false, and
      // then miss the notify that follows.
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    // Notifying after the lock is released lets woken waiters take the mutex at once.
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate form survives spurious wakeups and returns at once if the latch was opened
    // before wait was called.
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// filled lets the sink check that a task actually ran on the job it receives.
struct Job {
  uint64_t index = 0;
  bool filled = false;
};

using Pipeline = OrderedPipeline<Job>;

// Submits `count` tasks that record their index; a small varying spin makes them finish out of order.
Pipeline::ProducerFunction indexProducer(uint64_t count) {
  return [count](Pipeline& pipeline) -> Status {
    for (uint64_t i = 0; i < count; ++i) {
      TOLZEB_TRY(pipeline.submit([i](Job& job) -> Status {
        volatile uint64_t spin = 0;
        // The spin length is ((i*7919)%13)*2000, so neighbouring tasks take different times. For
        // example, i=0 spins 0 times and i=1 spins 2*2000=4000 times. The volatile store keeps the
        // loop from being dropped.
        for (uint64_t k = 0; k < ((i * 7919) % 13) * 2000; ++k) spin = spin + k;
        job.index = i;
        job.filled = true;
        return Status();
      }));
    }
    return Status();
  };
}

TEST(OrderedPipelineTest, SinkSeesJobsInSubmissionOrderWhateverTheWorkerCount) {
  struct Case {
    uint32_t workers;
    uint64_t maxInFlight;
  };
  // The cases cover a bound below the worker count ({8,3}), a bound far above it, and one worker
  // with a bound of one.
  const Case cases[] = {{1, 1}, {1, 4}, {2, 2}, {2, 16}, {8, 3}, {16, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE("workers " + std::to_string(c.workers) + ", in flight " + std::to_string(c.maxInFlight));
    std::vector<uint64_t> seen;
    Pipeline pipeline(c.workers, c.maxInFlight, [&](Job& job) -> Status {
      EXPECT_TRUE(job.filled);
      seen.push_back(job.index);
      return Status();
    });
    ASSERT_FALSE(pipeline.run(indexProducer(500)).failed());
    ASSERT_EQ(seen.size(), 500u);
    // The sink ran on one thread at a time and in order, so seen[i]==i for every i proves
    // submission order was kept.
    for (uint64_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);
  }
}

TEST(OrderedPipelineTest, ProducerThatSubmitsNothingSucceedsWithoutCallingTheSink) {
  bool sinkCalled = false;
  Pipeline pipeline(4, 4, [&](Job&) -> Status {
    sinkCalled = true;
    return Status();
  });
  // The producer returns success without submitting anything; the run must end without waiting for
  // a job.
  EXPECT_FALSE(pipeline.run([](Pipeline&) { return Status(); }).failed());
  EXPECT_FALSE(sinkCalled);
}

TEST(OrderedPipelineTest, JobsBetweenSubmitAndSinkNeverExceedTheBound) {
  const uint64_t bound = 3;
  std::atomic<uint64_t> emitted{0};
  std::atomic<uint64_t> worstInFlight{0};
  Pipeline pipeline(8, bound, [&](Job&) -> Status {
    std::this_thread::yield();  // a slow sink throttles the producer
    emitted.fetch_add(1);
    return Status();
  });
  Status status = pipeline.run([&](Pipeline& p) -> Status {
    for (uint64_t i = 0; i < 300; ++i) {
      TOLZEB_TRY(p.submit([](Job&) { return Status(); }));
      // The sink counts before the pipeline does, so this never under-reports the pipeline's count.
      uint64_t inFlight = (i + 1) - emitted.load();
      uint64_t worst = worstInFlight.load();
      // This raises worstInFlight to inFlight atomically. On a failed exchange,
      // compare_exchange_weak reloads worst, so the loop ends once the value is stored or a larger
      // one is already there.
      while (inFlight > worst && !worstInFlight.compare_exchange_weak(worst, inFlight)) {
      }
    }
    return Status();
  });
  ASSERT_FALSE(status.failed());
  EXPECT_EQ(emitted.load(), 300u);
  EXPECT_LE(worstInFlight.load(), bound);
  EXPECT_GE(worstInFlight.load(), 1u);
}

TEST(OrderedPipelineTest, JobsTheSinkIsDoneWithServeLaterTasksSoNoMoreThanTheBoundAreMade) {
  // A job's buffer is made once and then handed on with the job, still holding what the last
  // task wrote: each task overwrites the part the sink reads.
  struct BufferJob {
    std::vector<uint64_t> buffer;
  };
  for (uint64_t bound : {1u, 3u, 8u}) {
    SCOPED_TRACE("in flight " + std::to_string(bound));
    std::atomic<uint64_t> buffersMade{0};
    uint64_t emitted = 0;
    OrderedPipeline<BufferJob> pipeline(4, bound, [&](BufferJob& job) -> Status {
      EXPECT_EQ(job.buffer.size(), 1024u);
      // The sink sees buffer[0]==emitted only if each job it gets holds the write of the task
      // submitted at that position.
      EXPECT_EQ(job.buffer[0], emitted);
      ++emitted;
      return Status();
    });
    Status status = pipeline.run([&](OrderedPipeline<BufferJob>& p) -> Status {
      for (uint64_t i = 0; i < 200; ++i) {
        TOLZEB_TRY(p.submit([i, &buffersMade](BufferJob& job) -> Status {
          // An empty buffer marks a job made fresh. A reused job keeps its 1024 entries and is not
          // counted again.
          if (job.buffer.empty()) {
            job.buffer.resize(1024);
            buffersMade.fetch_add(1);
          }
          job.buffer[0] = i;
          return Status();
        }));
      }
      return Status();
    });
    ASSERT_FALSE(status.failed());
    EXPECT_EQ(emitted, 200u);
    EXPECT_GE(buffersMade.load(), 1u);
    // At most bound buffers can be made only because jobs the sink has finished with are handed to
    // later tasks.
    EXPECT_LE(buffersMade.load(), bound);
  }
}

TEST(OrderedPipelineTest, OneWorkerAndBoundOneRunTasksStrictlyOneAfterAnother) {
  std::atomic<uint64_t> emitted{0};
  Pipeline pipeline(1, 1, [&](Job& job) -> Status {
    // Job indices reach the sink as 0, 1, 2…, matching the emitted count before it is increased.
    EXPECT_EQ(job.index, emitted.load());
    emitted.fetch_add(1);
    return Status();
  });
  Status status = pipeline.run([&](Pipeline& p) -> Status {
    for (uint64_t i = 0; i < 50; ++i) {
      TOLZEB_TRY(p.submit([i, &emitted](Job& job) -> Status {
        // With one worker and a bound of one, task i sees emitted==i only if job i-1 had already
        // left the sink.
        EXPECT_EQ(emitted.load(), i) << "task ran before the previous job left the sink";
        job.index = i;
        return Status();
      }));
    }
    return Status();
  });
  EXPECT_FALSE(status.failed());
  EXPECT_EQ(emitted.load(), 50u);
}

TEST(OrderedPipelineTest, ALongFirstTaskStillReachesTheSinkFirst) {
  Latch laterTasksDone;
  std::atomic<int> laterFinished{0};
  std::vector<uint64_t> seen;
  Pipeline pipeline(3, 8, [&](Job& job) -> Status {
    seen.push_back(job.index);
    return Status();
  });
  Status status = pipeline.run([&](Pipeline& p) -> Status {
    TOLZEB_TRY(p.submit([&](Job& job) -> Status {
      // Task 0 blocks until tasks 1 and 2 have both finished. This needs at least two other
      // workers; three are given.
      laterTasksDone.wait();
      job.index = 0;
      return Status();
    }));
    for (uint64_t i = 1; i <= 2; ++i) {
      TOLZEB_TRY(p.submit([&, i](Job& job) -> Status {
        job.index = i;
        // fetch_add returns the old value, so only the second of the two later tasks to finish
        // sees 1 and opens the latch.
        if (laterFinished.fetch_add(1) == 1) laterTasksDone.open();
        return Status();
      }));
    }
    return Status();
  });
  EXPECT_FALSE(status.failed());
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2}));
}

// Waits, up to a deadline, until the pipeline has met a failure.
void awaitFailure(Pipeline& pipeline) {
  // The 60-second deadline keeps a broken pipeline from hanging the test forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pipeline.failed() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

TEST(OrderedPipelineTest, AFailedTaskStopsTheJobsAfterItAndNoneBefore) {
  // Task 0 is held until the failure of task `failing` has been met, so that the failure comes
  // first in time and the jobs on both sides of it finish before the sink has seen any: the sink
  // still gets exactly the jobs before it, in order, whatever the worker count.
  for (const uint64_t failing : {1u, 3u, 9u}) {
    for (const uint32_t workers : {2u, 4u, 8u}) {
      SCOPED_TRACE("task " + std::to_string(failing) + " fails, " + std::to_string(workers) + " workers");
      std::vector<uint64_t> seen;
      Pipeline pipeline(workers, 16, [&](Job& job) -> Status {
        seen.push_back(job.index);
        return Status();
      });
      Status status = pipeline.run([&](Pipeline& p) -> Status {
        // The loop has no exit of its own: the producer leaves only when submit returns the
        // pipeline's failure through TOLZEB_TRY.
        for (uint64_t i = 0;; ++i) {
          TOLZEB_TRY(p.submit([&, i](Job& job) -> Status {
            job.index = i;
            // Holding task 0 until the failure is recorded means no job reaches the sink before
            // the failure is met.
            if (i == 0) awaitFailure(pipeline);
            if (i == failing) return Status(StatusCode::corrupt_archive, L"Chunk failed its CRC32C check");
            return Status();
          }));
        }
      });
      ASSERT_TRUE(status.failed());
      EXPECT_EQ(status.code(), StatusCode::corrupt_archive);
      EXPECT_EQ(status.message(), L"Chunk failed its CRC32C check");
      // before holds 0…failing-1. For example, failing=3 gives {0,1,2}, the jobs ahead of the
      // failed task.
      std::vector<uint64_t> before(failing);
      for (uint64_t i = 0; i < failing; ++i) before[i] = i;
      EXPECT_EQ(seen, before);
    }
  }
}

TEST(OrderedPipelineTest, ASinkFailureReachesTheBlockedProducerAndEndsTheRun) {
  std::vector<uint64_t> seen;
  Status producerSaw;
  // A bound of two fills quickly, so the producer is likely blocked in submit when the sink fails
  // on job 1.
  Pipeline pipeline(2, 2, [&](Job& job) -> Status {
    seen.push_back(job.index);
    if (job.index == 1) return Status(StatusCode::io_failure, L"Write failed on '<handle>'");
    return Status();
  });
  Status status = pipeline.run([&](Pipeline& p) -> Status {
    for (uint64_t i = 0;; ++i) {
      Status submitted = p.submit([i](Job& job) {
        job.index = i;
        return Status();
      });
      if (submitted.failed()) {
        producerSaw = submitted;
        return submitted;
      }
    }
  });
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.message(), L"Write failed on '<handle>'");
  // The sink is not called again after it returns its own failure.
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1}));
  ASSERT_TRUE(producerSaw.failed());
  EXPECT_EQ(producerSaw.code(), StatusCode::io_failure);
  EXPECT_EQ(producerSaw.message(), status.message());
}

TEST(OrderedPipelineTest, AProducerFailureComesAfterEveryTaskItSubmitted) {
  std::atomic<int> laterTasksRun{0};
  std::vector<uint64_t> seen;
  Pipeline pipeline(1, 8, [&](Job& job) {
    seen.push_back(job.index);
    return Status();
  });
  // The only worker stays held until run has recorded the producer's failure. Tasks 1 to 3 then
  // still run and reach the sink, so that failure is returned after them.
  Status status = pipeline.run([&](Pipeline& p) -> Status {
    TOLZEB_TRY(p.submit([&](Job& job) -> Status {
      // Hold the only worker until the producer's failure has been met.
      awaitFailure(pipeline);
      job.index = 0;
      return Status();
    }));
    for (uint64_t i = 1; i <= 3; ++i) {
      TOLZEB_TRY(p.submit([&, i](Job& job) {
        laterTasksRun.fetch_add(1);
        job.index = i;
        return Status();
      }));
    }
    return Status(StatusCode::not_found, L"Cannot open for reading 'gone.txt'");
  });
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.code(), StatusCode::not_found);
  EXPECT_EQ(laterTasksRun.load(), 3);
  // All four jobs reach the sink before the producer's failure is reported.
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(OrderedPipelineTest, OfSeveralFailuresTheEarliestInTheOrderIsReturned) {
  struct Case {
    const char* name;
    uint32_t workers;
    bool allFail;  // else task 2 fails only once task 6's failure has been met
  };
  const Case cases[] = {{"every task fails", 8, true}, {"a later failure is met first", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight rounds give the thread scheduling several chances to vary the order in which failures
    // are met.
    for (int round = 0; round < 8; ++round) {
      std::vector<uint64_t> seen;
      Pipeline pipeline(c.workers, 64, [&](Job& job) {
        seen.push_back(job.index);
        return Status();
      });
      Status status = pipeline.run([&](Pipeline& p) -> Status {
        for (uint64_t i = 0; i < 64; ++i) {
          TOLZEB_TRY(p.submit([&, i](Job& job) -> Status {
            job.index = i;
            // Task 2 waits until task 6's failure is met, so the later failure comes first in
            // time, yet task 2's message must be returned.
            if (!c.allFail && i == 2) awaitFailure(pipeline);
            if (c.allFail || i == 2 || i == 6) return Status(StatusCode::general, L"task " + std::to_wstring(i));
            return Status();
          }));
        }
        return Status();
      });
      ASSERT_TRUE(status.failed());
      EXPECT_EQ(status.message(), c.allFail ? L"task 0" : L"task 2");
      // When every task fails, no job reaches the sink. Otherwise only jobs 0 and 1, which come
      // before task 2, reach it.
      EXPECT_EQ(seen, (c.allFail ? std::vector<uint64_t>{} : std::vector<uint64_t>{0, 1}));
    }
  }
}

TEST(OrderedPipelineTest, CancelingThroughTheProgressCallbackGivesCode6) {
  int reports = 0;
  // ++reports yields 1, 2, 3, so the callback returns true twice and false on the third call.
  ProgressCallback progress = [&](const Progress&) { return ++reports < 3; };
  std::vector<uint64_t> seen;
  Pipeline pipeline(4, 4, [&](Job& job) -> Status {
    seen.push_back(job.index);
    // The third sink call is the one for job 2, so the sink cancels there and seen ends at
    // {0,1,2}.
    if (!progress(Progress{})) return Status(StatusCode::canceled, L"Verification canceled");
    return Status();
  });
  Status status = pipeline.run(indexProducer(100));
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.code(), StatusCode::canceled);
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 2}));
}

TEST(OrderedPipelineTest, ExceptionsOnPipelineThreadsBecomeTheFirstFailure) {
  struct Case {
    const char* name;
    int thrower;  // 0 task, 1 sink, 2 producer
    bool allocation;
    StatusCode code;
  };
  const Case cases[] = {
      {"task, allocation", 0, true, StatusCode::resource_limit},
      {"task, other", 0, false, StatusCode::general},
      {"sink, allocation", 1, true, StatusCode::resource_limit},
      {"producer, other", 2, false, StatusCode::general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doThrow = [&c] {
      if (c.allocation) throw std::bad_alloc();
      throw std::runtime_error("broken invariant");
    };
    Pipeline pipeline(2, 4, [&](Job& job) -> Status {
      // thrower selects the throwing place: 0 means task 3, 1 means the sink on job 2, and 2 means
      // the producer before its sixth submit.
      if (c.thrower == 1 && job.index == 2) doThrow();
      return Status();
    });
    Status status = pipeline.run([&](Pipeline& p) -> Status {
      for (uint64_t i = 0; i < 10; ++i) {
        if (c.thrower == 2 && i == 5) doThrow();
        TOLZEB_TRY(p.submit([&, i](Job& job) -> Status {
          job.index = i;
          if (c.thrower == 0 && i == 3) doThrow();
          return Status();
        }));
      }
      return Status();
    });
    ASSERT_TRUE(status.failed());
    EXPECT_EQ(status.code(), c.code);
    // std::bad_alloc becomes resource_limit with "Out of memory". Any other exception becomes
    // general, with its what() text after a fixed prefix.
    if (c.allocation) {
      EXPECT_EQ(status.message(), L"Out of memory");
    } else {
      EXPECT_EQ(status.message(), L"Unexpected error in a worker thread: broken invariant");
    }
  }
}

TEST(OrderedPipelineTest, DestroyingWithoutRunOrAfterRunDoesNotBlock) {
  {
    // Destroying a pipeline that never ran must return rather than wait for workers or a producer.
    Pipeline idle(4, 4, [](Job&) { return Status(); });
  }
  Pipeline used(4, 4, [](Job&) { return Status(); });
  ASSERT_FALSE(used.run(indexProducer(10)).failed());
  used.shutdown();  // a second shutdown does nothing
}

TEST(OrderedPipelineTest, WorkerCountCapsAtTheProcessorCount) {
  uint32_t processors = processorCount();
  ASSERT_GE(processors, 1u);
  // A request of 0 means every processor, and any request above the processor count is capped to
  // it, up to UINT32_MAX.
  EXPECT_EQ(workerCount(0), processors);
  EXPECT_EQ(workerCount(1), 1u);
  EXPECT_EQ(workerCount(processors), processors);
  EXPECT_EQ(workerCount(processors + 1), processors);
  EXPECT_EQ(workerCount(UINT32_MAX), processors);
}

}  // namespace
}  // namespace tolzeb
