// The platform-free part of the file layer: handle ownership, the failure message shape, joining
// paths, the tree walk and the walk down to a held directory.
#include "engine/core/fs.h"

#include <atomic>
#include <mutex>

#include "engine/core/file_tree.h"
#include "engine/core/fs_platform.h"
#include "engine/core/fs_testing.h"

namespace tolzeb {

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
  // Without this check a self-move would close the handle and then take back kNone, losing the
  // file; closing first keeps the old file from leaking.
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

namespace {

// The longest name a folder takes: 255 UTF-16 units on Windows, 255 bytes on POSIX systems. A
// name is measured in UTF-8 bytes, which are never fewer than its UTF-16 units.
constexpr size_t kLongestName = 255;

// A high surrogate (D800–DBFF) followed by a low one (DC00–DFFF); a lone surrogate is no pair and
// counts as one unit.
bool isSurrogatePairAt(std::wstring_view text, size_t i) {
  return i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

// The UTF-8 length of the unit or pair at `i`.
size_t utf8BytesAt(std::wstring_view text, size_t i) {
  const uint32_t unit = uint32_t(text[i]);
  // 'a' (0x61) gives 1, 0xE9 gives 2, 0x20AC gives 3, and a pair gives 4 for its two units; a lone
  // surrogate, above 0x800, gives 3.
  return isSurrogatePairAt(text, i) ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

}  // namespace

// The suffix is charged against the room first and always kept whole; the name keeps the longest
// prefix that fits the rest. Example: 254 ASCII characters plus ".tmp" leave room 251, so 251
// characters are kept, 255 bytes in all.
std::wstring nameWithSuffix(const std::wstring& name, const std::wstring& suffix) {
  size_t room = kLongestName;
  for (size_t i = 0; i < suffix.size(); i += isSurrogatePairAt(suffix, i) ? 2 : 1) {
    const size_t bytes = utf8BytesAt(suffix, i);
    // Saturates instead of wrapping: a suffix over 255 bytes leaves room 0, so the result is the
    // suffix alone.
    room = room > bytes ? room - bytes : 0;
  }
  size_t kept = 0;
  while (kept < name.size()) {
    const size_t bytes = utf8BytesAt(name, kept);
    // Stops at the first unit that does not fit, so the kept part is a prefix and a pair goes
    // whole.
    if (bytes > room) break;
    room -= bytes;
    kept += isSurrogatePairAt(name, kept) ? 2 : 1;
  }
  return name.substr(0, kept) + suffix;
}

bool hasLongPathPrefix(const std::wstring& path) { return path.size() > 3 && path.compare(0, 4, L"\\\\?\\") == 0; }

std::wstring windowsErrorText(const wchar_t* action, const std::wstring& path, uint32_t error) {
  std::wstring system = fs_platform::systemMessage(error);
  if (system.empty()) system = L"unknown error";
  static const wchar_t kHexDigits[] = L"0123456789ABCDEF";
  std::wstring number = L" (0x";
  // Eight uppercase, zero-padded digits from the top nibble down: error 2 gives " (0x00000002)".
  for (int shift = 28; shift >= 0; shift -= 4) number.push_back(kHexDigits[(error >> shift) & 0xF]);
  number.push_back(L')');
  return std::wstring(action) + L" '" + path + L"': " + system + number;
}

Failure errorStatus(const wchar_t* action, const std::wstring& path, uint32_t error) {
  Failure failure{fs_platform::statusCodeFor(error), windowsErrorText(action, path, error)};
  // The handle placeholder is never recorded as the failure's path; namingHandle supplies the real
  // one.
  if (path != fs_platform::kHandleName) failure.facts.path = path;
  failure.facts.fileProblem = fs_platform::fileProblemFor(error);
  return failure;
}

Failure lastErrorStatus(const wchar_t* action, const std::wstring& path) {
  // Read before errorStatus builds anything, so no call made while building the message can
  // replace the number.
  const uint32_t error = fs_platform::currentError();
  return errorStatus(action, path, error);
}

Failure namingHandle(Failure failure, const std::wstring& path) {
  const std::wstring quoted = L"'" + fs_platform::kHandleName + L"'";
  // Only the first quoted placeholder is replaced; a message without one passes on unchanged.
  if (const size_t at = failure.message.find(quoted); at != std::wstring::npos)
    failure.message.replace(at, quoted.size(), L"'" + path + L"'");
  return concerningFile(std::move(failure), path);
}

namespace {

// A test's hook into the file layer: asked only while one is set, so that a run without tests
// passes by without the lock.
template <typename Hook>
class HookForTesting {
 public:
  void set(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag follows the hook, so setting an empty hook turns asking off again.
    set_ = bool(hook);
    hook_ = std::move(hook);
  }
  bool isSet() const { return set_; }
  template <typename... Arguments>
  uint32_t ask(const Arguments&... arguments) {
    // Unlocked fast path; 0 means nothing injected. A hook cleared after this check is seen empty
    // below and also gives 0. The hook runs under the non-recursive mutex, so it must not call
    // set.
    if (!set_) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return hook_ ? hook_(arguments...) : 0;
  }

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  Hook hook_;
};

HookForTesting<fs_testing::MoveFailure>& moveFailureForTesting() {
  static HookForTesting<fs_testing::MoveFailure> instance;
  return instance;
}

HookForTesting<fs_testing::StampFailure>& stampFailureForTesting() {
  static HookForTesting<fs_testing::StampFailure> instance;
  return instance;
}

HookForTesting<fs_testing::FlushFailure>& flushFailureForTesting() {
  static HookForTesting<fs_testing::FlushFailure> instance;
  return instance;
}

HookForTesting<fs_testing::WriteFailure>& writeFailureForTesting() {
  static HookForTesting<fs_testing::WriteFailure> instance;
  return instance;
}

}  // namespace

void fs_testing::setMoveFailureForTesting(MoveFailure failure) { moveFailureForTesting().set(std::move(failure)); }

void fs_testing::setStampFailureForTesting(StampFailure failure) { stampFailureForTesting().set(std::move(failure)); }

uint32_t fs_platform::injectedMoveFailure(const std::wstring& from, const std::wstring& to) {
  return moveFailureForTesting().ask(from, to);
}

void fs_testing::setWriteFailureForTesting(WriteFailure failure) { writeFailureForTesting().set(std::move(failure)); }

uint32_t fs_platform::injectedWriteFailure(fs_testing::WriteCall call) { return writeFailureForTesting().ask(call); }

void fs_testing::setFlushFailureForTesting(FlushFailure failure) { flushFailureForTesting().set(std::move(failure)); }

uint32_t fs_platform::injectedFlushFailure(const UniqueHandle& file) {
  // A write hook asked for WriteCall::flush wins; the flush hook gets the file's size, read only
  // while it is set, and a size that cannot be read injects nothing.
  if (const uint32_t injected = injectedWriteFailure(fs_testing::WriteCall::flush)) return injected;
  if (!flushFailureForTesting().isSet()) return 0;
  const Result<uint64_t> length = file.fileSize();
  return length.hasValue() ? flushFailureForTesting().ask(*length) : 0;
}

uint32_t fs_platform::injectedStampFailure() {
  // The write hook, asked for WriteCall::stamp, only when the stamp hook injects nothing.
  if (const uint32_t injected = stampFailureForTesting().ask()) return injected;
  return injectedWriteFailure(fs_testing::WriteCall::stamp);
}

Status UniqueHandle::copyInto(const UniqueHandle& copy) const {
  if (!isValidHandle(*this) || !isValidHandle(copy)) return Failure{StatusCode::io_failure, L"Invalid file handle"};
  // Reads go by offset without this file's position, writes at the copy's current position, so the
  // copy must stand at its start. Example: 2.5 MiB takes reads of 1, 1, 0.5 and 0 MiB.
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t offset = 0;;) {
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, readAtNoSeek(offset, buffer.data(), buffer.size()));
    if (got == 0) break;
    TOLZEB_TRY(copy.writeAll(buffer.data(), got));
    offset += got;
  }
  return fs_platform::copyStampInto(*this, copy);
}

std::wstring joinPath(const std::wstring& left, const std::wstring& right) {
  // A separator starting right is kept: on POSIX joinPath("a", "/b") gives "a//b".
  if (left.empty()) return right;
  if (right.empty()) return left;
  if (isPathSeparator(left.back())) return left + right;
  return left + kPathSeparator + right;
}

Result<HeldDirectory> HeldDirectory::open(const std::wstring& root, const std::wstring& below) {
  TOLZEB_ASSIGN_OR_RETURN(HeldDirectory held, openRoot(root));
  // Empty components are skipped: "a//b/" opens a, then b, neither created; moving next into held
  // closes the previous folder's handle.
  for (size_t start = 0; start < below.size();) {
    size_t end = start;
    while (end < below.size() && !isPathSeparator(below[end])) ++end;
    if (end > start) {
      TOLZEB_ASSIGN_OR_RETURN(HeldDirectory next, held.openChild(below.substr(start, end - start), false));
      held = std::move(next);
    }
    start = end + 1;
  }
  return held;
}

Failure fs_platform::listingStopped() { return Failure{StatusCode::canceled, L"Listing stopped"}; }

Result<std::vector<FileInfo>> enumerateTree(const std::wstring& root) {
  TOLZEB_ASSIGN_OR_RETURN(FileInfo rootInfo, statPath(root));
  std::vector<FileInfo> items;
  // A file root is reported alone: its name goes into relativePath, the parent is dropped, and
  // path stays as statPath gave it.
  if (!rootInfo.isDirectory) {
    std::wstring parent;
    splitPath(root, parent, rootInfo.relativePath);
    items.push_back(std::move(rootInfo));
    return items;
  }

  FileTree tree;
  TOLZEB_ASSIGN_OR_RETURN(const uint32_t top, tree.addTop(root, rootInfo));
  TOLZEB_TRY(walkTree(tree, top, {}));
  // Each folder's items lie together in the tree: [first, end) of its listing.
  std::vector<std::pair<size_t, size_t>> listed(tree.size(), {0, 0});
  // Entry 0 is not a listed item; each run of one folder index fills that folder's range, and a
  // folder with no items keeps the empty {0, 0}.
  for (size_t i = 1; i < tree.size();) {
    const uint32_t folder = tree[i].folder;
    const size_t first = i;
    while (i < tree.size() && tree[i].folder == folder) ++i;
    listed[folder] = {first, i};
  }
  // Depth first: a folder's listing, then its subfolders from the last listed to the first.
  items.reserve(tree.size() - 1);
  // Popping a folder emits its whole listing and pushes its subfolders, so the last pushed is
  // expanded next: a top holding a/, b/, f gives a, b, f, then b's subtree, then a's.
  std::vector<uint32_t> pending{top};
  while (!pending.empty()) {
    const auto [first, end] = listed[pending.back()];
    pending.pop_back();
    for (size_t i = first; i < end; ++i) {
      const TreeItem& item = tree[i];
      FileInfo info;
      tree.path(i, kPathSeparator, info.path);
      // relativePath always uses '/', whatever the platform separator in path.
      tree.pathBelowTop(i, L'/', info.relativePath);
      info.isDirectory = item.isDirectory;
      info.size = item.size;
      info.modified = item.modified;
      info.attributes = item.attributes;
      info.isReparsePoint = item.isReparsePoint;
      items.push_back(std::move(info));
      if (item.isDirectory && !item.isReparsePoint) pending.push_back(uint32_t(i));
    }
  }
  return items;
}

}  // namespace tolzeb
