// Planning a shell job: the concrete steps for what the user clicked in Explorer, with archive
// and folder names chosen so that nothing existing is overwritten. Pure: the file system is seen
// only through the predicates the caller hands in, and a predicate that cannot tell answers false.
// Paths use '\' or '/' as separators.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/app/explorer/shell_job.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/tasks/numbered_name.h"

namespace tolzeb::ui {

struct ShellStep {
  int32_t operation = 0;             // the job's ShellOperation value
  std::vector<std::wstring> inputs;  // Compress: every path of the job, in order
  std::wstring target;               // the archive to create, or the archive to extract or test
  std::wstring destination;          // ExtractHere, ExtractToFolder: the folder to extract into
  // The new item's name before numbering: Compress "Photos.zeb", ExtractToFolder "Photos".
  std::wstring archiveName;
};

struct ShellPlan {
  std::vector<ShellStep> steps;  // in the order of the job's paths
  std::wstring error;            // empty for a good plan; else one localised sentence, and no steps
};

// The archive's file name without its extension, cut before its last '.' unless that is its first
// unit; a compressed tar's double extension (".tar.gz", ".tar.xz" and their like) goes whole. The
// one rule for the folder an archive is extracted into, from the window as from Explorer.
std::wstring archiveStem(const std::wstring& name);
// The name of a new archive of `paths`, without extension: a folder's own name, a file's name
// without its extension, or for several items the name of their folder ("Archive" on a drive).
std::wstring defaultArchiveName(const std::vector<std::wstring>& paths, const PathPredicate& isDirectory);
// Plans the job; `extension` is that of new archives, dot included. `reservedTargets` are the
// files and folders that waiting or running tasks are about to make: a new archive or folder never
// takes one of their names, compared without regard to case, although none exists yet. A new
// folder is named as the extractor will make it (pathAsMade): "name .zeb" gets "name" or a
// numbered form of it.
ShellPlan planShellJob(const shell::ShellJob& job, const PathPredicate& exists, const PathPredicate& isDirectory,
                       const std::wstring& extension, const std::vector<std::wstring>& reservedTargets = {});

}  // namespace tolzeb::ui
