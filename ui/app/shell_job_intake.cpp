// A job from the Explorer menu becomes background work: read, checked against the disk, planned,
// and queued step by step. Runs on the UI thread, also inside the extension's hand-off message,
// so every problem is one modal box and the result is the reply the extension waits for.
#include <string>
#include <vector>

#include "ui/app/app_window.h"
#include "ui/app/path_presence.h"
#include "ui/app/shell_item_path.h"
#include "ui/app/shell_job_file.h"
#include "ui/app/shell_job_plan.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Missing items listed in the box at most; the rest is "...".
constexpr size_t kMissingShown = 8;

constexpr int32_t kQueued = 0;
constexpr int32_t kOpened = 1;
constexpr int32_t kNotStarted = 2;
constexpr int32_t kQueueFull = 3;

// The first kMissingShown items, one a line, then "..." for the rest.
std::wstring itemLines(const std::vector<std::wstring>& items) {
  std::wstring text;
  for (size_t i = 0; i < items.size() && i < kMissingShown; ++i) text += items[i] + L"\n";
  if (items.size() > kMissingShown) text += L"...\n";
  return text;
}

std::wstring missingItemsText(const std::vector<std::wstring>& missing) {
  std::wstring text = i18n::translateWithArgs(missing.size() == 1 ? "dialog.shell_missing_one" : "dialog.shell_missing_many",
                                              {{"count", i18n::formatInteger(int64_t(missing.size()))}});
  return text + itemLines(missing) + i18n::translate("dialog.shell_missing_tail");
}

// The items of the selection a step stands for: the archive it reads, or everything it packs.
void appendStepItems(const ShellStep& step, std::vector<std::wstring>& items) {
  if (step.inputs.empty()) {
    items.push_back(step.target);
  } else {
    items.insert(items.end(), step.inputs.begin(), step.inputs.end());
  }
}

// Archives that waiting or running creates are about to write: taken, though not on disk yet.
std::vector<std::wstring> reservedCreateTargets(const TaskRunner& tasks) {
  std::vector<std::wstring> targets;
  for (const TaskEntry& entry : tasks.entries()) {
    if (isFinished(entry.state) || TaskKind(entry.kind) != TaskKind::Create) continue;
    if (!entry.snapshot.outputPath.empty()) targets.push_back(entry.snapshot.outputPath);
  }
  return targets;
}

}  // namespace

bool AppWindow::runShellJobFile(const std::wstring& path) {
  const auto tell = [this](const std::wstring& text, MessageIcon icon) {
    if (host_) host_->showMessage(text, icon);
  };

  shell::ShellJob job;
  std::wstring reason;
  if (!shell::readShellJobFile(path, programDataFilePath(shell::kShellJobFolderName), job, reason)) {
    tell(i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", reason}}), MessageIcon::Error);
    return false;
  }

  // Only full paths of files and folders come from a click; a device or a relative name is not
  // looked at at all (reading a serial port would block the window, and a relative name would
  // act on whatever folder this program runs in).
  const PathForm form = nativePathForm();
  for (const std::wstring& item : job.paths) {
    if (isFullItemPath(item, form)) continue;
    reason = L"the job file names an item that is not a full path of a file or folder: " + item;
    tell(i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", reason}}), MessageIcon::Error);
    return false;
  }

  // Unreadable counts as missing here: nothing is started on an item that cannot be looked at.
  std::vector<std::wstring> missing;
  for (const std::wstring& item : job.paths) {
    const PathPresence presence = pathPresence(item);
    if (presence != PathPresence::File && presence != PathPresence::Folder) missing.push_back(item);
  }
  if (!missing.empty()) {
    tell(missingItemsText(missing), MessageIcon::Warning);
    return false;
  }

  // A name that cannot be looked at is taken, so a new archive never lands on it.
  const PathPredicate exists = [](const std::wstring& p) { return pathPresence(p) != PathPresence::Missing; };
  const PathPredicate isFolder = [](const std::wstring& p) { return pathPresence(p) == PathPresence::Folder; };
  const ShellPlan plan = planShellJob(job, exists, isFolder, L".zeb", reservedCreateTargets(tasks));
  if (!plan.error.empty() || plan.steps.empty()) {
    tell(plan.error, MessageIcon::Warning);
    return false;
  }

  uint64_t queued = 0;
  bool opened = false;
  // A step the full queue refused is not dropped in silence: its items are named afterwards.
  std::vector<std::wstring> notStarted;
  for (const ShellStep& step : plan.steps) {
    const int32_t result = queueShellItem(step);
    if (result == kQueued) ++queued;
    if (result == kOpened) opened = true;
    if (result == kQueueFull) appendStepItems(step, notStarted);
  }

  if (queued > 0 && !opened) {
    showPage(Page::Tasks);
    pageState.taskPanelShown = true;
    pageState.taskProgress = tasks.progress();
  }
  if (queued > 0 || opened) {
    requestRepaint();
    if (host_) host_->bringToFront();
  }
  if (!notStarted.empty()) {
    tell(i18n::translateWithArgs("dialog.shell_not_started", {{"items", itemLines(notStarted)}}), MessageIcon::Warning);
  } else if (queued == 0 && !opened) {
    tell(i18n::translate("dialog.shell_task_failed"), MessageIcon::Error);
  }
  return queued > 0 || opened;
}

bool AppWindow::receiveShellJob(const std::wstring& path) {
  if (!host_ || waitingShellJobs_.size() >= kMaxWaitingShellJobs) return false;
  waitingShellJobs_.push_back(path);
  if (waitingShellJobs_.size() == 1 && !runningShellJobs_ && !host_->postRunWaitingShellJobs()) {
    waitingShellJobs_.pop_back();
    return false;
  }
  return true;
}

void AppWindow::runWaitingShellJobs() {
  if (runningShellJobs_) return;
  runningShellJobs_ = true;
  while (!waitingShellJobs_.empty()) {
    const std::wstring path = waitingShellJobs_.front();
    waitingShellJobs_.pop_front();
    runShellJobFile(path);
  }
  runningShellJobs_ = false;
}

int32_t AppWindow::queueShellItem(const ShellStep& step) {
  TaskRequest request;
  switch (shell::ShellOperation(step.operation)) {
    case shell::ShellOperation::Compress:
      request.kind = int32_t(TaskKind::Create);
      request.sources = step.inputs;
      request.path = step.target;
      request.compression = pageState.settings.compressionOptions();
      request.compression.password = Password();
      request.format = 1;
      request.recoveryPercent = 0;
      request.freeNameBase = step.archiveName;
      break;
    case shell::ShellOperation::ExtractHere:
    case shell::ShellOperation::ExtractToFolder:
      request.kind = int32_t(TaskKind::Extract);
      request.path = step.target;
      request.destination = step.destination;
      request.extraction = pageState.settings.extractOptions();
      // The menu never overwrites, whatever the settings say.
      request.extraction.overwrite = OverwritePolicy::skip;
      break;
    case shell::ShellOperation::TestArchive:
      request.kind = int32_t(TaskKind::Test);
      request.path = step.target;
      request.extraction = pageState.settings.extractOptions();
      break;
    default:
      return kNotStarted;
  }
  const WindowHandle window = host_ ? host_->handle() : nullptr;
  if (request.kind == int32_t(TaskKind::Create)) return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;

  const Result<ArchiveKind> kind = engine_->detectArchiveKind(request.path);
  if (!kind.hasValue() || kind.value() == ArchiveKind::unknown) {
    if (host_)
      host_->showMessage(i18n::translateWithArgs("dialog.not_an_archive", {{"path", request.path}}),
                         MessageIcon::Warning);
    return kNotStarted;
  }
  if (kind.value() == ArchiveKind::zeb) {
    const Result<bool> encrypted = engine_->probeZebArchive(request.path);
    // The viewer asks for the password; a task could only fail without it.
    if (encrypted.hasValue() && encrypted.value()) {
      openArchive(request.path);
      return kOpened;
    }
  }
  return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;
}

}  // namespace tolzeb::ui
