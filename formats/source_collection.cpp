/*
 * Turns the output into a full path before handing the sources to the engine's source scan, with
 * no include set (nullptr).
 */
#include "formats/source_collection.h"

#include "engine/core/fs.h"
#include "engine/create/source_scan.h"

namespace tolzeb {

Result<SourceList> collectArchiveSources(const std::vector<std::wstring>& sources, const std::wstring& output,
                                         const ProgressCallback& progress, const Stopwatch& stopwatch) {
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring outputPath, fullPath(output));
  return scanSources(sources, outputPath, progress, stopwatch, nullptr);
}

}  // namespace tolzeb
