#include "engine/create/partial_output.h"

#include "engine/core/file_identity.h"

namespace tolzeb {

std::wstring partialPathFor(const std::wstring& target) {
  std::wstring folder, name;
  splitPath(target, folder, name);
  const std::wstring staged = nameWithSuffix(name, kPartialSuffix);
  // The common case keeps the target's spelling as it is; only a name at the length limit changes.
  if (staged == name + kPartialSuffix) return target + kPartialSuffix;
  return joinPath(folder, staged);
}

Result<UniqueHandle> openPartialOutput(const std::wstring& partialPath, const std::wstring& target) {
  // Said now rather than by the final move, after all the work.
  if (isDirectory(target)) {
    return Failure{StatusCode::already_exists, L"A folder stands where the archive would go: '" + target + L"'"};
  }
  // Deleting a link removes the link itself; the exclusive creation then never opens an existing
  // item, so nothing is written through a link put in the staging file's place.
  (void)deleteFile(partialPath);
  return openForWrite(partialPath, /*exclusive=*/true);
}

Result<ArchiveStats> abandonPartialOutput(UniqueHandle& handle, const std::wstring& partialPath, Failure&& failure) {
  handle.close();
  // The write's own failure is what the user needs; a leftover staging file is harmless.
  (void)deleteFile(partialPath);
  return std::move(failure);
}

Status commitPartialOutput(UniqueHandle& handle, const std::wstring& partialPath, const std::wstring& target) {
  Status flushed = handle.flushFile();
  if (flushed.failed()) return abandonPartialOutput(handle, partialPath, std::move(flushed).failure()).status();
  // Another run writing the same output deletes a staging file it takes for a leftover and makes
  // its own: moved into place, that one would put a half-written archive under the final name.
  // The name now belongs to that run and is left to it.
  if (!isFileAt(handle, partialPath)) {
    handle.close();
    return Failure{StatusCode::io_failure,
                   L"The staging file was removed or replaced while it was written (another run writing the same "
                   L"output?): " +
                       partialPath};
  }
  handle.close();
  Status moved = renameReplace(partialPath, target);
  if (moved.failed()) (void)deleteFile(partialPath);
  return moved;
}

}  // namespace tolzeb
