// The files an extraction replaced, let go of away from the thread that places files.
//
// On POSIX a file that a move replaces is freed when the last reference to it goes: its blocks are
// given back and the journal is told, which takes a move over a small file longer than all its other
// steps together. The writer refers to the file it is to replace from its look at the name
// (HeldDirectory::HeldItem::reference), so that the move leaves that work to whoever lets the
// reference go: here, a thread of its own, a batch of references at a time. Closing a reference
// changes nothing anyone can see but when the space comes back; the files stand as the moves left them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/core/fs.h"
#include "engine/pipeline/work_crew.h"

namespace tolzeb {

class ReplacedFiles {
 public:
  // `helpers` threads close the references; none: they close on the caller's thread.
  explicit ReplacedFiles(unsigned helpers) : helpers_(helpers) {}
  ReplacedFiles(const ReplacedFiles&) = delete;
  ReplacedFiles& operator=(const ReplacedFiles&) = delete;
  // Waits for the batch being closed; the references still waiting close here.
  ~ReplacedFiles() {
    if (crew_) crew_->finish();
  }

  // Takes a reference to a file that was replaced (an empty one is nothing to let go of).
  void letGo(UniqueHandle reference) {
    if (!isValidHandle(reference)) return;
    waiting_.push_back(std::move(reference));
    if (waiting_.size() >= kBatch) handOver();
  }

  // The threads for a run of `workers` threads (workerCount): freeing a file takes about as long
  // as the placing thread's own work on one, so two keep up with it. None for one worker.
  static unsigned helpersFor(uint32_t workers) { return workers > 1 ? 2 : 0; }

 private:
  // Enough that the threads wake a few times a hundred files.
  static constexpr size_t kBatch = 64;

  void handOver() {
    if (helpers_ == 0) {
      waiting_.clear();
      return;
    }
    if (crew_) {
      crew_->finish();  // the batch before is closed: its handles are all empty
    } else {
      crew_.emplace(helpers_);
    }
    closing_.swap(waiting_);
    waiting_.clear();
    crew_->start(closing_.size(), [this](size_t i) { closing_[i].close(); });
  }

  unsigned helpers_;
  std::vector<UniqueHandle> waiting_;
  std::vector<UniqueHandle> closing_;  // the batch the crew closes
  // Last: it stops before the references it closes go.
  std::optional<WorkCrew> crew_;
};

}  // namespace tolzeb
