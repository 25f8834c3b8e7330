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
  for (size_t i = 0; i < items.size() && i < kItemsShown; ++i) text += quotedItem(items[i]) + L"\n";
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

// Nothing of a job starts when an item is missing, and the box says so; the whole text agrees
// with the count of items (`count`, of which `shown` are the first) and of the jobs that named them.
std::wstring missingItemsText(const std::vector<std::wstring>& shown, uint64_t count, uint64_t jobs) {
  return i18n::formatCount(i18n::CountedKey("dialog.shell_missing"), int64_t(count)) + itemLines(shown) +
         i18n::formatCount(i18n::CountedKey("dialog.shell_missing_tail"), int64_t(count)) + L"\n\n" +
         i18n::translate(jobs == 1 ? "dialog.shell_nothing_started" : "dialog.shell_nothing_started_many");
}

// A reader's reason (an English clause without a final stop) as a sentence of its own: a capital
// first, and the stop, or a colon before the item it names.
std::wstring reasonSentence(const std::wstring& reason, const std::wstring& item = {}) {
  std::wstring sentence = reason;
  if (!sentence.empty() && sentence[0] >= L'a' && sentence[0] <= L'z') sentence[0] = wchar_t(sentence[0] - L'a' + L'A');
  return item.empty() ? sentence + L"." : sentence + L":\n" + quotedItem(item);
}

// Reasons kept for the box of unreadable job files: those it gives, and one more to know that
// there were more.
constexpr size_t kReasonsKept = kItemsShown + 1;

// The first kItemsShown reasons as one paragraph of sentences, "..." for the rest; a reason that
// names an item stands on lines of its own.
std::wstring reasonsParagraph(const std::vector<std::wstring>& reasons) {
  std::wstring text;
  bool lastOnItsOwn = false;
  for (size_t i = 0; i < reasons.size() && i < kItemsShown; ++i) {
    const bool onItsOwn = reasons[i].find(L'\n') != std::wstring::npos;
    if (!text.empty()) text += onItsOwn || lastOnItsOwn ? L"\n" : L" ";
    text += reasons[i];
    lastOnItsOwn = onItsOwn;
  }
  if (reasons.size() > kItemsShown) text += lastOnItsOwn ? L"\n..." : L" ...";
  return text;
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
    sections.push_back(i18n::translateWithArgs("dialog.not_an_archive", {{"path", quotedItem(notArchives.front())}}));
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
  lastHandOff_ = std::chrono::steady_clock::now();
  const JobReceipt receipt = keep(path);
  // Every hand-off carries the jobs on: while they keep arriving, the message loop may get to
  // nothing else.
  carryOn();
  if (receipt == JobReceipt::Taken || receipt == JobReceipt::QueueFull || receipt == JobReceipt::Unreadable ||
      !untold_.empty())
    requestRun();
  return receipt;
}

JobReceipt ShellJobIntake::keep(const std::wstring& path) {
  // Any program on the desktop can send a path; only a job file's name in the job folder is kept,
  // and only when there is such a file, so a flood of made-up names takes no place. Nor does a
  // file whose contents cannot be a job: junk never pushes out a real click.
  // The folder is asked of the system once a hand-off: a flood of them keeps the window's thread busy.
  const std::wstring folder = jobFolder();
  if (stopped_ || !shell::isShellJobFilePath(path, folder)) return JobReceipt::NotAJobFile;
  std::wstring reason;
  std::wstring item;
  switch (shell::lookAtShellJobFile(path, folder, reason, item)) {
    case shell::JobFileLook::Gone:
      return JobReceipt::NoSuchFile;
    case shell::JobFileLook::Refused:
      noteUnreadable(reasonSentence(reason, item));
      return JobReceipt::Unreadable;
    case shell::JobFileLook::MayBeAJob:
      break;
  }
  if (waiting_.size() >= kMaxWaiting) {
    ++refusedJobs_;
    return JobReceipt::QueueFull;
  }
  waiting_.push_back(path);
  return JobReceipt::Taken;
}

void ShellJobIntake::receiveAtStart(const std::wstring& path) {
  if (receive(path) != JobReceipt::NotAJobFile || stopped_) return;
  noteUnreadable(reasonSentence(L"the job file could not be opened"));
  requestRun();
}

void ShellJobIntake::noteMissing(const std::vector<std::wstring>& missing) {
  ++missingJobs_;
  missingItems_ += missing.size();
  // One more than the box lists, so that it knows to say "...".
  for (size_t i = 0; i < missing.size() && missingShown_.size() <= kItemsShown; ++i) missingShown_.push_back(missing[i]);
}

void ShellJobIntake::noteUnreadable(std::wstring reason) {
  ++unreadableJobs_;
  if (unreadableWhy_.size() < kReasonsKept &&
      std::find(unreadableWhy_.begin(), unreadableWhy_.end(), reason) == unreadableWhy_.end()) {
    unreadableWhy_.push_back(std::move(reason));
  }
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

bool ShellJobIntake::holdsBurstNotice() const {
  return !stopped_ && (missingJobs_ != 0 || unreadableJobs_ != 0 || busyJobs_ != 0 || refusedJobs_ != 0);
}

void ShellJobIntake::tick() {
  if (holdsBurstNotice() && !telling_) resume();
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
  // Told together, once the jobs handed over with them have had their turn and no hand-off has
  // come for a while (the window's timer comes back for it).
  if (probeOut_ || !waiting_.empty() || !holdsBurstNotice() ||
      std::chrono::steady_clock::now() - lastHandOff_ < kBurstQuiet) {
    return std::nullopt;
  }
  std::vector<std::wstring> sections;
  if (missingJobs_ > 0) sections.push_back(missingItemsText(missingShown_, missingItems_, missingJobs_));
  if (unreadableJobs_ == 1) {
    sections.push_back(i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", unreadableWhy_[0]}}));
  } else if (unreadableJobs_ > 1) {
    // Each distinct reason once.
    sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_requests_unreadable"), unreadableJobs_) +
                       reasonsParagraph(unreadableWhy_));
  }
  if (busyJobs_ > 0) sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_jobs_busy"), busyJobs_));
  if (refusedJobs_ > 0) {
    sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_jobs_refused"), refusedJobs_));
  }
  // Unreadable files are an error; files still being written and a full list only a warning.
  const MessageIcon icon = unreadableJobs_ > 0 ? MessageIcon::Error : MessageIcon::Warning;
  missingJobs_ = 0;
  missingItems_ = 0;
  missingShown_.clear();
  unreadableJobs_ = 0;
  unreadableWhy_.clear();
  busyJobs_ = 0;
  refusedJobs_ = 0;
  return Notice{joinSections(sections), icon};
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
      noteUnreadable(reasonSentence(findings.refusal, findings.refusedItem));
      return;
  }
  if (!findings.missing.empty()) {
    noteMissing(findings.missing);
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

  if (!archive.recognised) return kNotAnArchive;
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
