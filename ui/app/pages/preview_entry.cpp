// Picking a viewer row for the preview pane, taking the preview worker's results, and the
// player of a previewed sound.
#include "engine/core/fs.h"
#include "ui/app/window/app_window.h"
#include "ui/app/pages/password_secret.h"

namespace tolzeb::ui {

void AppWindow::previewEntry(int32_t row) {
  PageState& s = pageState;
  stopAudio();
  if (!s.viewer.listed || row < 0 || size_t(row) >= s.viewer.entries.size()) {
    s.viewer.selectedRow = -1;
    previewController_.cancel();
    s.viewer.preview = PreviewResult();
    return;
  }
  s.viewer.selectedRow = row;
  if (!s.viewer.paneShown) return;
  const ListedEntry& entry = s.viewer.entries[size_t(row)];
  PreviewRequest request;
  request.archivePath = s.viewer.archive;
  request.archiveKind = s.viewer.kind;
  request.entryName = entry.path;
  request.entrySize = entry.size;
  request.modified = entry.modified;
  request.isFolder = entry.isDirectory;
  request.password = makePasswordSecret(s.viewer.password);
  if (!request.password) {
    // A rewritten archive (new size or time) must not show an old preview from the cache.
    Result<FileInfo> info = statPath(s.viewer.archive);
    if (info.hasValue()) request.cacheStamp = previewCacheStamp(info->size, info->modified);
  }
  previewController_.request(request, host_ ? host_->handle() : nullptr);
  s.viewer.preview = previewController_.snapshot();
}

namespace {

bool isAudioOnly(const PreviewResult& r) { return r.kind == PreviewKind::Media && r.hasAudio && !r.hasVideo; }

}  // namespace

void AppWindow::onPreviewReady(uint64_t /*generation*/) {
  PageState& s = pageState;
  previewController_.reap();
  s.viewer.preview = previewController_.snapshot();
  // The engine is asked once, and only when there is a sound to play.
  if (!s.viewer.audioProbed && isAudioOnly(s.viewer.preview)) {
    s.viewer.audioProbed = true;
    s.viewer.audioAvailable = audioPlayer_.engineAvailable();
  }
  requestRepaint();
}

void AppWindow::playPreviewedAudio() {
  const PageState& s = pageState;
  const PreviewResult& r = s.viewer.preview;
  if (!isAudioOnly(r) || !s.viewer.listed || s.viewer.archive.empty() || !audioPlayer_.engineAvailable()) return;
  if (s.viewer.audio.state != AudioPlayer::kNone && s.viewer.audio.entryName == r.entryName) {
    audioPlayer_.togglePlay();  // the new state comes back as AudioState
    return;
  }
  audioPlayer_.load(s.viewer.archive, s.viewer.kind, r.entryName, r.entrySize, makePasswordSecret(s.viewer.password),
                    reinterpret_cast<uintptr_t>(host_ ? host_->handle() : nullptr));
  pageState.viewer.audio = audioPlayer_.snapshot();
  requestRepaint();
}

void AppWindow::onAudioState() {
  pageState.viewer.audio = audioPlayer_.snapshot();
  requestRepaint();
}

void AppWindow::stopAudio() {
  audioPlayer_.stop();
  pageState.viewer.audio = AudioPlayer::State{};
  pageState.viewer.draggingSeek = false;
}

}  // namespace tolzeb::ui
