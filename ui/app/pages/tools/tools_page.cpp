// What the tools page's controls do: the archive taken and listed, the checks, split and merge,
// the duplicate search and the comparison queued as tasks, and the part size picked, typed or
// dragged.
#include "ui/app/pages/tools/tools_page.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/container/container_format.h"
#include "ui/app/pages/archive_loader.h"
#include "ui/app/shared/password_secret.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/app/tasks/task_starters.h"
#include "ui/foundation/file_dialogs.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

// The 117 sizes of the part-size slider.
std::vector<uint32_t> makePartSizeTable() {
  // Built in ascending steps: 32 sizes from 1 by 1, 19 from 35 by 5, 35 from 150 by 25 and 30 from
  // 1100 by 100, with kLargestPartMiB last, 117 in all.
  std::vector<uint32_t> sizes;
  for (uint32_t v = 1; v <= 32; ++v) sizes.push_back(v);
  for (uint32_t v = 35; v <= 125; v += 5) sizes.push_back(v);
  for (uint32_t v = 150; v <= 1000; v += 25) sizes.push_back(v);
  for (uint32_t v = 1100; v <= 4000; v += 100) sizes.push_back(v);
  sizes.push_back(kLargestPartMiB);
  return sizes;
}

}  // namespace

// A linear search for the table size nearest to value. For example, 33.5 is 1.5 from both 32 and
// 35, and 32 is kept because it is met first; 0.2 gives 1.
uint32_t snapSplitPartSize(double value) {
  // A function-local static, so the table is built on the first call and reused by every later
  // one.
  static const std::vector<uint32_t> sizes = makePartSizeTable();
  uint32_t best = sizes.front();
  double bestDistance = std::fabs(value - best);
  for (uint32_t size : sizes) {
    double distance = std::fabs(value - size);
    if (distance < bestDistance) {  // strictly nearer: on a tie the smaller size stays
      best = size;
      bestDistance = distance;
    }
  }
  return best;
}

// The slider fraction maps exponentially, so small sizes get most of the track: 0 gives 2^0 = 1,
// and 0.5 gives 2^6 = 64, which snaps to 65 (1 away, against 4 for 60).
uint32_t splitSizeFromFraction(double fraction) { return snapSplitPartSize(std::pow(2.0, 12.0 * fraction)); }

// Reads the leading digits and skips spaces, commas and periods, so "1,024" gives 1024. Any other
// character ends the number, so "100 MiB" gives 100. No digit at all, or a value of 0, keeps
// previous.
uint32_t parseSplitPartText(const std::wstring& text, uint32_t previous) {
  uint32_t value = 0;
  bool sawDigit = false;
  for (const wchar_t unit : text) {
    if (unit >= L'0' && unit <= L'9') {
      // Clamped after every digit, so a long run of digits settles at kLargestPartMiB instead of
      // growing further.
      value = std::min<uint32_t>(value * 10 + uint32_t(unit - L'0'), kLargestPartMiB);
      sawDigit = true;
    } else if (unit != L' ' && unit != L',' && unit != L'.') {
      break;
    }
  }
  return sawDigit && value != 0 ? value : previous;
}

// The kind follows verify (Verify, otherwise Test). The settings supply the compression options,
// and the page's password field replaces their password.
TaskRequest checkRequest(const ToolsState& tools, const Settings& settings, bool verify) {
  TaskRequest request;
  request.kind = verify ? TaskKind::Verify : TaskKind::Test;
  request.path = tools.archive;
  request.compression = settings.compressionOptions();
  request.compression.password = makePasswordSecret(tools.password);
  return request;
}

// Recovery tools need a listed archive of kind zeb whose header has the recovery-record flag set.
bool offersRecoveryTools(const ToolsState& tools) {
  return tools.listed && tools.kind == ArchiveKind::zeb && (tools.headerFlags & kFlagRecoveryRecord) != 0;
}

void ToolsPage::load(const std::wstring& archive) {
  const std::wstring path = archive;  // the caller may hand in the page's own archive, reset below
  // Called while state_ still holds the previous archive and password, and told whether the same
  // archive is being loaded again.
  keepPasswordFor(path == state_.archive, state_.password);
  // Every fact and result belonged to the previous archive; only the password field stays.
  ToolsState fresh;
  fresh.password = std::move(state_.password);
  state_ = std::move(fresh);
  // The path is set after the reset, so the copy taken above must be used rather than archive.
  state_.archive = path;

  const LoadedArchive loaded = loadArchive(host_.engine(), path, state_.password, UnreadableHeader::Stop);
  // Kind, locked state and message are taken whether or not the listing worked. The header and
  // entry facts below are taken only when it did.
  state_.kind = loaded.kind;
  state_.locked = loaded.locked;
  state_.message = loaded.message;
  if (loaded.listed) {
    const ArchiveListing& facts = loaded.listing;
    state_.listed = true;
    state_.formatMajor = facts.versionMajor;
    state_.formatMinor = facts.versionMinor;
    state_.headerFlags = facts.flags;
    state_.chunkSize = facts.chunkSize;
    state_.chunkCount = facts.chunkCount;
    state_.entryCount = facts.entries.size();
    // Each entry adds one to either folderCount or fileCount, whichever its isDirectory flag
    // selects.
    for (const ListedEntry& entry : facts.entries) ++(entry.isDirectory ? state_.folderCount : state_.fileCount);
    state_.inputBytes = facts.totalBytes;
    state_.archiveBytes = facts.archiveBytes;
  }
  // An archive that asks for a password sends the focus to the password field.
  if (loaded.wantsPassword()) host_.focus(Command::ToolsPassword, -1, true);
  host_.repaint();
}

void ToolsPage::setSplitPartSize(uint32_t mebibytes) {
  mebibytes = std::clamp<uint32_t>(mebibytes, 1, kLargestPartMiB);
  // Returns early only when the size is unchanged and the field already shows text, so an empty
  // field is refilled even at the same size.
  if (mebibytes == state_.splitPartMiB && !state_.splitPartText.text.empty()) return;
  state_.splitPartMiB = mebibytes;
  // The text field is left alone while it has the focus, so the user's typing is not overwritten.
  if (host_.window().focusId != Command::SplitPartText) {
    TextField& field = state_.splitPartText;
    field.clear();
    field.insert(std::to_wstring(mebibytes), kTextFieldLimit);
  }
  host_.repaint();
}

float ToolsPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                       HitRegions& regions) {
  return paintToolsPage(canvas, icons, window, state_, page, regions);
}

void ToolsPage::onCommand(Command id, int32_t argument) {
  const WindowHandle owner = host_.owner();
  switch (id) {
    case Command::ShowTools:
      return host_.showPage(Page::Tools);
    case Command::ChooseToolsArchive: {
      std::wstring path = chooseArchiveToOpen(owner);
      // An empty path from the dialog leaves the page as it was.
      if (!path.empty()) load(path);
      return;
    }
    case Command::ToolsVerify:
    case Command::ToolsTestBlocks:
      if (!state_.listed) return;
      host_.queueTask(checkRequest(state_, host_.settings(), id == Command::ToolsVerify));
      return;
    case Command::BrowseToolsArchive:
      if (!state_.archive.empty()) host_.openArchive(state_.archive);
      return;
    case Command::ToolsPassword:
      host_.focus(id, -1, true);
      return host_.repaint();
    case Command::PartSizePreset:
      if (isRowOf(kPartSizePresetsMiB, argument)) setSplitPartSize(kPartSizePresetsMiB[size_t(argument)]);
      return;
    case Command::Scan:
    case Command::Repair:
      if (!offersRecoveryTools(state_)) return;
      host_.queueTask(archiveRequest(id == Command::Scan ? TaskKind::Scan : TaskKind::Repair, state_.archive));
      return;
    case Command::Split: {
      if (state_.archive.empty()) return;
      TaskRequest request = archiveRequest(TaskKind::Split, state_.archive);
      // The size is widened to 64 bits before the MiB-to-bytes multiply: 4096 MiB is 4294967296
      // bytes, which is one more than a 32-bit value can hold.
      request.partSize = uint64_t(state_.splitPartMiB) * 1048576;
      host_.queueTask(request);
      return;
    }
    case Command::MergeParts: {
      // Either dialog returning an empty path ends the merge without queuing anything.
      std::wstring firstPart = chooseFirstPart(owner);
      if (firstPart.empty()) return;
      std::wstring merged = chooseArchiveToSave(owner, i18n::translate("dialog.default_merged_name"));
      if (merged.empty()) return;
      TaskRequest request = archiveRequest(TaskKind::Merge, firstPart);
      request.destination = merged;
      host_.queueTask(request);
      return;
    }
    case Command::FindDuplicates:
      if (!state_.listed) return;
      host_.queueTask(archiveRequest(TaskKind::Duplicates, state_.archive, &state_.password));
      return;
    case Command::CompareWithFolder: {
      if (!state_.listed) return;
      std::wstring folder = chooseFolder(owner, i18n::translate("dialog.pick_compare_folder"));
      if (folder.empty()) return;
      // The dialog ran a nested message loop: the page may have changed meanwhile.
      if (!state_.listed) return;
      TaskRequest request = archiveRequest(TaskKind::Compare, state_.archive, &state_.password);
      request.compareFolder = folder;
      request.deepCompare = true;
      // The folder is recorded only when queueTask returns nonzero.
      if (host_.queueTask(request) != 0) state_.compareFolder = folder;
      return;
    }
    default:
      return;
  }
}

TextField* ToolsPage::textField(Command id) {
  if (id == Command::ToolsPassword) return &state_.password;
  if (id == Command::SplitPartText) return &state_.splitPartText;
  return nullptr;
}

// Only typed edits re-read the field. Text that parses to nothing keeps the current size.
void ToolsPage::textEdited(Command field, TextEdit edit) {
  if (field == Command::SplitPartText && edit == TextEdit::Typed)
    state_.splitPartMiB = parseSplitPartText(state_.splitPartText.text, state_.splitPartMiB);
}

// Returns false for any key other than Enter in the password field, so the caller handles it.
// Enter counts as handled even when no archive is loaded.
bool ToolsPage::fieldKey(Command field, unsigned virtualKey) {
  if (field != Command::ToolsPassword || virtualKey != keys::kEnter) return false;
  // Lists the archive again, now with the typed password.
  if (!state_.archive.empty()) load(state_.archive);
  return true;
}

void ToolsPage::press(const HitRegion& region, float x, float y) {
  if (region.command != Command::SplitPartSlider) return;
  state_.draggingSplitSize = true;
  // The press point is applied at once, as a drag would be, so a click on the track sets the size
  // without moving the mouse.
  drag(region, x, y);
}

bool ToolsPage::dragging(Command pressed) const {
  return pressed == Command::SplitPartSlider && state_.draggingSplitSize;
}

void ToolsPage::drag(const HitRegion& region, float x, float /*y*/) {
  if (region.command == Command::SplitPartSlider) setSplitPartSize(splitSizeFromFraction(sliderValueAt(region, x)));
}

bool ToolsPage::release(Command pressed) {
  // The drag flag is cleared on every release. Only a press that began on the slider reports true.
  state_.draggingSplitSize = false;
  return pressed == Command::SplitPartSlider;
}

// The password field starts masked each time the page starts.
void ToolsPage::startWith(const Settings& /*settings*/) { state_.password.masked = true; }

void ToolsPage::taskFinished(const TaskSnapshot& finished) {
  const TaskKind kind = taskKindOf(finished.kind);
  // Only successful duplicate searches and comparisons carry a result to take.
  if (!finished.succeeded || (kind != TaskKind::Duplicates && kind != TaskKind::Compare)) return;
  DuplicateReport duplicates;
  CompareResult compare;
  // takeResult fills both out-parameters; only the one that matches the finished task's kind is
  // kept on the page.
  host_.taskRunner().takeResult(duplicates, compare);
  if (kind == TaskKind::Duplicates) {
    state_.duplicates = std::move(duplicates);
    state_.duplicatesShown = true;
  } else {
    state_.comparison = std::move(compare);
    state_.comparisonShown = true;
  }
}

}  // namespace tolzeb::ui
