// A job from the Explorer menu becomes background work: read, checked against the disk, planned,
// and queued step by step. The job is read and its boxes are shown on the UI thread; the disk is
// looked at by a worker (ShellJobProber), so no item can keep the window from answering.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/explorer/shell_job_intake.h"

#include "ui/app/explorer/shell_item_path.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_runner.h"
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
constexpr int32_t kNotAnArchive = 4;

// The first kMissingShown items, one a line, then "..." for the rest.
std::wstring itemLines(const std::vector<std::wstring>& items) {
  std::wstring text;
  for (size_t i = 0; i < items.size() && i < kMissingShown; ++i) text += items[i] + L"\n";
  if (items.size() > kMissingShown) text += L"...\n";
  return text;
}

std::wstring missingItemsText(const std::vector<std::wstring>& missing) {
  return i18n::formatCount(i18n::CountedKey("dialog.shell_missing"), int64_t(missing.size())) + itemLines(missing) +
         i18n::translate("dialog.shell_missing_tail");
}

std::wstring withoutFinalLineBreak(std::wstring text) {
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  return text;
}

// Everything a job could not do, in one text: the items that are not archives, then those the
// full task queue refused. Empty when there is nothing to tell.
std::wstring unstartedItemsText(const std::vector<std::wstring>& notArchives,
                                const std::vector<std::wstring>& notQueued) {
  std::vector<std::wstring> sections;
  if (notArchives.size() == 1) {
    sections.push_back(i18n::translateWithArgs("dialog.not_an_archive", {{"path", notArchives.front()}}));
  } else if (!notArchives.empty()) {
    sections.push_back(withoutFinalLineBreak(
        i18n::formatCount(i18n::CountedKey("dialog.not_archives"), notArchives.size()) + itemLines(notArchives)));
  }
  if (!notQueued.empty()) {
    sections.push_back(i18n::translateWithArgs("dialog.shell_not_started", {{"items", itemLines(notQueued)}}));
  }
  std::wstring text;
  for (const std::wstring& section : sections) text += (text.empty() ? L"" : L"\n\n") + section;
  return text;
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
    if (isFinished(entry.state) || taskKindOf(entry.kind) != TaskKind::Create) continue;
    if (!entry.snapshot.outputPath.empty()) targets.push_back(entry.snapshot.outputPath);
  }
  return targets;
}

}  // namespace

bool ShellJobIntake::runFile(const std::wstring& path) {
  shell::ShellJob job;
  std::wstring reason;
  switch (shell::readShellJobFile(path, programDataFilePath(shell::kShellJobFolderName), job, reason)) {
    case shell::JobFileRead::Read:
      break;
    case shell::JobFileRead::Gone:
      // Another instance handed the same job took the file first and runs it: nothing to tell.
      return false;
    case shell::JobFileRead::Refused:
      tell(i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", reason}}),
                   MessageIcon::Error);
      return false;
  }

  // Only full paths of files and folders come from a click; a device or a relative name is not
  // looked at at all (reading a serial port would block the worker for good, and a relative name
  // would act on whatever folder this program runs in).
  const PathForm form = nativePathForm();
  for (const std::wstring& item : job.paths) {
    if (isFullItemPath(item, form)) continue;
    reason = L"the job file names an item that is not a full path of a file or folder: " + item;
    tell(i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", reason}}), MessageIcon::Error);
    return false;
  }

  // The disk is looked at on a worker; the job goes on in probed.
  if (!prober_.start(std::move(job), reservedCreateTargets(host_.taskRunner()), host_.owner())) {
    tell(i18n::translate("dialog.shell_task_failed"), MessageIcon::Error);
    return false;
  }
  running_ = true;
  return true;
}

bool ShellJobIntake::probed() {
  std::optional<ShellJobFindings> findings = prober_.take();
  if (!findings) return false;
  const bool started = finish(*findings);
  running_ = false;
  runWaiting();
  return started;
}

bool ShellJobIntake::finish(const ShellJobFindings& findings) {
  if (!findings.missing.empty()) {
    tell(missingItemsText(findings.missing), MessageIcon::Warning);
    return false;
  }
  const ShellPlan& plan = findings.plan;
  if (!plan.error.empty() || plan.steps.empty()) {
    tell(plan.error, MessageIcon::Warning);
    return false;
  }

  uint64_t queued = 0;
  bool opened = false;
  // What could not be started is told once for the whole job, however many items it holds.
  std::vector<std::wstring> notArchives;
  std::vector<std::wstring> notQueued;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const StepArchive archive = i < findings.archives.size() ? findings.archives[i] : StepArchive{};
    const int32_t result = queueItem(plan.steps[i], archive);
    if (result == kQueued) ++queued;
    if (result == kOpened) opened = true;
    if (result == kNotAnArchive) notArchives.push_back(plan.steps[i].target);
    if (result == kQueueFull) appendStepItems(plan.steps[i], notQueued);
  }

  if (queued > 0 && !opened) {
    host_.showPage(Page::Tasks);
    host_.showTaskPanel();
  }
  if (queued > 0 || opened) {
    host_.repaint();
    if (WindowHost* window = host_.system()) window->bringToFront();
  }
  const std::wstring unstarted = unstartedItemsText(notArchives, notQueued);
  if (!unstarted.empty()) {
    tell(unstarted, MessageIcon::Warning);
  } else if (queued == 0 && !opened) {
    tell(i18n::translate("dialog.shell_task_failed"), MessageIcon::Error);
  }
  return queued > 0 || opened;
}

bool ShellJobIntake::receive(const std::wstring& path) {
  // Any program on the desktop can send a path; only a job file's name in the job folder is kept.
  if (!shell::isShellJobFilePath(path, programDataFilePath(shell::kShellJobFolderName))) return false;
  WindowHost* window = host_.system();
  if (!window || waiting_.size() >= kMaxWaiting) return false;
  waiting_.push_back(path);
  if (waiting_.size() == 1 && !running_ && !window->postRunWaitingShellJobs()) {
    waiting_.pop_back();
    return false;
  }
  return true;
}

void ShellJobIntake::runWaiting() {
  if (running_) return;
  while (!waiting_.empty()) {
    // Set while a refused job's box runs the message loop too, so no second job starts inside it.
    running_ = true;
    const std::wstring path = waiting_.front();
    waiting_.pop_front();
    if (runFile(path)) return;  // running until its probe reports
    running_ = false;
  }
}

int32_t ShellJobIntake::queueItem(const ShellStep& step, const StepArchive& archive) {
  TaskRequest request;
  switch (shell::ShellOperation(step.operation)) {
    case shell::ShellOperation::Compress:
      request.kind = TaskKind::Create;
      request.sources = step.inputs;
      request.path = step.target;
      request.compression = host_.settings().compressionOptions();
      request.compression.password = Password();
      request.format = ArchiveKind::zeb;
      request.recoveryPercent = 0;
      request.freeNameBase = step.archiveName;
      break;
    case shell::ShellOperation::ExtractHere:
    case shell::ShellOperation::ExtractToFolder:
      request.kind = TaskKind::Extract;
      request.path = step.target;
      request.destination = step.destination;
      request.extraction = host_.settings().extractOptions();
      // The menu never overwrites, whatever the settings say.
      request.extraction.overwrite = OverwritePolicy::skip;
      break;
    case shell::ShellOperation::TestArchive:
      request.kind = TaskKind::Test;
      request.path = step.target;
      request.extraction = host_.settings().extractOptions();
      break;
    default:
      return kNotStarted;
  }
  TaskRunner& tasks = host_.taskRunner();
  const WindowHandle window = host_.owner();
  if (request.kind == TaskKind::Create) return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;

  if (!archive.recognised) return kNotAnArchive;
  // The viewer asks for the password; a task could only fail without it.
  if (archive.kind == ArchiveKind::zeb && archive.encrypted) {
    host_.openArchive(request.path);
    return kOpened;
  }
  return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;
}

}  // namespace tolzeb::ui
