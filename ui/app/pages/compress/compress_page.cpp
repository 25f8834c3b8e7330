// What the compress page's controls do: the sources added and removed, the destination proposed
// and chosen, the format, mode and options, the password fields, the recovery slider, and the
// create task queued.
#include "ui/app/pages/compress/compress_page.h"

#include <algorithm>

#include "engine/core/fs.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/shared/password_secret.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/shared/path_presence.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/app/tasks/task_starters.h"
#include "ui/foundation/file_dialogs.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

// Steps above the minimum: recoveryPercentAt maps the slider track onto 1 to 30 percent.
constexpr int32_t kRecoverySteps = 29;

// Folds only ASCII A to Z, which covers the extensions formatExtension returns; "Backup.ZIP" ends
// with ".zip".
bool endsWithIgnoringCase(const std::wstring& text, const std::wstring& ending) {
  if (ending.size() > text.size()) return false;
  auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
  return std::equal(ending.begin(), ending.end(), text.end() - ptrdiff_t(ending.size()),
                    [&](wchar_t a, wchar_t b) { return lower(a) == lower(b); });
}

}  // namespace

// Every kind without its own case, zeb included, gets ".zeb". tarGz has a two-part extension,
// which changeFormat removes whole.
std::wstring formatExtension(ArchiveKind format) {
  switch (format) {
    case ArchiveKind::zip: return L".zip";
    case ArchiveKind::tar: return L".tar";
    case ArchiveKind::tarGz: return L".tar.gz";
    case ArchiveKind::sevenZip: return L".7z";
    default: return L".zeb";
  }
}

// The fraction is clamped to 0..1, rounded to the nearest of 29 steps, and 1 is added. So 0 gives
// 1, 0.5 gives int(14.5 + 0.5) + 1 = 16, and 1 gives 30. A NaN fails the test and gives 1.
int32_t recoveryPercentAt(double fraction) {
  const double limited = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
  return int32_t(limited * kRecoverySteps + 0.5) + 1;
}

bool compressFormReady(const CompressState& compress) {
  if (compress.sources.empty() || compress.destination.empty()) return false;
  // A non-zeb format needs no password even when the encrypt flag is still set. For zeb, both
  // fields must be non-empty and equal.
  if (!compress.encrypt || !isZebKind(compress.format)) return true;
  return !compress.password.text.empty() && compress.password.text == compress.passwordRepeat.text;
}

// Starts from the settings' compression options and overrides mode, verification and dictionary
// from the page. The recovery percent survives only for a zeb kind with the toggle on.
TaskRequest compressRequest(const CompressState& compress, const Settings& settings) {
  const bool zeb = isZebKind(compress.format);
  TaskRequest request;
  request.kind = TaskKind::Create;
  request.sources = compress.sources;
  request.path = compress.destination;
  request.format = compress.format;
  request.recoveryPercent = zeb && compress.recovery ? uint32_t(compress.recoveryPercent) : 0;
  request.compression = settings.compressionOptions();
  request.compression.mode = CompressionMode(compress.mode);
  request.compression.verifyAfterWrite = compress.verify;
  request.compression.useDictionary = compress.dictionary;
  // The toggle may still be on from an earlier ".zeb" choice; other formats are never encrypted.
  if (zeb && compress.encrypt) request.compression.password = makePasswordSecret(compress.password);
  return request;
}

// Empty paths and paths already present are skipped. A destination is proposed from the first
// source only while none is set: C:\Docs\report with zeb gives C:\Docs\report.zeb or its first
// free numbered form. The stem "report" is kept, so format changes rebuild the name.
void CompressPage::addSources(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring>& sources = state_.sources;
  for (const std::wstring& path : paths)
    if (!path.empty() && std::find(sources.begin(), sources.end(), path) == sources.end()) sources.push_back(path);
  if (state_.destination.empty() && !sources.empty()) {
    std::wstring folder, name;
    splitPath(sources.front(), folder, name);
    // Nothing is proposed when splitting the first source leaves no folder or no name.
    if (!folder.empty() && !name.empty())
      setDestination(freeDestination(joinPath(folder, name + formatExtension(state_.format))), name);
  }
  host_.repaint();
}

float CompressPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                          HitRegions& regions) {
  return paintCompressPage(canvas, icons, window, state_, page, regions);
}

void CompressPage::onCommand(Command id, int32_t argument) {
  const WindowHandle owner = host_.owner();
  switch (id) {
    case Command::ShowCompress:
    case Command::NewArchive:
    case Command::CompressCard:
    case Command::ModeCard:
      return host_.showPage(Page::Compress);
    // Turns encryption on whatever the format, then shows the page with focus in the first
    // password field.
    case Command::EncryptedArchiveCard:
      state_.encrypt = true;
      host_.showPage(Page::Compress);
      host_.focus(Command::CompressPassword, -1, true);
      return host_.repaint();
    case Command::AddFiles: {
      std::vector<std::wstring> chosen = chooseFilesToAdd(owner);
      if (!chosen.empty()) addSources(chosen);
      return;
    }
    case Command::AddFolder: {
      std::wstring folder = chooseFolder(owner, i18n::translate("dialog.pick_folder_to_add"));
      if (!folder.empty()) addSources({folder});
      return;
    }
    case Command::ClearSources:
      state_.sources.clear();
      return host_.repaint();
    case Command::RemoveSource:
      // The argument is used as an index only after isRowOf accepts it.
      if (!isRowOf(state_.sources, argument)) return;
      state_.sources.erase(state_.sources.begin() + argument);
      return host_.repaint();
    case Command::ChooseCompressDestination:
      return chooseDestination();
    case Command::FormatZeb:
      return changeFormat(ArchiveKind::zeb);
    case Command::FormatZip:
      return changeFormat(ArchiveKind::zip);
    case Command::Format7z:
      return changeFormat(ArchiveKind::sevenZip);
    case Command::ModeLightning:
    case Command::ModeBalanced:
    case Command::ModeCompact:
      state_.mode = uint8_t(commandOffset(Command::ModeLightning, id));
      return host_.repaint();
    case Command::CompressVerify:
      state_.verify = !state_.verify;
      return host_.repaint();
    case Command::SharedDictionary:
      state_.dictionary = !state_.dictionary;
      return host_.repaint();
    case Command::Encrypt:
      // Encryption toggles only for a zeb kind. Turning it off wipes both password fields so no
      // typed text stays behind.
      if (!isZebKind(state_.format)) return;
      state_.encrypt = !state_.encrypt;
      if (!state_.encrypt) {
        state_.password.clear();
        state_.passwordRepeat.clear();
      }
      return host_.repaint();
    case Command::CompressPassword:
    case Command::CompressPasswordRepeat:
      host_.focus(id, -1, true);
      return host_.repaint();
    case Command::RecoveryRecord:
      // Recovery changes only for a zeb kind, but the page repaints either way.
      if (isZebKind(state_.format)) state_.recovery = !state_.recovery;
      return host_.repaint();
    case Command::StartCompress:
      return start();
    default:
      return;
  }
}

TextField* CompressPage::textField(Command id) {
  if (id == Command::CompressPassword) return &state_.password;
  if (id == Command::CompressPasswordRepeat) return &state_.passwordRepeat;
  return nullptr;
}

// A press on the slider starts the drag and sets the value at once, so a click without motion
// still moves it.
void CompressPage::press(const HitRegion& region, float x, float y) {
  if (region.command != Command::RecoverySlider) return;
  state_.draggingRecovery = true;
  drag(region, x, y);
}

bool CompressPage::dragging(Command pressed) const {
  return pressed == Command::RecoverySlider && state_.draggingRecovery;
}

void CompressPage::drag(const HitRegion& region, float x, float /*y*/) {
  if (region.command != Command::RecoverySlider) return;
  const int32_t percent = recoveryPercentAt(sliderValueAt(region, x));
  // Repaints only when the rounded percent changes, so motion within one step does nothing.
  if (percent == state_.recoveryPercent) return;
  state_.recoveryPercent = percent;
  host_.repaint();
}

// The dragging flag is cleared on any release. The result says whether the press belonged to the
// slider.
bool CompressPage::release(Command pressed) {
  state_.draggingRecovery = false;
  return pressed == Command::RecoverySlider;
}

void CompressPage::startWith(const Settings& settings) {
  state_.mode = settings.mode;
  state_.verify = settings.verify;
  state_.password.masked = true;
  state_.passwordRepeat.masked = true;
}

void CompressPage::settingsChanged(const Settings& settings) {
  // Once sources are added, the page's mode and verify choices are kept against later settings
  // changes.
  if (!state_.sources.empty()) return;
  state_.mode = settings.mode;
  state_.verify = settings.verify;
}

// Leaving zeb clears recovery, and encryption with both passwords. A page-proposed destination is
// rebuilt from its stem. A chosen one has its extension swapped only if it ends with the old one:
// D:\x.tar.gz switched to zip becomes D:\x.zip or its first free form. Any other destination is
// left as it is.
void CompressPage::changeFormat(ArchiveKind format) {
  if (format == state_.format) return;
  std::wstring oldExtension = formatExtension(state_.format);
  state_.format = format;
  if (!isZebKind(format)) {
    state_.recovery = false;
    if (state_.encrypt) {
      state_.encrypt = false;
      state_.password.clear();
      state_.passwordRepeat.clear();
    }
  }
  // This refers to the live field. Each branch finishes reading it before setDestination replaces
  // it.
  const std::wstring& destination = state_.destination;
  if (!state_.proposedStem.empty()) {
    std::wstring folder, name;
    splitPath(destination, folder, name);
    const std::wstring proposed = joinPath(folder, state_.proposedStem + formatExtension(format));
    const std::wstring free = freeDestination(proposed);
    // Unlike the branch below, the stem is passed on, so the destination still counts as proposed
    // for the next change.
    setDestination(free.empty() ? proposed : free, state_.proposedStem);
  } else if (endsWithIgnoringCase(destination, oldExtension)) {
    const std::wstring renamed =
        destination.substr(0, destination.size() - oldExtension.size()) + formatExtension(format);
    const std::wstring free = freeDestination(renamed);
    // Were every numbered name taken, starting asks what to do with the one that stands.
    setDestination(free.empty() ? renamed : free);
  }
  host_.repaint();
}

// The chosen path is stored without a stem, so later format changes only swap its extension.
void CompressPage::chooseDestination() {
  std::wstring proposed = i18n::translate("dialog.default_archive_name");
  if (!state_.sources.empty()) {
    std::wstring folder, name;
    splitPath(state_.sources.front(), folder, name);
    // The extension of the chosen format, so that a zip is not proposed as ".zeb".
    if (!name.empty()) proposed = name + formatExtension(state_.format);
  }
  std::wstring chosen = chooseArchiveToSave(host_.owner(), proposed);
  if (!chosen.empty()) {
    // The dialog asks before it returns a file that exists.
    const bool confirmed = pathPresence(chosen) == PathPresence::File;
    setDestination(std::move(chosen));
    // Set after setDestination, which clears the flag. A file already there counts as confirmed
    // because the dialog has asked.
    state_.replaceConfirmed = confirmed;
  }
  host_.repaint();
}

void CompressPage::setDestination(std::wstring path, std::wstring stem) {
  state_.destination = std::move(path);
  state_.proposedStem = std::move(stem);
  state_.replaceConfirmed = false;
}

// A candidate is taken when anything stands at it or a queued task is to write it. At most
// kMaxShellNameTries names are tried, and an empty result is treated by callers as all of them
// taken.
std::wstring CompressPage::freeDestination(const std::wstring& path) const {
  std::wstring folder, name;
  splitPath(path, folder, name);
  if (name.empty()) return {};
  TaskRunner& tasks = host_.taskRunner();
  const auto taken = [&](const std::wstring& candidate) {
    return pathPresence(candidate) != PathPresence::Missing || tasks.writerOf(candidate).has_value();
  };
  return firstFreePath(folder, name, taken, kMaxShellNameTries);
}

// Returns false when the user cancels or no free name is left. A confirmed file passes unchanged.
// Otherwise the user picks Replace (files only) or Keep both, and Keep both moves the page and the
// request to the free name.
bool CompressPage::settleDestination(TaskRequest& request) {
  const PathPresence standing = pathPresence(request.path);
  const bool file = standing == PathPresence::File;
  if (standing != PathPresence::Folder && !file) {
    // Free now: should anything appear there before the task runs, the archive takes a free name.
    request.freeNameBase = lastComponent(request.path);
    return true;
  }
  if (file && state_.replaceConfirmed) return true;

  const std::wstring free = freeDestination(request.path);
  if (free.empty()) {
    host_.showMessage(i18n::translate("queue.too_many_of_that_name"), MessageIcon::Warning);
    return false;
  }
  std::wstring folder, name;
  splitPath(request.path, folder, name);
  const std::wstring question = i18n::translateWithArgs(
      file ? "compress.replace_question" : "compress.folder_in_the_way",
      {i18n::Arg("name", name), i18n::Arg("folder", folder), i18n::Arg("free", lastComponent(free))});
  // A folder cannot be replaced by an archive: only another name is offered.
  std::vector<std::wstring> answers;
  if (file) answers.push_back(i18n::translate("dialog.replace"));
  // The index of the "keep both" answer: 1 when Replace comes first for a file, 0 for a folder.
  const int keepBoth = int(answers.size());
  answers.push_back(i18n::translate("dialog.keep_both"));
  const int answer = host_.ask(question, answers, i18n::translate("action.cancel"));
  if (answer < 0) return false;
  // Any other non-negative answer is Replace, which leaves the request pointed at the existing
  // file.
  if (answer != keepBoth) return true;
  setDestination(free, state_.proposedStem);
  request.path = free;
  request.freeNameBase = lastComponent(free);
  host_.repaint();
  return true;
}

void CompressPage::start() {
  if (!compressFormReady(state_)) return;
  TaskRequest request = compressRequest(state_, host_.settings());
  // A name another task is about to write is refused by the queue, which names that task; there
  // is nothing to ask about it before.
  if (!host_.taskRunner().writerOf(request.path) && !settleDestination(request)) return;
  // When queueTask returns nonzero, the replace confirmation is cleared, so starting again over an
  // existing file asks again.
  if (host_.queueTask(request) != 0) state_.replaceConfirmed = false;
}

}  // namespace tolzeb::ui
