#include "ui/app/explorer/shell_job_probe.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "ui/app/explorer/shell_item_path.h"
#include "ui/app/shared/path_parts.h"

namespace tolzeb::ui {

ShellJobFindings probeShellJob(const shell::ShellJob& job, const std::vector<std::wstring>& reservedTargets,
                               const EngineCalls& engine, const PresenceCheck& presence, const std::atomic<bool>& stop,
                               FoldersGone& foldersGone) {
  ShellJobFindings findings;
  // A selection lies in one folder, and a folder that is not there holds none of its items: one
  // look at it answers for all of them, so a job of thousands of items in a folder gone is told as
  // fast as one of a single item.
  const auto inFolderGone = [&](const std::wstring& item) {
    const std::wstring folder = parentFolder(item);
    if (folder.empty()) return false;
    const auto known = foldersGone.find(folder);
    if (known != foldersGone.end()) return known->second;
    const bool gone = presence(folder) == PathPresence::Missing;
    foldersGone.emplace(folder, gone);
    return gone;
  };
  // Unreadable counts as missing here: nothing is started on an item that cannot be looked at.
  for (const std::wstring& item : job.paths) {
    if (stop) return findings;
    if (inFolderGone(item)) {
      findings.missing.push_back(item);
      continue;
    }
    const PathPresence found = presence(item);
    if (found != PathPresence::File && found != PathPresence::Folder) findings.missing.push_back(item);
  }
  if (!findings.missing.empty()) return findings;

  // A name that cannot be looked at is taken, so a new archive never lands on it.
  const PathPredicate exists = [&](const std::wstring& p) { return stop || presence(p) != PathPresence::Missing; };
  const PathPredicate isFolder = [&](const std::wstring& p) { return !stop && presence(p) == PathPresence::Folder; };
  findings.plan = planShellJob(job, exists, isFolder, L".zeb", reservedTargets);

  for (const ShellStep& step : findings.plan.steps) {
    StepArchive archive;
    if (shell::ShellOperation(step.operation) != shell::ShellOperation::Compress && !stop) {
      const Result<ArchiveKind> kind = engine.detectArchiveKind(step.target);
      archive.recognised = kind.hasValue() && kind.value() != ArchiveKind::unknown;
      if (archive.recognised) archive.kind = kind.value();
      if (kind.hasValue() && !archive.recognised) archive.unreadCompression = unreadCompressionOf(step.target);
      if (archive.kind == ArchiveKind::zeb && !stop) {
        const Result<bool> encrypted = engine.probeZebArchive(step.target);
        archive.encrypted = encrypted.hasValue() && encrypted.value();
      }
    }
    findings.archives.push_back(archive);
  }
  return findings;
}

ShellJobFindings examineShellJobFile(const std::wstring& path, const std::wstring& jobFolder,
                                     const JobFileReader& reader, const std::vector<std::wstring>& reservedTargets,
                                     const EngineCalls& engine, const PresenceCheck& presence,
                                     const std::atomic<bool>& stop, FoldersGone& foldersGone) {
  shell::ShellJob job;
  std::wstring refusal;
  const shell::JobFileRead read = reader(path, jobFolder, job, refusal);
  ShellJobFindings findings;
  if (read == shell::JobFileRead::Read) {
    if (shell::findRefusedItem(job.paths, nativePathForm(), findings.refusal, findings.refusedItem)) {
      findings.read = shell::JobFileRead::Refused;
      return findings;
    }
    findings = probeShellJob(job, reservedTargets, engine, presence, stop, foldersGone);
  }
  findings.read = read;
  findings.refusal = std::move(refusal);
  return findings;
}

ShellJobProber::ShellJobProber(const EngineCalls* engine, Post post, PresenceCheck presence, JobFileReader reader)
    : engine_(engine ? engine : &linkedEngine()),
      post_(std::move(post)),
      presence_(std::move(presence)),
      reader_(std::move(reader)),
      shared_(std::make_shared<Shared>()) {}

ShellJobProber::~ShellJobProber() { stop(); }

ShellJobProber::Added ShellJobProber::add(std::wstring jobPath, std::wstring jobFolder,
                                          std::vector<std::wstring> reservedTargets, WindowHandle window,
                                          bool large, uint64_t order) {
  if (stopped_) return Added::Stopped;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->window = window;
    // Handed over again while it waits (a sender that tries once more, or a file still being
    // written offered on every try): it keeps its one place.
    if (shared_->pending.count(jobPath) != 0) return Added::AlreadyWaiting;
    if (shared_->waiting.size() >= kMaxWaiting) return Added::Full;
    shared_->pending.insert(jobPath);
    shared_->waiting.push_back(
        Waiting{large, order, std::move(jobPath), std::move(jobFolder), std::move(reservedTargets), {}, {}});
  }
  shared_->wake.notify_one();
  if (!worker_.joinable()) {
    try {
      // The worker owns copies of everything it uses, so it may outlive this object.
      worker_ = std::thread([shared = shared_, engine = *engine_, post = post_, presence = presence_, reader = reader_] {
        work(shared, engine, post, presence, reader);
      });
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      shared_->waiting.clear();
      shared_->pending.clear();
      return Added::Stopped;
    }
  }
  return Added::Taken;
}

void ShellJobProber::work(const std::shared_ptr<Shared>& shared, const EngineCalls& engine, const Post& post,
                          const PresenceCheck& presence, const JobFileReader& reader) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(shared->mutex);
  while (!shared->stop) {
    // Every small job whose turn it is, taken at once: the folders found gone answer for all of
    // them. A large job is taken alone, and only when no small one waits.
    std::vector<Waiting> batch;
    const Clock::time_point now = Clock::now();
    Clock::time_point nextRetry = Clock::time_point::max();
    for (const bool large : {false, true}) {
      for (auto it = shared->waiting.begin(); it != shared->waiting.end() && (!large || batch.empty());) {
        if (it->large != large) {
          ++it;
        } else if (it->nextTry <= now) {
          batch.push_back(std::move(*it));
          it = shared->waiting.erase(it);
        } else {
          nextRetry = std::min(nextRetry, it->nextTry);
          ++it;
        }
      }
      if (!batch.empty()) break;
    }
    if (batch.empty()) {
      if (nextRetry == Clock::time_point::max()) {
        shared->wake.wait(lock);
      } else {
        shared->wake.wait_until(lock, nextRetry);
      }
      continue;
    }
    shared->looking = batch.size();
    lock.unlock();

    FoldersGone foldersGone;
    for (Waiting& job : batch) {
      if (shared->stop) break;
      ShellJobFindings findings =
          examineShellJobFile(job.path, job.folder, reader, job.reserved, engine, presence, shared->stop, foldersGone);
      findings.order = job.order;
      findings.jobPath = job.path;
      const Clock::time_point after = Clock::now();
      bool told = false;
      lock.lock();
      --shared->looking;
      if (findings.read == shell::JobFileRead::Busy &&
          (!job.busySince || after - *job.busySince < shell::kBusyJobFileWait)) {
        // Its writer is about to finish it: tried again shortly, the other jobs going on meanwhile.
        if (!job.busySince) job.busySince = after;
        job.nextTry = after + kBusyRetry;
        shared->waiting.push_back(std::move(job));
      } else {
        shared->pending.erase(job.path);
        told = shared->found.empty();
        shared->found.push_back(std::move(findings));
      }
      const WindowHandle window = shared->window;
      lock.unlock();
      // One post while findings wait untaken: a flood of jobs is no flood of posted messages.
      if (told && !shared->stop && post) post(window, AppMessage::ShellJobProbed, 0, 0);
    }
    lock.lock();
    shared->looking = 0;
  }
  shared->finished = true;
  shared->ended.notify_all();
}

std::vector<ShellJobFindings> ShellJobProber::take() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->stop) return {};
  std::vector<ShellJobFindings> found = std::move(shared_->found);
  shared_->found.clear();
  return found;
}

bool ShellJobProber::busy() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return !shared_->waiting.empty() || shared_->looking != 0 || !shared_->found.empty();
}

void ShellJobProber::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (!worker_.joinable()) return;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
    ended = shared_->ended.wait_for(lock, kStopWait, [&] { return shared_->finished; });
  }
  // A worker still inside the system (a share that does not answer) ends on its own later.
  if (ended) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

}  // namespace tolzeb::ui
