/*
 * Runs each preview request on a worker thread of its own and keeps one result slot that the
 * window reads. Generations order everything: a request raises currentGeneration_, so every older
 * worker turns stale, stops at its next check and has its result dropped by publish. A worker
 * first tries the cache. Otherwise it reads the entry through services_.readEntry, classifies and
 * decodes the bytes, and publishes. It then clears the busy mark if it is still the latest and
 * notifies the window. The window's reap joins ended threads and starts a request that waited
 * behind kMaxWorkers live ones.
 */
#include "ui/preview/preview_controller.h"

#include <algorithm>
#include <chrono>

#include "formats/archive_kind.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/preview/file_type.h"
#include "ui/preview/image_decode.h"
#include "ui/preview/text_decode.h"

namespace tolzeb::ui {
namespace {

// Maps the failure codes a read can give to the state the pane shows; any code not listed becomes
// Failed.
PreviewState stateForReadFailure(StatusCode code) {
  switch (code) {
    case StatusCode::authentication_failed:
      return PreviewState::ProtectedEntry;
    case StatusCode::corrupt_archive:
      return PreviewState::Unreadable;
    case StatusCode::resource_limit:
      return PreviewState::TooLarge;
    default:
      return PreviewState::Failed;
  }
}

}  // namespace

PreviewServices defaultPreviewServices() {
  PreviewServices services;
  services.readEntry = [](const PreviewRequest& request, uint64_t byteCeiling) {
    return readAnyEntry(request.archivePath, request.archiveKind, request.entryName, byteCeiling, true,
                        request.password);
  };
  services.decodeImage = decodeImage;
  services.pdf = platformPdfRenderer();
  services.media = platformMediaReader();
  // The generation travels in the message's last argument so the window can match it; with no
  // window nothing is posted.
  services.notify = [](WindowHandle window, uint64_t generation) {
    if (window) postAppMessage(window, AppMessage::PreviewReady, 0, static_cast<intptr_t>(generation));
  };
  return services;
}

uint64_t previewCacheStamp(uint64_t fileSize, uint64_t lastWriteTime) {
  // Both the size and the write time feed the stamp, so an archive rewritten with a new size or
  // time normally gets a new stamp and its old cached results stop matching.
  return (fileSize * 0x9E3779B97F4A7C15ull) ^ lastWriteTime;
}

PreviewController::PreviewController() : PreviewController(defaultPreviewServices()) {}

PreviewController::PreviewController(PreviewServices services) : services_(std::move(services)) {}

PreviewController::~PreviewController() { cancelAndJoin(); }

uint64_t PreviewController::request(const PreviewRequest& request, WindowHandle window) {
  // Raised before ended workers are joined so every running worker is stale at once; the fetch_add
  // below yields the same value, e.g. requested 4 makes current 5 here and the new generation 5.
  currentGeneration_.store(requestedGeneration_.load() + 1);
  joinEnded();
  PreviewRequest copy = request;
  const uint64_t generation = requestedGeneration_.fetch_add(1) + 1;
  copy.generation = generation;
  currentGeneration_.store(generation);
  PreviewResult first;
  first.generation = generation;
  // The placeholder already carries name, size and date, so the pane can show them while the entry
  // is read.
  first.entryName = request.entryName;
  first.entrySize = request.entrySize;
  first.modified = request.modified;
  if (request.isFolder) {
    // Nothing to read: shown at once, never as a file being read.
    first.state = PreviewState::Ready;
    first.kind = PreviewKind::Folder;
    first.typeLabel = i18n::translate("filetype.folder");
  } else {
    first.state = PreviewState::Reading;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot_ = std::move(first);
  }
  waiting_.reset();  // stale: this request replaces it
  if (request.isFolder) {
    // A folder ends here, so nothing is busy; it still gets its notification, as every request
    // promises one.
    busyGeneration_.store(0);
    if (services_.notify) services_.notify(window, generation);
    return generation;
  }
  busyGeneration_.store(generation);
  // Stale workers still count against the limit: with three alive, the request waits in waiting_,
  // replacing any earlier one, until reap starts it.
  if (workers_.size() < kMaxWorkers) {
    start(std::move(copy), window);
  } else {
    waiting_ = Waiting{std::move(copy), window};
  }
  return generation;
}

void PreviewController::start(PreviewRequest request, WindowHandle window) {
  // The flag is shared by the thread and its Worker entry, so either may outlive the other.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, request = std::move(request), window, ended] {
    run(request);
    // Set before the window is told, so that its reap finds this worker ended and can start the
    // request that waited for it.
    ended->store(true);
    if (services_.notify) services_.notify(window, request.generation);
  });
  workers_.push_back({std::move(thread), std::move(ended)});
}

void PreviewController::joinEnded() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->ended->load()) {
      it->thread.join();  // it has only to return
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void PreviewController::reap() {
  joinEnded();
  // At most one request waits, and it starts only once a worker slot is free; otherwise it stays
  // for the next PreviewReady.
  if (!waiting_ || workers_.size() >= kMaxWorkers) return;
  Waiting next = std::move(*waiting_);
  waiting_.reset();
  // A waiting request that is no longer the latest is dropped without a worker.
  if (stale(next.request.generation)) return;
  start(std::move(next.request), next.window);
}

void PreviewController::cancel() {
  // Stale-marks every generation issued so far, so running workers stop at their next check and
  // cannot publish; the slot keeps what it last held.
  currentGeneration_.store(requestedGeneration_.load() + 1);
  if (waiting_) {
    // It never started, so no worker will say it ended.
    busyGeneration_.store(0);
    waiting_.reset();
  }
}

void PreviewController::cancelAndJoin() {
  cancel();
  // Blocks until each worker, stale or not, returns, which can mean waiting out a long read.
  for (Worker& worker : workers_) worker.thread.join();
  workers_.clear();
  // Every worker has now ended, so nothing can be busy.
  busyGeneration_.store(0);
}

PreviewResult PreviewController::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slot_;
}

void PreviewController::setCacheBudget(uint64_t bytes) { cache_.setBudget(bytes); }

void PreviewController::ended(uint64_t generation) {
  uint64_t expected = generation;
  // Clears the busy mark only if it still names this generation: with busy at 5, worker 4 ending
  // leaves it at 5.
  busyGeneration_.compare_exchange_strong(expected, 0);
}

void PreviewController::run(const PreviewRequest& request) {
  WorkerApartment apartment;
  auto started = std::chrono::steady_clock::now();
  PreviewResult result;
  result.generation = request.generation;
  result.entryName = request.entryName;
  result.entrySize = request.entrySize;
  result.modified = request.modified;

  // Results for password-protected entries, for archives without a stamp and for unnamed entries
  // are never cached.
  bool cacheable = !request.password && request.cacheStamp != 0 && !request.entryName.empty();
  std::wstring key = cacheable ? previewCacheKey(request.archivePath, request.entryName) : std::wstring();
  if (cacheable && cache_.lookup(key, request.cacheStamp, result)) {
    // The cached result carries the generation it was made under; it is given this request's so
    // publish accepts it.
    result.generation = request.generation;
    result.elapsedSeconds = 0;
    publish(result);
  } else {
    // Entries whose listed size is over kPreviewReadLimit are not read at all.
    if (request.entrySize > kPreviewReadLimit) {
      result.state = PreviewState::TooLarge;
      result.kind = PreviewKind::Other;
      result.typeLabel = i18n::translate("filetype.file");
      result.message = i18n::translate("previewerror.over_limit");
    } else {
      // The listed size is the read's ceiling; a zero-size entry asks for a ceiling of 1 rather
      // than 0.
      Result<EntryBytes> read = services_.readEntry(request, request.entrySize ? request.entrySize : 1);
      // Checked after the uninterruptible read: a request made stale meanwhile ends as Stopped,
      // and publish drops it.
      if (stale(request.generation)) {
        result.state = PreviewState::Stopped;
      } else if (read.failed()) {
        result.state = stateForReadFailure(read.failure().code);
        result.kind = PreviewKind::Other;
        result.message = archiveFailureText(read.failure().code, request.archiveKind);
        result.typeLabel = i18n::translate("filetype.file");
      } else {
        decodeBytes(request, read.value(), result);
      }
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    result.elapsedSeconds = static_cast<double>(elapsed.count()) / 1e9;
    // Only Ready results of the latest request are cached, so failures are tried again on the next
    // request.
    if (cacheable && result.state == PreviewState::Ready && !stale(request.generation))
      cache_.store(key, request.cacheStamp, result);
    publish(result);
  }
  // Comes after publish, so when busy() turns false the slot already holds this result.
  ended(request.generation);
}

void PreviewController::decodeBytes(const PreviewRequest& request, EntryBytes& entry, PreviewResult& result) {
  result.truncated = entry.truncated;
  // The size the read reports replaces the listed one.
  result.entrySize = entry.fullSize;
  std::vector<uint8_t>& bytes = entry.bytes;
  // Classification sees the name and at most the first 64 bytes; it may also fill typeLabel.
  result.kind = classifyFile(request.entryName, bytes.data(), std::min<size_t>(64, bytes.size()), result.typeLabel);
  if (stale(request.generation)) {
    result.state = PreviewState::Stopped;
    return;
  }
  // Handed to the PDF and media previewers so they can stop between steps once a newer request
  // arrives.
  const CancelCheck staleCheck = [this, generation = request.generation] { return stale(generation); };
  switch (result.kind) {
    case PreviewKind::Image: {
      std::wstring message;
      bool decoded = !bytes.empty() && services_.decodeImage(bytes.data(), bytes.size(), result.image, message);
      // A decoder that reports success with an empty image still counts as a failure.
      if (decoded && result.image.width && result.image.height && !result.image.pixels.empty()) {
        result.state = PreviewState::Ready;
      } else {
        // A failed decode of cut-short bytes is reported as too large, not as an unsupported
        // format.
        result.state = result.truncated ? PreviewState::TooLarge : PreviewState::Unsupported;
        result.message = result.truncated        ? i18n::translate("previewerror.image_partial")
                         : message.empty() ? i18n::translate("previewerror.image_decode_failed")
                                           : message;
      }
      break;
    }
    case PreviewKind::Unknown:
    case PreviewKind::Text: {
      size_t length = bytes.size();
      // Only the first kPreviewTextLimit bytes are decoded, and the flag lets decodeText trim a
      // character the cut split.
      if (length > kPreviewTextLimit) {
        length = kPreviewTextLimit;
        result.truncated = true;
      }
      PreviewText text;
      result.state = PreviewState::Ready;
      if (decodeText(bytes.data(), length, result.truncated, text)) {
        result.kind = PreviewKind::Text;
        // A text with no better name than the generic one is called text.
        if (result.typeLabel.empty() || result.typeLabel == i18n::translate("filetype.file"))
          result.typeLabel = i18n::translate("filetype.text");
        result.text = std::move(text.text);
        result.encodingName = std::move(text.encodingName);
        result.lineCount = text.lineCount;
        result.textTruncated = text.textTruncated;
      } else {
        // Bytes that decodeText rejects are shown as binary, keeping any label classification
        // gave.
        result.kind = PreviewKind::Other;
        if (result.typeLabel.empty()) result.typeLabel = i18n::translate("filetype.binary");
      }
      break;
    }
    case PreviewKind::Pdf:
      previewPdf(bytes, result, staleCheck, services_.pdf, services_.decodeImage);
      break;
    case PreviewKind::Media:
      previewMedia(bytes, result, staleCheck, services_.media);
      break;
    default:
      // Other kinds have nothing to decode and show only their facts.
      result.state = PreviewState::Ready;
      break;
  }
}

void PreviewController::publish(const PreviewResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A stale result is dropped here, so the slot only ever takes the latest request's result.
  if (currentGeneration_.load() == result.generation) slot_ = result;
}

}  // namespace tolzeb::ui
