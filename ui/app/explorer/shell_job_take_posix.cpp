#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/core/text.h"
#include "ui/app/explorer/shell_job_take.h"

namespace tolzeb::shell {
namespace {

std::string takeNarrow(const std::wstring& text) {
  const Result<std::vector<uint8_t>> bytes = utf16ToUtf8(text);
  if (!bytes.hasValue()) return {};
  return std::string(bytes->begin(), bytes->end());
}

struct TakeDescriptor {
  int value = -1;
  TakeDescriptor() = default;
  explicit TakeDescriptor(int fd) : value(fd) {}
  TakeDescriptor(const TakeDescriptor&) = delete;
  TakeDescriptor& operator=(const TakeDescriptor&) = delete;
  ~TakeDescriptor() {
    if (value >= 0) ::close(value);
  }
};

// A job file opened and found to be the one plain file of its name in the folder, or why not.
struct OpenedJobFile {
  JobTake found = JobTake::NotOurs;  // Taken once it is open and checked
  TakeDescriptor directory;
  TakeDescriptor file;
  std::string name;
  struct stat info {};
};

// There are no sharing modes here, so a file is never Busy; the name is resolved inside the
// opened folder and never followed when it is a link.
void openJobFile(const std::wstring& folder, const std::wstring& name, OpenedJobFile& opened) {
  const std::string folderText = takeNarrow(folder);
  opened.name = takeNarrow(name);
  if (folderText.empty() || opened.name.empty() || opened.name.find('/') != std::string::npos) return;
  opened.directory.value = ::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened.directory.value < 0) {
    if (errno == ENOENT) opened.found = JobTake::Gone;
    return;
  }
  opened.file.value =
      ::openat(opened.directory.value, opened.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (opened.file.value < 0) {
    if (errno == ENOENT) opened.found = JobTake::Gone;
    if (errno == ELOOP) opened.found = JobTake::Link;
    return;
  }
  if (::fstat(opened.file.value, &opened.info) != 0) return;
  if (!S_ISREG(opened.info.st_mode)) {
    opened.found = JobTake::NotAFile;
    return;
  }
  // No name left: another reader handed the same job took it between the open and this look.
  if (opened.info.st_nlink == 0) {
    opened.found = JobTake::Gone;
    return;
  }
  if (opened.info.st_nlink != 1) {
    opened.found = JobTake::SecondName;
    return;
  }
  opened.found = JobTake::Taken;
}

enum class Removal { Removed, Gone, Failed };

// The name is removed only while it still names the file that was checked. Removed meanwhile, it
// was taken by another reader handed the same job, which runs it.
Removal removeName(const OpenedJobFile& opened) {
  struct stat now {};
  if (::fstatat(opened.directory.value, opened.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Removal::Gone : Removal::Failed;
  }
  if (now.st_dev != opened.info.st_dev || now.st_ino != opened.info.st_ino) return Removal::Failed;
  if (::unlinkat(opened.directory.value, opened.name.c_str(), 0) == 0) return Removal::Removed;
  return errno == ENOENT ? Removal::Gone : Removal::Failed;
}

// Reads up to `bytes.size()` bytes from the start; how many came.
size_t readInto(const OpenedJobFile& opened, std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(opened.file.value, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

}  // namespace

TakenJobFile takeJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes) {
  TakenJobFile taken;
  OpenedJobFile opened;
  openJobFile(folder, name, opened);
  if (opened.found != JobTake::Taken) {
    taken.result = opened.found;
    return taken;
  }
  const auto goneMeanwhile = [&] {
    taken.result = JobTake::Gone;
    taken.bytes.clear();
    return taken;
  };
  if (uint64_t(opened.info.st_size) > maxBytes) {
    const Removal removal = removeName(opened);
    if (removal == Removal::Gone) return goneMeanwhile();
    taken.result = removal == Removal::Removed ? JobTake::TooLarge : JobTake::Unreadable;
    return taken;
  }
  taken.bytes.resize(size_t(opened.info.st_size));
  const size_t done = readInto(opened, taken.bytes);
  const Removal removal = removeName(opened);
  if (removal == Removal::Gone) return goneMeanwhile();
  settleTake(taken, done, removal == Removal::Removed);
  return taken;
}

JobTake lookAtJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes,
                      const JobRefusal& refuses) {
  OpenedJobFile opened;
  openJobFile(folder, name, opened);
  if (opened.found != JobTake::Taken) return opened.found;
  const uint64_t size = uint64_t(opened.info.st_size);
  std::vector<uint8_t> head(size <= maxBytes ? size_t(size) : 0);
  if (readInto(opened, head) != head.size()) return JobTake::Unreadable;
  if (!refuses(head.data(), head.size(), size)) return JobTake::Kept;
  switch (removeName(opened)) {
    case Removal::Removed:
      return JobTake::Refused;
    case Removal::Gone:
      return JobTake::Gone;
    case Removal::Failed:
      break;
  }
  return JobTake::Unreadable;
}

}  // namespace tolzeb::shell
