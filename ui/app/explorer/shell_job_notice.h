// What the jobs of a burst of hand-offs could not do, gathered while they arrive and told in one
// box once the burst is over: however many jobs a program hands over, the user meets one box, its
// counts true and its lists bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/app/shared/window_host.h"

namespace tolzeb::ui {

// Items a box lists at most; the rest is "...".
inline constexpr size_t kShellItemsShown = 8;

// A count of distinct items and the first few of them in the order they were first handed over
// (the job's place among the hand-offs, then the item's in its job), whatever order the jobs were
// looked at in: one more than a box lists, so that it knows to say "...". An item handed over again
// (the same click repeated, a program sending one job over and over) is counted and listed once;
// what is kept of the items beyond the listed ones is a hash each, so a flood of long paths costs
// little.
struct ShownItems {
  uint64_t count = 0;
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::wstring>> first;  // by place, the earliest
  std::unordered_set<size_t> seen;                                            // hashes of every item counted
  void add(const std::wstring& item, uint64_t job, uint64_t index);
  bool empty() const { return count == 0; }
};

// Distinct sentences, the earliest handed over first, a few of them.
struct ShownSentences {
  std::vector<std::pair<uint64_t, std::wstring>> first;
  void add(std::wstring sentence, uint64_t job);
  bool empty() const { return first.empty(); }
};

class ShellJobNotice {
 public:
  // Each is told of the hand-off `job` (its place among the hand-offs): what the box lists comes in
  // that order, however the jobs were looked at.
  // A job naming items that are not there (or cannot be looked at): nothing of it started.
  void missing(const std::vector<std::wstring>& items, uint64_t job);
  // A job file that could not be read, and why (one sentence, naming its item on a line of its own).
  void unreadable(std::wstring reason, uint64_t job);
  // A job file another program was still writing when the wait for it ended: each file once,
  // however often it was handed over while it was being written.
  void busy(const std::wstring& jobFile) { busyFiles_.insert(jobFile); }
  // A hand-off refused because the list of waiting jobs was full.
  void refused() { ++refusedJobs_; }
  // A job whose plan failed, with the plan's sentence.
  void planFailed(const std::wstring& text, uint64_t job);
  // What one planned job could not start: items that are not archives, protected archives past the
  // one the viewer took, items the full task queue refused; and whether the rest of it was queued or
  // opened. A job that started nothing and names no item to blame is told as a failure to start.
  struct JobOutcome {
    std::vector<std::wstring> notArchives;
    std::vector<std::wstring> unreadCompression;  // archives packed with a compression not supported
    std::vector<std::wstring> needPassword;
    std::vector<std::wstring> notQueued;
    uint64_t queued = 0;
    bool opened = false;
  };
  void outcome(const JobOutcome& outcome, uint64_t job);

  // Anything to tell.
  bool holdsAnything() const;
  // The box's text and icon, and everything forgotten: what jobs could not start (in the order
  // above), then the missing items, the unreadable files, those still being written and the
  // hand-offs refused. Unreadable files, and jobs that failed to start, make it an error box.
  std::wstring text() const;
  MessageIcon icon() const;
  void clear() { *this = ShellJobNotice(); }

 private:
  ShownItems notArchives_;
  ShownItems unreadCompression_;
  ShownItems needPassword_;
  ShownItems notQueued_;
  uint64_t jobsLeavingItems_ = 0;  // jobs that could not start some of their items
  uint64_t startedRest_ = 0;       // of those, the jobs that queued the rest
  uint64_t openedRest_ = 0;        // of those, the jobs that opened the rest in the viewer
  uint64_t failedJobs_ = 0;        // jobs that started nothing, with no item to blame
  ShownSentences planErrors_;
  uint64_t missingJobs_ = 0;
  ShownItems missing_;
  uint64_t unreadableJobs_ = 0;
  ShownSentences unreadableWhy_;
  std::set<std::wstring> busyFiles_;
  uint64_t refusedJobs_ = 0;
};

}  // namespace tolzeb::ui
