/*
 * Turns a job from the shell into planned steps, or into a plan holding only a translated error.
 * Compress makes one step for all items, into an archive named after them in the first item's
 * folder; ExtractHere and TestArchive make one step per archive; ExtractToFolder gives each
 * archive a new folder. Free names avoid what exists, open tasks' targets and, for folders, those
 * planned earlier in the same job, reserved and planned names compared case-folded.
 */
#include "ui/app/explorer/shell_job_plan.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "engine/core/name_folding.h"
#include "engine/core/name_as_made.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

namespace {

// The name a multi-item archive takes when its items' folder has no usable name, as with a drive
// root.
constexpr wchar_t kArchiveOfDrive[] = L"Archive";

// Windows compares file names without regard to case, so names that differ only in case are
// one file or folder; a set of names folded as Windows folds them answers in constant time, which
// keeps a job of thousands of archives with one stem from slowing planning down.
class NameSet {
 public:
  explicit NameSet(const std::vector<std::wstring>& names = {}) {
    for (const std::wstring& name : names) add(name);
  }
  void add(const std::wstring& name) { folded_.insert(foldedName(name)); }
  bool contains(const std::wstring& name) const { return folded_.count(foldedName(name)) != 0; }

 private:
  std::unordered_set<std::wstring> folded_;
};

// A plan with no steps whose error holds the translated sentence for key.
ShellPlan failedPlan(std::string_view key) {
  ShellPlan plan;
  plan.error = i18n::translate(key);
  return plan;
}

}  // namespace

std::wstring archiveStem(const std::wstring& name) {
  const std::wstring part = lastComponent(name);
  const size_t dot = part.rfind(L'.');
  // No dot, or only a leading one as in ".zeb", leaves the whole name as stem.
  if (dot == std::wstring::npos || dot == 0) return part;
  const std::wstring_view stem = std::wstring_view(part).substr(0, dot);
  // A compressed tar: the ".tar" goes with the compressor's extension.
  constexpr std::wstring_view kCompressors[] = {L".gz", L".bz2", L".xz", L".zst", L".lz", L".lzma", L".z"};
  constexpr std::wstring_view kTar = L".tar";
  const std::wstring_view extension = std::wstring_view(part).substr(dot);
  const bool compressed = std::any_of(std::begin(kCompressors), std::end(kCompressors),
                                      [&](std::wstring_view known) { return sameFoldedName(extension, known); });
  // "a.tar.gz" gives stem "a.tar", then "a"; ".tar.gz" keeps ".tar", as nothing stands before the
  // ".tar"; "a.tar.zip" keeps "a.tar".
  if (compressed && stem.size() > kTar.size() && sameFoldedName(stem.substr(stem.size() - kTar.size()), kTar))
    return std::wstring(stem.substr(0, stem.size() - kTar.size()));
  return std::wstring(stem);
}

std::wstring defaultArchiveName(const std::vector<std::wstring>& paths, const PathPredicate& isDirectory) {
  if (paths.empty()) return {};
  if (paths.size() == 1) {
    const std::wstring leaf = pathLeaf(paths.front());
    // One item: a folder keeps its whole name and a file loses its last extension only, so
    // "a.tar.gz" gives "a.tar".
    if (leaf.empty() || isDirectory(paths.front())) return leaf;
    const size_t dot = leaf.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? leaf : leaf.substr(0, dot);
  }
  // Several items are named after the first one's parent folder; a leaf that is empty or holds a
  // colon falls back to kArchiveOfDrive.
  const std::wstring parent = parentFolder(paths.front());
  if (parent.empty()) return {};
  const std::wstring leaf = pathLeaf(parent);
  if (leaf.empty() || leaf.find(L':') != std::wstring::npos) return kArchiveOfDrive;
  return leaf;
}

ShellPlan planShellJob(const shell::ShellJob& job, const PathPredicate& exists, const PathPredicate& isDirectory,
                       const std::wstring& extension, const std::vector<std::wstring>& reservedTargets) {
  // Empty input is refused before any operation is looked at.
  if (job.paths.empty()) return failedPlan("shelljob.no_files");
  for (const std::wstring& path : job.paths) {
    if (path.empty()) return failedPlan("shelljob.empty_path");
  }

  ShellPlan plan;
  const int32_t operation = static_cast<int32_t>(job.operation);
  // The raw value is kept for the steps; a value matching no case falls past the switch to
  // unknown_operation.
  switch (static_cast<shell::ShellOperation>(job.operation)) {
    case shell::ShellOperation::Compress: {
      const std::wstring folder = parentFolder(job.paths.front());
      if (folder.empty()) return failedPlan("shelljob.drive_root");
      const std::wstring name = defaultArchiveName(job.paths, isDirectory);
      if (name.empty()) return failedPlan("shelljob.no_archive_name");
      const NameSet reserved(reservedTargets);
      // A candidate is taken when it exists or an open task's target has its name.
      const PathPredicate taken = [&](const std::wstring& candidate) {
        return exists(candidate) || reserved.contains(candidate);
      };
      const std::wstring free = firstFreeName(name + extension, taken, folder, kMaxShellNameTries);
      // Empty means no free name was found within kMaxShellNameTries.
      if (free.empty()) return failedPlan("shelljob.too_many_archives");
      ShellStep step;
      step.operation = operation;
      step.inputs = job.paths;
      step.target = pathInFolder(folder, free);
      // archiveName keeps the unnumbered name while target holds the free one.
      step.archiveName = name + extension;
      plan.steps.push_back(std::move(step));
      return plan;
    }
    case shell::ShellOperation::ExtractHere:
      for (const std::wstring& path : job.paths) {
        const std::wstring folder = parentFolder(path);
        if (folder.empty()) return failedPlan("shelljob.no_destination");
        // Each archive is extracted into the folder it sits in, so archives of one job may share
        // that folder.
        plan.steps.push_back(ShellStep{operation, {}, path, folder, {}});
      }
      return plan;
    case shell::ShellOperation::ExtractToFolder: {
      // Each archive gets a folder of its own: none that exists, none an open task is to make, none
      // planned for another archive of the job, each judged as the folder the extractor will make.
      NameSet reserved;
      // Open tasks' targets are turned into the folder names the extractor would make, as
      // candidates are.
      for (const std::wstring& target : reservedTargets) reserved.add(pathAsMade(target));
      NameSet planned;
      const PathPredicate taken = [&](const std::wstring& candidate) {
        const std::wstring made = pathAsMade(candidate);
        return exists(made) || reserved.contains(made) || planned.contains(made);
      };
      for (const std::wstring& path : job.paths) {
        const std::wstring folder = parentFolder(path);
        if (folder.empty()) return failedPlan("shelljob.no_destination");
        // "name .zeb" and "name..zeb" would make the folder "name": they are numbered from it.
        const std::wstring stem = nameAsMade(archiveStem(pathLeaf(path)));
        if (stem.empty()) return failedPlan("shelljob.no_folder_name");
        const std::wstring free = firstFreeName(stem, taken, folder, kMaxShellNameTries);
        if (free.empty()) return failedPlan("shelljob.too_many_folders");
        const std::wstring destination = pathInFolder(folder, free);
        // Two archives with one stem in one folder, "a.zip" and "a.7z", get two folders: the
        // second finds "a" planned and takes the next free name.
        planned.add(destination);
        plan.steps.push_back(ShellStep{operation, {}, path, destination, stem});
      }
      return plan;
    }
    case shell::ShellOperation::TestArchive:
      // Testing names no target or stem.
      for (const std::wstring& path : job.paths) plan.steps.push_back(ShellStep{operation, {}, path, {}, {}});
      return plan;
  }
  // Reached only by an operation value outside the four cases above.
  return failedPlan("shelljob.unknown_operation");
}

}  // namespace tolzeb::ui
