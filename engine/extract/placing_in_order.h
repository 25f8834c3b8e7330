// The files of a reader that hands over one file after another (zip, tar, 7z), put in place in
// entry order as writing and placing each in turn would, except that a file which replaces another
// need not wait for its bytes to reach the disk before the next one is written.
//
// A file that replaces another must be on disk before it takes the other's place; flushed one after
// another, such files cost many times a new extraction. So once one is finished, it and every file
// after it wait to be placed, in batches: the crew flushes a batch's replacing files side by side
// while the reader writes the next batch, and the batch is then placed in order (writing_relay.h).
// A new file that nothing waits before is placed at once, as before: a new extraction waits for
// nothing.
//
// The order is the entry order, whatever the crew: the destination after a run, a failure or a
// cancel included, is the one placing each file in turn leaves. A failure stops the placing at the
// file it concerns: the files after it are dropped, as placing in turn would never have written
// them. An entry whose target a waiting file is to take (an archive holding one path twice) first
// has the waiting files placed, so that it meets the earlier copy as it would have.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/status.h"
#include "engine/extract/extraction_run.h"
#include "engine/extract/writing_relay.h"

namespace tolzeb {

class FilesPlacedInOrder {
 public:
  // `flushers` threads flush (flushHelpers); none: the flushes run when a batch is placed.
  FilesPlacedInOrder(ExtractedFileWriter& writer, unsigned flushers);
  FilesPlacedInOrder(const FilesPlacedInOrder&) = delete;
  FilesPlacedInOrder& operator=(const FilesPlacedInOrder&) = delete;
  // Files not placed by then are deleted.

  // Opens the file for `target` (ExtractedFileWriter::open): false when the policy skips it.
  Result<bool> begin(const std::wstring& target);
  // The open file's next bytes; `length` zero bytes as a hole.
  Status write(const void* data, uint64_t length) { return current_->append(data, length); }
  Status writeHole(uint64_t length) { return current_->appendHole(length); }
  // Gives the open file its time and attributes and places it, or queues it to be placed in turn.
  Status finish(uint64_t modified, uint32_t attributes);
  // Places every file still waiting, in order, up to the first failure; the files after a failure
  // are dropped. For the run's end, successful or not: a failure of the reader leaves the files
  // finished before it in place.
  Status placeWaiting();

  // The files put at their names so far.
  uint64_t placed() const { return placed_; }

 private:
  // Some consecutive finished files, in entry order.
  struct Batch {
    std::vector<PendingFile*> files;
  };
  // The relay keeps no bytes for these batches: the files hold them.
  struct NoBytes {};
  using Relay = WritingRelay<Batch, NoBytes>;

  // Places a batch the crew has flushed (none: nothing to do), in order.
  Status placeFlushed(Batch* batch);
  // After a failure: every file not placed but the one being written goes, and nothing waits.
  void dropWaiting();
  // Forgets the files at the front that are placed or gone.
  void forgetClosed();

  ExtractedFileWriter& writer_;
  // Files opened and not yet placed, in order; a deque, so that adding one keeps the others where
  // the batches point. `current_` is the one being written.
  std::deque<PendingFile> files_;
  PendingFile* current_ = nullptr;
  std::unordered_set<std::wstring> waitingTargets_;
  size_t waiting_ = 0;  // finished files not yet placed
  uint64_t placed_ = 0;
  // Last: it waits for the crew, which uses the files above.
  Relay relay_;
};

}  // namespace tolzeb
