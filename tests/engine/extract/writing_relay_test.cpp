// The order of writing, held by fakes that check it as they go: a batch comes back to be placed
// only once all of it is written, batches are written one after another and come back in the
// order they were opened, the sink never opens the batch the crew writes, and the bytes the relay
// gives back are read by no batch still being written. Writes that ask for a flush are flushed
// after they are written and before their batch comes back, on the flushers' threads or the sink's.
#include "engine/extract/writing_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tolzeb {
namespace {

constexpr int kRelayBatches = 240;

// How many writes batch `id` has: a few, or none (every file of it skipped).
size_t writeCountOf(int id) { return id % 9 == 4 ? 0 : 1 + id % 5; }
// Whether write `i` of batch `id` asks for a flush (a file that replaces another): some do.
bool flushedAfterWrite(int id, size_t i) { return (id + int(i)) % 3 != 0; }
size_t flushCountOf(int id, bool writes) {
  size_t count = 0;
  for (size_t i = 0; i < writeCountOf(id); ++i) count += !writes || flushedAfterWrite(id, i);
  return count;
}

struct FakeBatch {
  int id = -1;
  size_t writes = 0;
  const int* bytes = nullptr;  // of the chunk it reads: every value is the chunk's number
  size_t byteCount = 0;
  int chunkNumber = -1;
};

// What the crew did, batch by batch, seen from any thread.
struct CrewRecord {
  std::unique_ptr<std::atomic<int>[]> written = std::make_unique<std::atomic<int>[]>(kRelayBatches);
  std::unique_ptr<std::atomic<int>[]> flushed = std::make_unique<std::atomic<int>[]>(kRelayBatches);
  std::unique_ptr<std::atomic<unsigned>[]> writtenItems = std::make_unique<std::atomic<unsigned>[]>(kRelayBatches);
  std::atomic<int> writing{-1};  // the batch whose writes run
  std::atomic<int> faults{0};
  std::atomic<int> firstFault{0};  // 1 overlap, 2 batch changed, 3 bytes reused, 4 flushed unwritten

  void fault(int kind) {
    int none = 0;
    firstFault.compare_exchange_strong(none, kind);
    ++faults;
  }
};

using FakeRelay = WritingRelay<FakeBatch, std::vector<int>>;

// `writes`: the crew writes, and some writes ask for a flush; without, every item is only flushed.
FakeRelay::Work checkingWork(CrewRecord& record, bool writes = true) {
  FakeRelay::Work work;
  work.writeCount = [](const FakeBatch& batch) { return batch.writes; };
  work.flush = [&record, writes](FakeBatch& batch, size_t i) {
    if (writes && (record.writtenItems[batch.id].load() & (1u << i)) == 0) record.fault(4);
    ++record.flushed[batch.id];
  };
  if (!writes) return work;
  work.write = [&record](FakeBatch& batch, size_t i) {
    const int id = batch.id;
    // The batch before must be written in full before this one's first write.
    const int writing = record.writing.load();
    if (writing != id) {
      if (writing >= 0 && record.written[writing].load() != int(writeCountOf(writing))) record.fault(1);
      record.writing.store(id);
    }
    for (size_t k = 0; k < batch.byteCount; ++k) {
      if (batch.bytes[k] != batch.chunkNumber) {
        record.fault(3);
        break;
      }
    }
    if (batch.id != id) record.fault(2);
    record.writtenItems[id] |= 1u << i;
    ++record.written[id];
    return flushedAfterWrite(id, i);
  };
  return work;
}

TEST(WritingRelayConcurrencyTest, BatchesAreWrittenInTurnPlacedInOrderAndTheirBytesKeptWhileRead) {
  struct Crew {
    unsigned writers;
    unsigned flushers;
    bool writes;
  };
  for (const Crew crew : {Crew{0, 0, true}, Crew{1, 0, true}, Crew{3, 0, true}, Crew{0, 5, true}, Crew{1, 1, true},
                          Crew{3, 5, true}, Crew{0, 0, false}, Crew{0, 1, false}, Crew{0, 5, false}}) {
    SCOPED_TRACE("writers " + std::to_string(crew.writers) + ", flushers " + std::to_string(crew.flushers) +
                 (crew.writes ? "" : ", nothing to write"));
    CrewRecord record;
    int placedNext = 0;
    int sinkFaults = 0;
    FakeRelay relay(crew.writers, crew.flushers, checkingWork(record, crew.writes));
    const auto place = [&](FakeBatch* batch) {
      if (batch == nullptr) return;
      // Back from the crew: all of it written and flushed, and the next in the order of opening.
      if (crew.writes && record.written[batch->id].load() != int(batch->writes)) ++sinkFaults;
      if (record.flushed[batch->id].load() != int(flushCountOf(batch->id, crew.writes))) ++sinkFaults;
      if (batch->id != placedNext) ++sinkFaults;
      ++placedNext;
    };

    // One job's bytes as the pipeline recycles them: filled anew for each chunk.
    std::vector<int> job;
    int id = 0;
    for (int chunk = 0; id < kRelayBatches; ++chunk) {
      job.assign(4096, chunk);
      for (int inChunk = 0; inChunk < 1 + chunk % 3 && id < kRelayBatches; ++inChunk) {
        FakeBatch& batch = relay.opening();
        batch = FakeBatch{id, writeCountOf(id), job.data(), job.size(), chunk};
        ++id;
        place(relay.pass());
      }
      relay.holdWhileWritten(job);
    }
    place(relay.collect());
    relay.finish();

    EXPECT_EQ(record.firstFault.load(), 0);
    EXPECT_EQ(record.faults.load(), 0);
    EXPECT_EQ(sinkFaults, 0);
    EXPECT_EQ(placedNext, kRelayBatches);
    for (int b = 0; b < kRelayBatches; ++b) {
      EXPECT_EQ(record.written[b].load(), crew.writes ? int(writeCountOf(b)) : 0) << b;
      EXPECT_EQ(record.flushed[b].load(), int(flushCountOf(b, crew.writes))) << b;
    }
  }
}

TEST(WritingRelayConcurrencyTest, AtTheEndAfterAFailureTheCrewsBatchIsWrittenButNotPlaced) {
  CrewRecord record;
  FakeRelay relay(2, 3, checkingWork(record));
  const std::vector<int> bytes(64, 0);
  std::vector<int> placed;
  for (int id = 0; id < 3; ++id) {
    FakeBatch& batch = relay.opening();
    batch = FakeBatch{id, writeCountOf(id), bytes.data(), bytes.size(), 0};
    if (FakeBatch* written = relay.pass()) placed.push_back(written->id);
  }
  // Placing batch 1 failed, say: batch 2 follows the failure.
  relay.finish();
  EXPECT_EQ(placed, (std::vector<int>{0, 1}));
  EXPECT_EQ(relay.collect(), nullptr);
  EXPECT_EQ(record.written[2].load(), int(writeCountOf(2)));
  EXPECT_EQ(record.flushed[2].load(), int(flushCountOf(2, true)));
  EXPECT_EQ(record.faults.load(), 0);
}

}  // namespace
}  // namespace tolzeb
