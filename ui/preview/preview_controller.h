// The main window's previews: each request reads, classifies and decodes one entry on a worker
// thread of its own, and only the latest request's result is ever published into the shared slot.
// The window copies the slot when PreviewReady arrives. A request never waits for an earlier
// worker: reading and decoding cannot be interrupted, so a stale worker runs to its end beside the
// new one and is joined once it has ended.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/status.h"
#include "ui/app/shared/app_message.h"
#include "ui/preview/media_facts.h"
#include "ui/preview/pdf_page.h"
#include "ui/preview/preview_cache.h"
#include "ui/preview/preview_types.h"

namespace tolzeb::ui {

inline constexpr uint64_t kPreviewReadLimit = 0x4000000;  // 64 MiB
inline constexpr size_t kPreviewTextLimit = 0x400000;     // 4 MiB

// What the worker calls out to; replaced in tests. Called on the worker thread.
struct PreviewServices {
  std::function<Result<EntryBytes>(const PreviewRequest& request, uint64_t byteCeiling)> readEntry;
  std::function<bool(const uint8_t* bytes, size_t count, PreviewImage& image, std::wstring& message)> decodeImage;
  // Tells the window that a worker ended (PreviewReady), whether or not it published.
  std::function<void(WindowHandle window, uint64_t generation)> notify;
  // Left empty, PDF and media entries say their component is missing.
  PdfRenderer pdf;
  MediaReader media;
};

// Reads through the archive readers, decodes with the platform decoder, posts PreviewReady.
PreviewServices defaultPreviewServices();

// The cache stamp of an archive file: its size times a large odd constant, XOR its write time.
uint64_t previewCacheStamp(uint64_t fileSize, uint64_t lastWriteTime);

// Every public operation is for the UI thread.
class PreviewController {
 public:
  PreviewController();
  explicit PreviewController(PreviewServices services);
  ~PreviewController();
  PreviewController(const PreviewController&) = delete;
  PreviewController& operator=(const PreviewController&) = delete;

  // Workers alive at once; a request beyond them waits for one to end (see reap).
  static constexpr size_t kMaxWorkers = 3;

  // Makes every earlier request stale and starts a worker for `request` without waiting for any
  // earlier one. The slot says "reading" until that worker publishes; a folder needs no reading
  // and is answered at once. Every request ends in one notification. Returns the new generation.
  uint64_t request(const PreviewRequest& request, WindowHandle window);
  // The latest request ends without publishing; the slot stays as it is.
  void cancel();
  void cancelAndJoin();
  // On PreviewReady: joins the workers that have ended and starts the request that waited for one.
  void reap();
  PreviewResult snapshot() const;
  void setCacheBudget(uint64_t bytes);
  // The latest request has not ended yet.
  bool busy() const { return busyGeneration_.load() != 0; }
  const PreviewCache& cache() const { return cache_; }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  struct Waiting {
    PreviewRequest request;
    WindowHandle window = nullptr;
  };
  void start(PreviewRequest request, WindowHandle window);
  void joinEnded();
  void run(const PreviewRequest& request);
  bool stale(uint64_t generation) const { return generation < currentGeneration_.load(); }
  void decodeBytes(const PreviewRequest& request, EntryBytes& entry, PreviewResult& result);
  void publish(const PreviewResult& result);
  void ended(uint64_t generation);

  PreviewServices services_;
  mutable std::mutex mutex_;  // guards slot_
  PreviewResult slot_;
  PreviewCache cache_;
  std::atomic<uint64_t> requestedGeneration_{0};
  std::atomic<uint64_t> currentGeneration_{0};
  std::atomic<uint64_t> busyGeneration_{0};  // the latest request's, until it ends; 0 when none
  // UI thread only.
  std::vector<Worker> workers_;
  std::optional<Waiting> waiting_;
};

}  // namespace tolzeb::ui
