#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  explicit TakeDescriptor(int fd) : value(fd) {}
  TakeDescriptor(const TakeDescriptor&) = delete;
  TakeDescriptor& operator=(const TakeDescriptor&) = delete;
  ~TakeDescriptor() {
    if (value >= 0) ::close(value);
  }
};

}  // namespace

// There are no sharing modes here, so a file is never Busy; the name is resolved inside the
// opened folder and never followed when it is a link.
TakenJobFile takeJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes) {
  TakenJobFile taken;
  const std::string folderText = takeNarrow(folder);
  const std::string nameText = takeNarrow(name);
  if (folderText.empty() || nameText.empty() || nameText.find('/') != std::string::npos) return taken;
  const TakeDescriptor directory(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.value < 0) {
    if (errno == ENOENT) taken.result = JobTake::Gone;
    return taken;
  }
  const TakeDescriptor file(::openat(directory.value, nameText.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.value < 0) {
    if (errno == ENOENT) taken.result = JobTake::Gone;
    return taken;
  }

  struct stat info {};
  if (::fstat(file.value, &info) != 0 || !S_ISREG(info.st_mode)) return taken;
  // No name left: another reader handed the same job took it between the open and this look.
  if (info.st_nlink == 0) {
    taken.result = JobTake::Gone;
    return taken;
  }
  if (info.st_nlink != 1) return taken;
  // The name is removed only while it still names the file that was checked. Removed meanwhile,
  // it was taken by another reader handed the same job, which runs it.
  enum class Removal { Removed, Gone, Failed };
  const auto removeName = [&] {
    struct stat now {};
    if (::fstatat(directory.value, nameText.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? Removal::Gone : Removal::Failed;
    }
    if (now.st_dev != info.st_dev || now.st_ino != info.st_ino) return Removal::Failed;
    if (::unlinkat(directory.value, nameText.c_str(), 0) == 0) return Removal::Removed;
    return errno == ENOENT ? Removal::Gone : Removal::Failed;
  };
  const auto goneMeanwhile = [&] {
    taken.result = JobTake::Gone;
    taken.bytes.clear();
    return taken;
  };
  if (uint64_t(info.st_size) > maxBytes) {
    const Removal removal = removeName();
    if (removal == Removal::Gone) return goneMeanwhile();
    taken.result = removal == Removal::Removed ? JobTake::TooLarge : JobTake::Unreadable;
    return taken;
  }
  taken.bytes.resize(size_t(info.st_size));
  size_t done = 0;
  while (done < taken.bytes.size()) {
    const ssize_t got = ::read(file.value, taken.bytes.data() + done, taken.bytes.size() - done);
    if (got <= 0) break;
    done += size_t(got);
  }
  const Removal removal = removeName();
  if (removal == Removal::Gone) return goneMeanwhile();
  settleTake(taken, done, removal == Removal::Removed);
  return taken;
}

}  // namespace tolzeb::shell
