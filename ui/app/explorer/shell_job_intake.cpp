// A job from the Explorer menu becomes background work: read and checked against the disk by a
// worker (ShellJobProber), so that no job file and no item can keep the window from answering,
// then planned and queued step by step on the UI thread, its boxes shown from the message loop.
#include "ui/app/explorer/shell_job_intake.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fs.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Items listed in a box at most; the rest is "...".
constexpr size_t kItemsShown = 8;

// What became of one planned step.
enum StepResult : int32_t {
  kQueued = 0,
  kOpened = 1,  // a password-protected archive, opened in the viewer instead
  kNotStarted = 2,
  kQueueFull = 3,
  kNotAnArchive = 4,
  kNeedsPassword = 5,  // a password-protected archive after the one the viewer took
};

std::wstring jobFolder() { return programDataFilePath(shell::kShellJobFolderName); }

// The first kItemsShown items, one a line, then "..." for the rest.
std::wstring itemLines(const std::vector<std::wstring>& items) {
  std::wstring text;
  for (size_t i = 0; i < items.size() && i < kItemsShown; ++i) text += items[i] + L"\n";
  if (items.size() > kItemsShown) text += L"...\n";
  return text;
}

std::wstring withoutFinalLineBreak(std::wstring text) {
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  return text;
}

std::wstring joinSections(const std::vector<std::wstring>& sections) {
  std::wstring text;
  for (const std::wstring& section : sections) text += (text.empty() ? L"" : L"\n\n") + section;
  return text;
}

// Nothing of a job starts when an item is missing, and the box says so.
std::wstring missingItemsText(const std::vector<std::wstring>& missing) {
  return i18n::formatCount(i18n::CountedKey("dialog.shell_missing"), int64_t(missing.size())) + itemLines(missing) +
         i18n::translate("dialog.shell_missing_tail") + L"\n\n" + i18n::translate("dialog.shell_nothing_started");
}

// Everything a job could not do, in one text: the items that are not archives, the protected
// archives the viewer could not take as well, then those the full task queue refused. Empty when
// there is nothing to tell.
struct Unstarted {
  std::vector<std::wstring> notArchives;
  std::vector<std::wstring> needPassword;
  std::vector<std::wstring> notQueued;
};

std::wstring unstartedItemsText(const Unstarted& unstarted) {
  std::vector<std::wstring> sections;
  const std::vector<std::wstring>& notArchives = unstarted.notArchives;
  if (notArchives.size() == 1) {
    sections.push_back(i18n::translateWithArgs("dialog.not_an_archive", {{"path", notArchives.front()}}));
  } else if (!notArchives.empty()) {
    sections.push_back(withoutFinalLineBreak(
        i18n::formatCount(i18n::CountedKey("dialog.not_archives"), notArchives.size()) + itemLines(notArchives)));
  }
  if (!unstarted.needPassword.empty()) {
    sections.push_back(withoutFinalLineBreak(
        i18n::formatCount(i18n::CountedKey("dialog.shell_password_others"), unstarted.needPassword.size()) +
        itemLines(unstarted.needPassword)));
  }
  if (!unstarted.notQueued.empty()) {
    sections.push_back(
        i18n::translateWithArgs("dialog.shell_not_started", {{"items", itemLines(unstarted.notQueued)}}));
  }
  return joinSections(sections);
}

// Whether the rest of a job ran, for the end of its box.
std::wstring restOfJobText(uint64_t queued, bool opened) {
  if (queued > 0) return i18n::translate("dialog.shell_rest_started");
  if (opened) return i18n::translate("dialog.shell_rest_opened");
  return i18n::translate("dialog.shell_nothing_started");
}

// The items of the selection a step stands for: the archive it reads, or everything it packs.
void appendStepItems(const ShellStep& step, std::vector<std::wstring>& items) {
  if (step.inputs.empty()) {
    items.push_back(step.target);
  } else {
    items.insert(items.end(), step.inputs.begin(), step.inputs.end());
  }
}

}  // namespace

JobReceipt ShellJobIntake::receive(const std::wstring& path) {
  const JobReceipt receipt = keep(path);
  // Every hand-off carries the jobs on: while they keep arriving, the message loop may get to
  // nothing else.
  carryOn();
  if (receipt == JobReceipt::Taken || receipt == JobReceipt::QueueFull || !untold_.empty()) requestRun();
  return receipt;
}

JobReceipt ShellJobIntake::keep(const std::wstring& path) {
  // Any program on the desktop can send a path; only a job file's name in the job folder is kept,
  // and only when there is such a file, so a flood of made-up names takes no place.
  if (stopped_ || !shell::isShellJobFilePath(path, jobFolder())) return JobReceipt::NotAJobFile;
  if (pathPresence(path) == PathPresence::Missing) return JobReceipt::NoSuchFile;
  if (waiting_.size() >= kMaxWaiting) {
    ++refusedJobs_;
    return JobReceipt::QueueFull;
  }
  waiting_.push_back(path);
  return JobReceipt::Taken;
}

void ShellJobIntake::receiveAtStart(const std::wstring& path) {
  if (receive(path) != JobReceipt::NotAJobFile) return;
  untold_.push_back(
      {i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", L"the job file could not be opened"}}),
       MessageIcon::Error});
  requestRun();
}

void ShellJobIntake::resume() {
  runRequested_ = false;
  carryOn();
  if (telling_ || stopped_) return;
  telling_ = true;
  // A box runs the message loop: jobs handed over meanwhile go on, and what they leave to tell
  // comes after, in order.
  while (!stopped_) {
    std::optional<Notice> notice = nextNotice();
    if (!notice) break;
    host_.showMessage(notice->text, notice->icon);
    carryOn();
  }
  telling_ = false;
}

void ShellJobIntake::stop() {
  stopped_ = true;
  prober_.stop();
}

void ShellJobIntake::carryOn() {
  while (!stopped_) {
    if (probeOut_) {
      std::optional<ShellJobFindings> findings = prober_.take();
      if (!findings) return;  // still being looked at
      probeOut_ = false;
      finish(*findings);
    }
    if (waiting_.empty() || untold_.size() >= kMaxUntold) return;
    std::wstring path = std::move(waiting_.front());
    waiting_.pop_front();
    if (!prober_.start(std::move(path), jobFolder(), host_.taskRunner().openOutputs(), host_.owner())) {
      untold_.push_back({i18n::translate("dialog.shell_task_failed"), MessageIcon::Error});
      continue;
    }
    probeOut_ = true;
  }
}

std::optional<ShellJobIntake::Notice> ShellJobIntake::nextNotice() {
  if (!untold_.empty()) {
    Notice notice = std::move(untold_.front());
    untold_.pop_front();
    return notice;
  }
  // Told together, once the jobs handed over with them have had their turn.
  if (probeOut_ || !waiting_.empty() || (busyJobs_ == 0 && refusedJobs_ == 0)) return std::nullopt;
  std::vector<std::wstring> sections;
  if (busyJobs_ > 0) sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_jobs_busy"), busyJobs_));
  if (refusedJobs_ > 0) {
    sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_jobs_refused"), refusedJobs_));
  }
  busyJobs_ = 0;
  refusedJobs_ = 0;
  return Notice{joinSections(sections), MessageIcon::Warning};
}

void ShellJobIntake::requestRun() {
  if (runRequested_) return;
  WindowHost* window = host_.system();
  // Without the post the job's own report (ShellJobProbed) still brings the next run.
  runRequested_ = window && window->postRunWaitingShellJobs();
}

void ShellJobIntake::finish(const ShellJobFindings& findings) {
  switch (findings.read) {
    case shell::JobFileRead::Read:
      break;
    case shell::JobFileRead::Gone:
      // Another instance handed the same job took the file first and runs it: nothing to tell.
      return;
    case shell::JobFileRead::Busy:
      ++busyJobs_;
      return;
    case shell::JobFileRead::Refused:
      untold_.push_back({i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", findings.refusal}}),
                         MessageIcon::Error});
      return;
  }
  if (!findings.missing.empty()) {
    untold_.push_back({missingItemsText(findings.missing), MessageIcon::Warning});
    return;
  }
  const ShellPlan& plan = findings.plan;
  if (!plan.error.empty() || plan.steps.empty()) {
    untold_.push_back({plan.error, MessageIcon::Warning});
    return;
  }

  uint64_t queued = 0;
  bool opened = false;
  // What could not be started is told once for the whole job, however many items it holds.
  Unstarted unstarted;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const ShellStep& step = plan.steps[i];
    const StepArchive archive = i < findings.archives.size() ? findings.archives[i] : StepArchive{};
    switch (queueItem(step, archive, !opened)) {
      case kQueued:
        ++queued;
        break;
      case kOpened:
        opened = true;
        break;
      case kNotAnArchive:
        unstarted.notArchives.push_back(step.target);
        break;
      case kNeedsPassword:
        unstarted.needPassword.push_back(step.target);
        break;
      case kQueueFull:
        appendStepItems(step, unstarted.notQueued);
        break;
      default:
        break;
    }
  }

  if (queued > 0 && !opened) {
    host_.showPage(Page::Tasks);
    host_.showTaskPanel();
  }
  if (queued > 0 || opened) {
    host_.repaint();
    if (WindowHost* window = host_.system()) window->bringToFront();
  }
  const std::wstring unstartedText = unstartedItemsText(unstarted);
  if (!unstartedText.empty()) {
    untold_.push_back({unstartedText + L"\n\n" + restOfJobText(queued, opened), MessageIcon::Warning});
  } else if (queued == 0 && !opened) {
    untold_.push_back({i18n::translate("dialog.shell_task_failed"), MessageIcon::Error});
  }
}

int32_t ShellJobIntake::queueItem(const ShellStep& step, const StepArchive& archive, bool viewerFree) {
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
  if (request.kind == TaskKind::Create) {
    // A task queued since the job was planned may have taken the name: the archive takes the next
    // free one, as it would had that task come first.
    if (tasks.writerOf(request.path)) {
      const std::wstring folder = parentFolder(request.path);
      const PathPredicate taken = [&](const std::wstring& candidate) {
        return pathExists(candidate) || tasks.writerOf(candidate).has_value();
      };
      const std::wstring free = firstFreeName(step.archiveName, taken, folder, kMaxShellNameTries);
      if (free.empty()) return kNotStarted;
      request.path = pathInFolder(folder, free);
    }
    return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;
  }

  if (!archive.recognised) return kNotAnArchive;
  // The viewer asks for the password; a task could only fail without it. The viewer holds one
  // archive, so a second one would silently take the first one's place: it is named instead.
  if (archive.kind == ArchiveKind::zeb && archive.encrypted) {
    if (!viewerFree) return kNeedsPassword;
    host_.openArchive(request.path);
    return kOpened;
  }
  return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;
}

}  // namespace tolzeb::ui
