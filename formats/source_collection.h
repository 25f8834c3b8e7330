// The user's selection of files and folders, turned into the sorted entries that the zip, tar
// and 7z writers store: the engine's own source scan, without an include set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/core/types.h"
#include "engine/create/source_list.h"

namespace tolzeb {

// Every source and everything below the folder sources (links below a folder skipped; a link named
// as a source is what it leads to), sorted by archive path in UTF-16 code-unit order. Below a folder
// source, the archive being written at `output` and its staging file are left out. Same-named
// folders merge; two items with one archive path fail with code 2. Any failure discards everything
// gathered. Reports what it finds in the Scanning phase, as the engine's scan does; a false answer
// fails with code 6.
Result<SourceList> collectArchiveSources(const std::vector<std::wstring>& sources, const std::wstring& output,
                                         const ProgressCallback& progress = {},
                                         const Stopwatch& stopwatch = Stopwatch());

}  // namespace tolzeb
