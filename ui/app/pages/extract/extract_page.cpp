// What the extract page's controls do: the archive taken, checked and listed, the destination
// proposed and chosen, the overwrite policy, the password field and the extract task queued.
#include "ui/app/pages/extract/extract_page.h"

#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/pages/archive_loader.h"
#include "ui/app/pages/open_archive.h"
#include "ui/app/shared/password_secret.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/shared/path_presence.h"
#include "ui/app/tasks/task_starters.h"
#include "ui/foundation/file_dialogs.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

bool extractFormReady(const ExtractState& extract) {
  if (extract.archive.empty() || extract.destination.empty()) return false;
  return extract.locked ? !extract.password.text.empty() : extract.infoMessage.empty();
}

TaskRequest extractRequest(const ExtractState& extract, const Settings& settings) {
  TaskRequest request;
  request.kind = TaskKind::Extract;
  request.path = extract.archive;
  request.destination = extract.destination;
  request.selection = extract.selection;
  request.extraction = settings.extractOptions();
  request.extraction.overwrite = OverwritePolicy(extract.overwrite);
  request.extraction.password = makePasswordSecret(extract.password);
  if (!extract.proposedNewFolder.empty() && extract.destination == extract.proposedNewFolder)
    request.freeNameBase = extract.newFolderName;
  return request;
}

void ExtractPage::take(const ArchiveHandoff& handoff) {
  receive(handoff);
  if (handoff.onlySelection && state_.selection.empty()) {
    // The page is not shown, but what it knew of its previous archive no longer holds.
    resetFacts();
    return host_.repaint();
  }
  load();
  host_.showPage(Page::Extract);
  host_.repaint();
}

void ExtractPage::load() {
  resetFacts();
  if (state_.archive.empty()) return;
  // A header that cannot be read is reported by the listing.
  LoadedArchive loaded = loadArchive(host_.engine(), state_.archive, state_.password, UnreadableHeader::ListAnyway);
  state_.kind = loaded.kind;
  state_.locked = loaded.locked;
  state_.infoMessage = std::move(loaded.message);
  // A protected archive that its password has yet to open is no less an archive to extract: the
  // folder is proposed as for any other, so that the password alone is left to give.
  if (!loaded.listed && !loaded.locked) return;
  if (state_.destination.empty()) proposeDestination();
  if (!loaded.listed) return;
  state_.listed = true;
  state_.entryCount = loaded.listing.entries.size();
  state_.totalSize = loaded.listing.totalBytes;
  state_.archiveSize = loaded.listing.archiveBytes;
}

float ExtractPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                         HitRegions& regions) {
  return paintExtractPage(canvas, icons, window, state_, page, regions);
}

void ExtractPage::onCommand(Command id, int32_t /*argument*/) {
  const WindowHandle owner = host_.owner();
  switch (id) {
    case Command::ShowExtract:
    case Command::ExtractArchive:
    case Command::ExtractCard:
      return show();
    case Command::ChooseExtractArchive: {
      std::wstring path = chooseArchiveToOpen(owner);
      if (path.empty()) return;
      state_.archive = path;
      state_.selection.clear();
      load();
      return host_.repaint();
    }
    case Command::ChooseExtractDestination: {
      std::wstring folder = chooseFolder(owner, i18n::translate("dialog.pick_extract_folder"));
      if (!folder.empty()) state_.destination = folder;
      return host_.repaint();
    }
    case Command::OverwriteStop:
    case Command::OverwriteSkip:
    case Command::OverwriteReplace:
      state_.overwrite = uint8_t(commandOffset(Command::OverwriteStop, id));
      return host_.repaint();
    case Command::StartExtract:
      return start();
    case Command::BrowseExtractArchive:
      if (!state_.archive.empty()) host_.openArchive(state_.archive);
      return;
    case Command::ExtractEverything:
      state_.selection.clear();
      return host_.repaint();
    case Command::ExtractPassword:
      host_.focus(id, -1, true);
      return host_.repaint();
    default:
      return;
  }
}

TextField* ExtractPage::textField(Command id) { return id == Command::ExtractPassword ? &state_.password : nullptr; }

bool ExtractPage::fieldKey(Command field, unsigned virtualKey) {
  if (field != Command::ExtractPassword || virtualKey != keys::kEnter) return false;
  // Enter after the password: the archive is listed with it, as the viewer's unlock does, and what
  // it holds shows on the card.
  if (!state_.archive.empty()) load();
  host_.repaint();
  return true;
}

void ExtractPage::textEdited(Command field, TextEdit /*edit*/) {
  if (field == Command::ExtractPassword && state_.locked) state_.infoMessage.clear();
}

void ExtractPage::startWith(const Settings& settings) {
  state_.overwrite = settings.overwrite;
  state_.password.masked = true;
}

void ExtractPage::settingsChanged(const Settings& settings) {
  if (state_.archive.empty()) state_.overwrite = settings.overwrite;
}

void ExtractPage::receive(const ArchiveHandoff& handoff) {
  state_.archive = handoff.archive;
  state_.selection = handoff.selection;
  TextField& password = state_.password;
  password.clear();
  if (handoff.password) password.insert(handoff.password->text, kTextFieldLimit);
  password.caret = password.anchor = password.text.size();
  password.masked = true;
}

void ExtractPage::proposeDestination() {
  state_.destination = proposedExtractFolder(state_.archive);
  const bool free = !state_.destination.empty() && pathPresence(state_.destination) == PathPresence::Missing;
  state_.proposedNewFolder = free ? state_.destination : std::wstring();
  state_.newFolderName = archiveStem(pathLeaf(state_.archive));
}

void ExtractPage::resetFacts() {
  state_.listed = false;
  state_.infoMessage.clear();
  state_.entryCount = 0;
  state_.totalSize = 0;
  state_.archiveSize = 0;
  // The kind and the lock are facts of the previous archive too: left standing, a lock would let
  // a password start a missing archive.
  state_.kind = ArchiveKind::unknown;
  state_.locked = false;
}

void ExtractPage::show() {
  const std::optional<ArchiveHandoff> viewer = host_.archiveInViewer();
  if (viewer && (host_.window().page == Page::Viewer || state_.archive.empty())) {
    receive(*viewer);
    load();
  } else {
    state_.selection.clear();
  }
  host_.showPage(Page::Extract);
  host_.repaint();
}

void ExtractPage::start() {
  if (!extractFormReady(state_)) return;
  host_.queueTask(extractRequest(state_, host_.settings()));
  // One new folder per proposal: once a task made it, the next start extracts into it, by the policy.
  state_.proposedNewFolder.clear();
}

}  // namespace tolzeb::ui
