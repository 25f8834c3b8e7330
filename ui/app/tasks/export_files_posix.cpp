/*
 * Each export file operation converts the wide path to UTF-8 before its system call, and a failed
 * conversion fails that operation.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/core/fs.h"
#include "engine/core/text.h"
#include "ui/app/tasks/export_files.h"

namespace tolzeb::ui {
namespace {

Result<std::string> systemPath(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes, utf16ToUtf8(path));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Status createFreshDirectory(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, systemPath(path));
  // mkdir fails with EEXIST on anything already under the name, so the folder is fresh; 0777 is
  // narrowed by the umask.
  if (::mkdir(location.c_str(), 0777) == 0) return Status();
  return lastErrorStatus(L"Cannot create directory", path);
}

uint32_t moveWithoutReplacing(const std::wstring& from, const std::wstring& to) {
  Result<std::string> source = systemPath(from);
  Result<std::string> target = systemPath(to);
  if (source.failed() || target.failed()) return EINVAL;
  // RENAME_NOREPLACE makes the kernel refuse an existing target with EEXIST in the same step as
  // the rename; across file systems it fails with EXDEV instead of copying.
  if (::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0) return 0;
  return uint32_t(errno);
}

bool removeEmptyDirectory(const std::wstring& path) {
  Result<std::string> location = systemPath(path);
  return location.hasValue() && ::rmdir(location->c_str()) == 0;
}

uint32_t currentProcessId() { return uint32_t(::getpid()); }

}  // namespace tolzeb::ui
