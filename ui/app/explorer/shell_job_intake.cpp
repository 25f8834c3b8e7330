// A job from the Explorer menu becomes background work: read and checked against the disk by a
// worker (ShellJobProber), so that no job file and no item can keep the window from answering,
// then planned and queued step by step on the UI thread, its boxes shown from the message loop.
#include "ui/app/explorer/shell_job_intake.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fs.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// What became of one planned step.
enum StepResult : int32_t {
  kQueued = 0,
  kOpened = 1,  // a password-protected archive, opened in the viewer instead
  kNotStarted = 2,
  kQueueFull = 3,
  kNotAnArchive = 4,
  kNeedsPassword = 5,      // a password-protected archive after the one the viewer took
  kUnreadCompression = 6,  // packed with a compression this build does not read
};

std::wstring jobFolder() { return programDataFilePath(shell::kShellJobFolderName); }

// A reader's reason (an English clause without a final stop) as a sentence of its own: a capital
// first, and the stop, or a colon before the item it names.
std::wstring reasonSentence(const std::wstring& reason, const std::wstring& item = {}) {
  std::wstring sentence = reason;
  if (!sentence.empty() && sentence[0] >= L'a' && sentence[0] <= L'z') sentence[0] = wchar_t(sentence[0] - L'a' + L'A');
  return item.empty() ? sentence + L"." : sentence + L":\n" + quotedItem(item);
}

// A task queued since the job was planned may have claimed the new archive's or folder's name: it
// takes the next free one, as it would had that task come first. False when none is left.
bool claimFreeName(TaskRequest& request, const TaskRunner& tasks) {
  const std::wstring claimed = claimedOutputOf(request);
  if (claimed.empty() || !tasks.writerOf(claimed)) return true;
  const std::wstring folder = parentFolder(claimed);
  const PathPredicate taken = [&](const std::wstring& candidate) {
    return pathExists(candidate) || tasks.writerOf(candidate).has_value();
  };
  const std::wstring free = firstFreeName(request.freeNameBase, taken, folder, kMaxShellNameTries);
  if (free.empty()) return false;
  (request.kind == TaskKind::Create ? request.path : request.destination) = pathInFolder(folder, free);
  return true;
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
  const auto now = std::chrono::steady_clock::now();
  if (quietBefore(now) >= kBurstQuiet) burstHandOffs_ = 0;
  ++burstHandOffs_;
  lastHandOff_ = now;
  busySinceHandOff_ = {};
  const JobReceipt receipt = keep(path);
  // Every hand-off carries the jobs on: while they keep arriving, the message loop may get to
  // nothing else.
  carryOn();
  if (receipt == JobReceipt::Taken || receipt == JobReceipt::QueueFull || receipt == JobReceipt::Unreadable ||
      notice_.holdsAnything())
    requestRun();
  return receipt;
}

JobReceipt ShellJobIntake::keep(const std::wstring& path) {
  const uint64_t order = ++handOffs_;
  // Any program on the desktop can send a path; only a job file's name in the job folder is kept,
  // and only when there is such a file, so a flood of made-up names takes no place. Nor does a
  // small file whose contents cannot be a job: junk never pushes out a real click.
  // The folder is asked of the system once a hand-off: a flood of them keeps the window's thread busy.
  const std::wstring folder = jobFolder();
  if (stopped_ || !shell::isShellJobFilePath(path, folder)) return JobReceipt::NotAJobFile;
  std::wstring reason;
  std::wstring item;
  const shell::JobFileLook look = shell::lookAtShellJobFile(path, folder, reason, item);
  switch (look) {
    case shell::JobFileLook::Gone:
      return JobReceipt::NoSuchFile;
    case shell::JobFileLook::Refused:
      notice_.unreadable(reasonSentence(reason, item), order);
      return JobReceipt::Unreadable;
    case shell::JobFileLook::MayBeAJob:
    case shell::JobFileLook::LargeJob:
      break;
  }
  const bool large = look == shell::JobFileLook::LargeJob;
  switch (prober_.add(path, folder, host_.taskRunner().openOutputs(), host_.owner(), large, order)) {
    case ShellJobProber::Added::Taken:
    case ShellJobProber::Added::AlreadyWaiting:
      return JobReceipt::Taken;
    case ShellJobProber::Added::Full:
      notice_.refused();
      return JobReceipt::QueueFull;
    case ShellJobProber::Added::Stopped:
      break;
  }
  // No worker could be started: nothing of the job can run.
  notice_.outcome({}, order);
  return JobReceipt::Unreadable;
}

void ShellJobIntake::receiveAtStart(const std::wstring& path) {
  if (receive(path) != JobReceipt::NotAJobFile || stopped_) return;
  notice_.unreadable(reasonSentence(L"the job file could not be opened"), handOffs_);
  requestRun();
}

void ShellJobIntake::resume() {
  runRequested_ = false;
  carryOn();
  if (telling_ || stopped_) return;
  telling_ = true;
  // A box runs the message loop: jobs handed over meanwhile go on, and what they leave to tell
  // comes in the next box, once their burst is over too.
  while (!stopped_ && readyToTell()) {
    const std::wstring text = notice_.text();
    const MessageIcon icon = notice_.icon();
    notice_.clear();
    host_.showMessage(text, icon);
    carryOn();
  }
  telling_ = false;
}

void ShellJobIntake::windowBusy(std::chrono::steady_clock::time_point from,
                                std::chrono::steady_clock::time_point until) {
  const auto start = std::max(from, lastHandOff_);
  if (until > start) busySinceHandOff_ += until - start;
}

bool ShellJobIntake::holdsBurstNotice() const { return !stopped_ && notice_.holdsAnything(); }

void ShellJobIntake::tick() {
  if (holdsBurstNotice() && !telling_) resume();
}

void ShellJobIntake::stop() {
  stopped_ = true;
  prober_.stop();
}

void ShellJobIntake::carryOn() {
  if (stopped_) return;
  for (const ShellJobFindings& findings : prober_.take()) {
    if (stopped_) return;
    finish(findings);
  }
}

bool ShellJobIntake::readyToTell() const {
  // Told together, once the jobs handed over with them have had their turn and no hand-off has
  // come for a while (the window's timer comes back for it).
  return notice_.holdsAnything() && !prober_.busy() && std::chrono::steady_clock::now() - lastHandOff_ >= kBurstQuiet;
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
      notice_.busy(findings.jobPath);
      return;
    case shell::JobFileRead::Refused:
      notice_.unreadable(reasonSentence(findings.refusal, findings.refusedItem), findings.order);
      return;
  }
  if (!findings.missing.empty()) {
    notice_.missing(findings.missing, findings.order);
    return;
  }
  const ShellPlan& plan = findings.plan;
  if (!plan.error.empty() || plan.steps.empty()) {
    notice_.planFailed(plan.error, findings.order);
    return;
  }

  // What could not be started is told once for the whole burst, however many items it holds.
  ShellJobNotice::JobOutcome outcome;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const ShellStep& step = plan.steps[i];
    const StepArchive archive = i < findings.archives.size() ? findings.archives[i] : StepArchive{};
    switch (queueItem(step, archive, !outcome.opened)) {
      case kQueued:
        ++outcome.queued;
        break;
      case kOpened:
        outcome.opened = true;
        break;
      case kNotAnArchive:
        outcome.notArchives.push_back(step.target);
        break;
      case kUnreadCompression:
        outcome.unreadCompression.push_back(step.target);
        break;
      case kNeedsPassword:
        outcome.needPassword.push_back(step.target);
        break;
      case kQueueFull:
        appendStepItems(step, outcome.notQueued);
        break;
      default:
        break;
    }
  }

  if (outcome.queued > 0 && !outcome.opened) {
    host_.showPage(Page::Tasks);
    host_.showTaskPanel();
  }
  if (outcome.queued > 0 || outcome.opened) {
    host_.repaint();
    if (WindowHost* window = host_.system()) window->bringToFront();
  }
  notice_.outcome(outcome, findings.order);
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
      // A folder of its own: never one the user made after the plan, nor another task's.
      request.freeNameBase = step.archiveName;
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
    if (!claimFreeName(request, tasks)) return kNotStarted;
    return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;
  }

  if (!archive.recognised) return archive.unreadCompression.empty() ? kNotAnArchive : kUnreadCompression;
  // The viewer asks for the password; a task could only fail without it. The viewer holds one
  // archive, so a second one would silently take the first one's place: it is named instead.
  if (archive.kind == ArchiveKind::zeb && archive.encrypted) {
    if (!viewerFree) return kNeedsPassword;
    host_.openArchive(request.path);
    return kOpened;
  }
  if (!claimFreeName(request, tasks)) return kNotStarted;
  return tasks.enqueue(request, window) != 0 ? kQueued : kQueueFull;
}

}  // namespace tolzeb::ui
