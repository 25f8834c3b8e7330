#include "formats/source_collection.h"

#include "engine/core/fs.h"
#include "engine/create/source_scan.h"

namespace tolzeb {

Result<std::vector<SourceEntry>> collectArchiveSources(const std::vector<std::wstring>& sources,
                                                       const std::wstring& output) {
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring outputPath, fullPath(output));
  return scanSources(sources, outputPath, ProgressCallback(), Stopwatch(), nullptr);
}

Result<std::vector<uint8_t>> readWholeFile(const std::wstring& path, uint64_t size) {
  if (size == 0) return std::vector<uint8_t>();
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openForRead(path));
  std::vector<uint8_t> buffer(size);
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, file.readAt(0, buffer.data(), size));
  if (got < size) {
    return Failure{StatusCode::io_failure, L"File changed size while it was being read: " + path};
  }
  return buffer;
}

}  // namespace tolzeb
