#include "ui/app/explorer/shell_job_probe.h"

#include <system_error>
#include <unordered_map>
#include <utility>

#include "ui/app/explorer/shell_item_path.h"
#include "ui/app/shared/path_parts.h"

namespace tolzeb::ui {

ShellJobFindings probeShellJob(const shell::ShellJob& job, const std::vector<std::wstring>& reservedTargets,
                               const EngineCalls& engine, const PresenceCheck& presence,
                               const std::atomic<bool>& stop) {
  ShellJobFindings findings;
  // A selection lies in one folder, and a folder that is not there holds none of its items: one
  // look at it answers for all of them, so a job of thousands of items in a folder gone is told as
  // fast as one of a single item.
  std::unordered_map<std::wstring, bool> folderGone;
  const auto inFolderGone = [&](const std::wstring& item) {
    const std::wstring folder = parentFolder(item);
    if (folder.empty()) return false;
    const auto known = folderGone.find(folder);
    if (known != folderGone.end()) return known->second;
    const bool gone = presence(folder) == PathPresence::Missing;
    folderGone.emplace(folder, gone);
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
                                     const std::atomic<bool>& stop) {
  shell::ShellJob job;
  std::wstring refusal;
  const shell::JobFileRead read = reader(path, jobFolder, job, refusal);
  ShellJobFindings findings;
  if (read == shell::JobFileRead::Read) {
    const PathForm form = nativePathForm();
    for (const std::wstring& item : job.paths) {
      if (isFullItemPath(item, form)) continue;
      findings.read = shell::JobFileRead::Refused;
      findings.refusal = shell::kNotAFullItemPath;
      findings.refusedItem = item;
      return findings;
    }
    findings = probeShellJob(job, reservedTargets, engine, presence, stop);
  }
  findings.read = read;
  findings.refusal = std::move(refusal);
  return findings;
}

ShellJobProber::ShellJobProber(const EngineCalls* engine, Post post, PresenceCheck presence, JobFileReader reader)
    : engine_(engine ? engine : &linkedEngine()),
      post_(std::move(post)),
      presence_(std::move(presence)),
      reader_(std::move(reader)) {}

ShellJobProber::~ShellJobProber() { stop(); }

bool ShellJobProber::start(std::wstring jobPath, std::wstring jobFolder, std::vector<std::wstring> reservedTargets,
                           WindowHandle window) {
  if (stopped_) return false;
  if (slot_) {
    std::lock_guard<std::mutex> lock(slot_->mutex);
    if (!slot_->done) return false;
  }
  if (worker_.joinable()) worker_.join();  // done: it only has its return left
  auto slot = std::make_shared<Slot>();
  try {
    // The worker owns copies of everything it uses, so it may outlive this object.
    worker_ = std::thread([slot, engine = engine_, post = post_, presence = presence_, reader = reader_,
                           path = std::move(jobPath), folder = std::move(jobFolder),
                           reserved = std::move(reservedTargets), window] {
      ShellJobFindings findings = examineShellJobFile(path, folder, reader, reserved, *engine, presence, slot->stop);
      {
        std::lock_guard<std::mutex> lock(slot->mutex);
        slot->findings = std::move(findings);
        slot->done = true;
      }
      slot->ended.notify_all();
      if (!slot->stop && post) post(window, AppMessage::ShellJobProbed, 0, 0);
    });
  } catch (const std::system_error&) {
    return false;
  }
  slot_ = std::move(slot);
  return true;
}

std::optional<ShellJobFindings> ShellJobProber::take() {
  if (!slot_) return std::nullopt;
  std::optional<ShellJobFindings> findings;
  {
    std::lock_guard<std::mutex> lock(slot_->mutex);
    if (!slot_->done || slot_->stop) return std::nullopt;
    findings = std::move(slot_->findings);
    slot_->findings.reset();
  }
  return findings;
}

void ShellJobProber::stop() {
  stopped_ = true;
  if (!worker_.joinable()) return;
  slot_->stop = true;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(slot_->mutex);
    ended = slot_->ended.wait_for(lock, kStopWait, [&] { return slot_->done; });
  }
  // A worker still inside the system (a share that does not answer) ends on its own later.
  if (ended) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

}  // namespace tolzeb::ui
