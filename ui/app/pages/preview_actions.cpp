// The preview pane's two actions on the previewed entry: extracting it through the extract page,
// and exporting it beside its archive as a background task.
#include "engine/core/fs.h"
#include "ui/app/pages/password_secret.h"
#include "ui/app/pages/viewer_rows.h"
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {
namespace {

// The pane acts only on a named entry of a listed archive.
bool previewedEntryOfListedArchive(const PageState& s) {
  return s.viewer.listed && !s.viewer.preview.entryName.empty();
}

// Export writes one file; a folder is extracted instead, with what it holds.
bool previewedFileOfListedArchive(const PageState& s) {
  return previewedEntryOfListedArchive(s) && s.viewer.preview.kind != PreviewKind::Folder;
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

void AppWindow::extractPreviewedEntry() {
  const ViewerState& viewer = pageState.viewer;
  if (!previewedEntryOfListedArchive(pageState)) return;
  extractArchive({viewer.archive, &viewer.password, previewedSelection(viewer), false});
}

void AppWindow::exportPreviewedEntry() {
  const PageState& s = pageState;
  if (!previewedFileOfListedArchive(s) || s.viewer.archive.empty() || tasks.busy()) return;
  Result<std::wstring> resolved = fullPath(s.viewer.archive);
  const std::wstring archive = resolved.hasValue() ? *resolved : s.viewer.archive;
  std::wstring folder, name;
  splitPath(archive, folder, name);
  if (folder.empty()) return;
  TaskRequest request;
  request.kind = TaskKind::Export;
  request.path = archive;
  request.destination = folder;  // beside the archive; the task finds a free name there
  request.selection = {s.viewer.preview.entryName};
  request.extraction = s.settings.extractOptions();
  request.extraction.overwrite = OverwritePolicy::fail;
  request.extraction.password = makePasswordSecret(s.viewer.password);
  queueTask(request);
}

}  // namespace tolzeb::ui
