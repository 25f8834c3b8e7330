// Turns the caller's files and folders into the sorted entries of a new archive, each with a
// unique archive path. Reads only directory listings and attributes; changes nothing on disk.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/status.h"
#include "engine/core/types.h"
#include "engine/create/source_list.h"

namespace tolzeb {

// Trailing separators go, except the one that makes a root: "C:\" on Windows, "/" on POSIX.
void trimTrailingSeparators(std::wstring& path);

// What statPath tells of a source named directly. A link stands for the folder or file it leads
// to, a file with that file's size: the user chose it, and skipped or taken at its own size of 0
// it would be lost without a word. A pipe, socket or device named (or led to) fails with code 5,
// as a source that cannot be read; below a folder source such items are skipped, as links are.
Result<FileInfo> namedSourceInfo(const std::wstring& path);

// The archive path of the item at `relative` ('/'-separated) below the source `root`: the
// root's own last component, then "/" and `relative` when the root is a folder and `relative`
// is not empty; normalised and checked by the entry-path rules.
Result<std::wstring> archiveNameFor(const std::wstring& root, const std::wstring& relative, bool rootIsDirectory);

// Whether `sourcePath`, a file a scan met, is the archive to be written at `outputPath` (a full
// path) or a staging file of it: the archive being replaced, or what a run killed before its end
// left. Archived, the one would be read while it is replaced, the other is half an archive. An
// empty `outputPath` is no output.
bool isOwnOutput(const std::wstring& sourcePath, const std::wstring& outputPath);

// Every source and everything below the folder sources, links below them skipped and never followed,
// sorted by archive path in UTF-16 code-unit order. Below a folder source, the archive to be
// written at `outputPath` (a full path) and its staging file are left out (see isOwnOutput).
// Folders of the same name from different places merge into one; two items with one archive path
// fail with code 2. With `include`, only the files whose archive paths it lists are kept (folders
// always are). Reports in the Scanning phase each folder source before it is read (that folder
// its current item), and each item found; a false answer fails with code 6 "Scan canceled".
Result<SourceList> scanSources(const std::vector<std::wstring>& sources, const std::wstring& outputPath,
                               const ProgressCallback& progress, const Stopwatch& stopwatch,
                               const std::set<std::wstring>* include);

}  // namespace tolzeb
