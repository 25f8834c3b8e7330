#include "engine/extract/placing_in_order.h"

namespace tolzeb {
namespace {

// Files of a batch: enough for their flushes to overlap, few enough that the files held open stay
// far below any limit on open files (two batches are under way at most).
constexpr size_t kBatchFiles = 64;

}  // namespace

FilesPlacedInOrder::FilesPlacedInOrder(ExtractedFileWriter& writer, unsigned flushers)
    : writer_(writer),
      relay_(0, flushers,
             Relay::Work{[](const Batch& batch) { return batch.files.size(); },
                         {},
                         [](Batch& batch, size_t i) { batch.files[i]->flushAheadIfReplacing(); }}) {}

Result<bool> FilesPlacedInOrder::begin(const std::wstring& target) {
  if (current_ != nullptr) {
    current_->discard();  // left unfinished by the entry before
    current_ = nullptr;
    forgetClosed();
  }
  // The earlier copy of this path takes its name first.
  if (waitingTargets_.count(target) != 0) TOLZEB_TRY(placeWaiting());
  PendingFile& file = files_.emplace_back();
  Result<bool> opened = writer_.open(target, file);
  if (opened.failed() || !*opened) {
    files_.pop_back();
    return opened;
  }
  current_ = &file;
  return true;
}

Status FilesPlacedInOrder::finish(uint64_t modified, uint32_t attributes) {
  PendingFile& file = *std::exchange(current_, nullptr);
  writer_.stamp(file, modified, attributes);
  if (waiting_ == 0 && !file.replaces()) {
    const Result<bool> moved = writer_.move(file);  // closes the file, placed or not
    forgetClosed();
    TOLZEB_TRY(moved.status());
    if (*moved) ++placed_;
    return {};
  }
  Batch& batch = relay_.opening();
  batch.files.push_back(&file);
  waitingTargets_.insert(file.targetPath());
  ++waiting_;
  if (batch.files.size() < kBatchFiles) return {};
  return placeFlushed(relay_.pass());
}

Status FilesPlacedInOrder::placeWaiting() {
  if (waiting_ == 0) return {};
  TOLZEB_TRY(placeFlushed(relay_.pass()));
  return placeFlushed(relay_.collect());
}

Status FilesPlacedInOrder::placeFlushed(Batch* batch) {
  if (batch == nullptr) return {};
  for (PendingFile* file : batch->files) {
    waitingTargets_.erase(file->targetPath());
    --waiting_;
    const Result<bool> moved = writer_.move(*file);
    if (moved.failed()) {
      dropWaiting();
      return moved.status();
    }
    if (*moved) ++placed_;
  }
  batch->files.clear();
  forgetClosed();
  return {};
}

void FilesPlacedInOrder::dropWaiting() {
  // The crew is done with its batch before its files go.
  if (Batch* flushing = relay_.collect()) flushing->files.clear();
  relay_.opening().files.clear();
  for (PendingFile& file : files_)
    if (&file != current_) file.discard();
  waitingTargets_.clear();
  waiting_ = 0;
  forgetClosed();
}

void FilesPlacedInOrder::forgetClosed() {
  while (!files_.empty() && !files_.front().isOpen()) files_.pop_front();
}

}  // namespace tolzeb
