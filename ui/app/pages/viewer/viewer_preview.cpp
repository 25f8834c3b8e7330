// The viewer's preview pane: a picked row's preview asked of the preview worker and its result
// taken, the pane shown and hidden, its two actions on the previewed entry (extracting it through
// the extract page, exporting it beside its archive), and the player of a previewed sound.
#include "engine/core/fs.h"
#include "ui/app/pages/viewer/viewer_page.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/shared/password_secret.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/preview/audio_player.h"
#include "ui/preview/preview_controller.h"

namespace tolzeb::ui {
namespace {

bool isAudioOnly(const PreviewResult& r) { return r.kind == PreviewKind::Media && r.hasAudio && !r.hasVideo; }

// The pane acts only on a named entry of a listed archive.
bool previewedEntryOfListedArchive(const ViewerState& viewer) {
  return viewer.listed && !viewer.preview.entryName.empty();
}

// Export writes one file; a folder is extracted instead, with what it holds.
bool previewedFileOfListedArchive(const ViewerState& viewer) {
  return previewedEntryOfListedArchive(viewer) && viewer.preview.kind != PreviewKind::Folder;
}

// The previewed entry and, for a folder, everything under it.
std::vector<std::wstring> previewedSelection(const ViewerState& viewer) {
  std::vector<uint8_t> picked(viewer.entries.size(), 0);
  for (size_t i = 0; i < viewer.entries.size(); ++i)
    if (viewer.entries[i].path == viewer.preview.entryName) picked[i] = 1;
  std::vector<std::wstring> selection = coveredPaths(viewer.entries, entriesCovered(viewer.entries, picked));
  if (selection.empty()) selection = {viewer.preview.entryName};
  return selection;
}

}  // namespace

void ViewerPage::previewEntry(int32_t row) {
  ViewerState& v = state_;
  PreviewController& preview = host_.preview();
  stopAudio();
  if (!v.listed || row < 0 || size_t(row) >= v.entries.size()) {
    v.selectedRow = -1;
    preview.cancel();
    v.preview = PreviewResult();
    return;
  }
  v.selectedRow = row;
  if (!v.paneShown) return;
  const ListedEntry& entry = v.entries[size_t(row)];
  PreviewRequest request;
  request.archivePath = v.archive;
  request.archiveKind = v.kind;
  request.entryName = entry.path;
  request.entrySize = entry.size;
  request.modified = entry.modified;
  request.isFolder = entry.isDirectory;
  request.password = makePasswordSecret(v.password);
  if (!request.password) {
    // A rewritten archive (new size or time) must not show an old preview from the cache.
    Result<FileInfo> info = statPath(v.archive);
    if (info.hasValue()) request.cacheStamp = previewCacheStamp(info->size, info->modified);
  }
  preview.request(request, host_.owner());
  v.preview = preview.snapshot();
}

void ViewerPage::togglePane() {
  state_.paneShown = !state_.paneShown;
  Settings& settings = host_.settings();
  settings.previewPane = state_.paneShown;
  // A hidden pane needs no preview; shown again, it asks for the picked row's.
  if (state_.paneShown) {
    previewEntry(state_.selectedRow);
  } else {
    host_.preview().cancel();
    stopAudio();
  }
  settings.save();
  host_.repaint();
}

void ViewerPage::previewReady() {
  PreviewController& preview = host_.preview();
  preview.reap();
  state_.preview = preview.snapshot();
  // The engine is asked once, and only when there is a sound to play.
  if (!state_.audioProbed && isAudioOnly(state_.preview)) {
    state_.audioProbed = true;
    state_.audioAvailable = host_.audio().engineAvailable();
  }
  host_.repaint();
}

bool ViewerPage::stopPreview() {
  PreviewController& preview = host_.preview();
  if (!preview.busy()) return false;
  // The worker ends without publishing; the pane says it was stopped.
  preview.cancel();
  state_.preview.state = PreviewState::Stopped;
  host_.repaint();
  return true;
}

void ViewerPage::playAudio() {
  AudioPlayer& player = host_.audio();
  const PreviewResult& r = state_.preview;
  if (!isAudioOnly(r) || !state_.listed || state_.archive.empty() || !player.engineAvailable()) return;
  if (state_.audio.state != AudioPlayer::kNone && state_.audio.entryName == r.entryName) {
    player.togglePlay();  // the new state comes back as AudioState
    return;
  }
  player.load(state_.archive, state_.kind, r.entryName, r.entrySize, makePasswordSecret(state_.password),
              reinterpret_cast<uintptr_t>(host_.owner()));
  state_.audio = player.snapshot();
  host_.repaint();
}

void ViewerPage::audioChanged() {
  state_.audio = host_.audio().snapshot();
  host_.repaint();
}

bool ViewerPage::tick() {
  if (state_.audio.state == AudioPlayer::kNone) return false;
  // A sound that plays moves its position bar.
  state_.audio = host_.audio().snapshot();
  return true;
}

void ViewerPage::stopAudio() {
  host_.audio().stop();
  state_.audio = AudioPlayer::State{};
  state_.draggingSeek = false;
}

void ViewerPage::extractPreviewed() {
  if (!previewedEntryOfListedArchive(state_)) return;
  host_.extractArchive({state_.archive, &state_.password, previewedSelection(state_), false});
}

void ViewerPage::exportPreviewed() {
  if (!previewedFileOfListedArchive(state_) || state_.archive.empty() || host_.taskRunner().busy()) return;
  Result<std::wstring> resolved = fullPath(state_.archive);
  const std::wstring archive = resolved.hasValue() ? *resolved : state_.archive;
  std::wstring folder, name;
  splitPath(archive, folder, name);
  if (folder.empty()) return;
  TaskRequest request;
  request.kind = TaskKind::Export;
  request.path = archive;
  request.destination = folder;  // beside the archive; the task finds a free name there
  request.selection = {state_.preview.entryName};
  request.extraction = host_.settings().extractOptions();
  request.extraction.overwrite = OverwritePolicy::fail;
  request.extraction.password = makePasswordSecret(state_.password);
  host_.queueTask(request);
}

}  // namespace tolzeb::ui
