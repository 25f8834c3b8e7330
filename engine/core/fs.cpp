// The platform-free part of the file layer: handle ownership, the failure message shape, joining
// paths, the tree walk and the walk down to a held directory.
#include "engine/core/fs.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/core/fs_platform.h"
#include "engine/core/fs_testing.h"

namespace tolzeb {

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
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

bool isSurrogatePairAt(std::wstring_view text, size_t i) {
  return i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

// The UTF-8 length of the unit or pair at `i`.
size_t utf8BytesAt(std::wstring_view text, size_t i) {
  const uint32_t unit = uint32_t(text[i]);
  return isSurrogatePairAt(text, i) ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

}  // namespace

std::wstring nameWithSuffix(const std::wstring& name, const std::wstring& suffix) {
  size_t room = kLongestName;
  for (size_t i = 0; i < suffix.size(); i += isSurrogatePairAt(suffix, i) ? 2 : 1) {
    const size_t bytes = utf8BytesAt(suffix, i);
    room = room > bytes ? room - bytes : 0;
  }
  size_t kept = 0;
  while (kept < name.size()) {
    const size_t bytes = utf8BytesAt(name, kept);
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
  for (int shift = 28; shift >= 0; shift -= 4) number.push_back(kHexDigits[(error >> shift) & 0xF]);
  number.push_back(L')');
  return std::wstring(action) + L" '" + path + L"': " + system + number;
}

Failure errorStatus(const wchar_t* action, const std::wstring& path, uint32_t error) {
  Failure failure{fs_platform::statusCodeFor(error), windowsErrorText(action, path, error)};
  if (path != fs_platform::kHandleName) failure.facts.path = path;
  failure.facts.fileProblem = fs_platform::fileProblemFor(error);
  return failure;
}

Failure lastErrorStatus(const wchar_t* action, const std::wstring& path) {
  const uint32_t error = fs_platform::currentError();
  return errorStatus(action, path, error);
}

namespace {

// One directory of a walk: its listing, and where its subdirectories' listings are.
struct Listing {
  std::wstring directory;
  std::wstring relativeDirectory;
  std::vector<FileInfo> items;
  Status status;
  std::exception_ptr thrown;           // raised again on the walk's own thread
  std::vector<size_t> subdirectories;  // indices into the walk's listings, in listing order
};

void list(Listing& listing) {
  try {
    listing.status = fs_platform::listDirectory(listing.directory, listing.items);
    if (listing.relativeDirectory.empty()) return;
    for (FileInfo& item : listing.items) item.relativePath = listing.relativeDirectory + L'/' + item.relativePath;
  } catch (...) {
    listing.thrown = std::current_exception();
  }
}

// Lists the directories [first, last) of `listings`, on a few threads when there are several:
// on a large tree the walk spends its time waiting on the file system, one directory at a time.
void listAll(std::deque<Listing>& listings, size_t first, size_t last) {
  constexpr unsigned kMaxListers = 8;
  const size_t count = last - first;
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned listers = unsigned(std::min<size_t>({count, kMaxListers, processors}));
  if (listers <= 1) {
    for (size_t i = first; i < last; ++i) list(listings[i]);
    return;
  }
  std::atomic<size_t> next{first};
  const auto work = [&] {
    for (size_t i = next++; i < last; i = next++) list(listings[i]);
  };
  std::vector<std::thread> threads;
  threads.reserve(listers - 1);
  try {
    for (unsigned t = 1; t < listers; ++t) threads.emplace_back(work);
  } catch (...) {
    // Too few threads to be had: the ones started and this one share the work.
  }
  work();
  for (std::thread& thread : threads) thread.join();
}

// Appends the items in the order of one depth-first walk that lists a directory, then walks its
// subdirectories from the last listed to the first; the first failure met that way is returned.
Status gather(std::deque<Listing>& listings, std::vector<FileInfo>& items) {
  std::vector<size_t> pending{0};
  while (!pending.empty()) {
    Listing& listing = listings[pending.back()];
    pending.pop_back();
    if (listing.thrown) std::rethrow_exception(listing.thrown);
    TOLZEB_TRY(listing.status);
    for (FileInfo& item : listing.items) items.push_back(std::move(item));
    pending.insert(pending.end(), listing.subdirectories.begin(), listing.subdirectories.end());
  }
  return {};
}

}  // namespace

namespace {

struct MoveFailureForTesting {
  std::atomic<bool> set{false};  // lets every move in a run without tests go by without the lock
  std::mutex mutex;
  fs_testing::MoveFailure failure;
};

MoveFailureForTesting& moveFailureForTesting() {
  static MoveFailureForTesting instance;
  return instance;
}

}  // namespace

void fs_testing::setMoveFailureForTesting(MoveFailure failure) {
  MoveFailureForTesting& injected = moveFailureForTesting();
  std::lock_guard<std::mutex> lock(injected.mutex);
  injected.set = bool(failure);
  injected.failure = std::move(failure);
}

uint32_t fs_platform::injectedMoveFailure(const std::wstring& from, const std::wstring& to) {
  MoveFailureForTesting& injected = moveFailureForTesting();
  if (!injected.set) return 0;
  std::lock_guard<std::mutex> lock(injected.mutex);
  return injected.failure ? injected.failure(from, to) : 0;
}

std::wstring joinPath(const std::wstring& left, const std::wstring& right) {
  if (left.empty()) return right;
  if (right.empty()) return left;
  if (isPathSeparator(left.back())) return left + right;
  return left + kPathSeparator + right;
}

Result<HeldDirectory> HeldDirectory::open(const std::wstring& root, const std::wstring& below) {
  TOLZEB_ASSIGN_OR_RETURN(HeldDirectory held, openRoot(root));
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

Result<std::vector<FileInfo>> enumerateTree(const std::wstring& root) {
  TOLZEB_ASSIGN_OR_RETURN(FileInfo rootInfo, statPath(root));
  std::vector<FileInfo> items;
  if (!rootInfo.isDirectory) {
    std::wstring parent;
    splitPath(root, parent, rootInfo.relativePath);
    items.push_back(std::move(rootInfo));
    return items;
  }

  // Level by level, each level's directories listed side by side; nothing is entered below a
  // directory whose listing failed, and links and junctions are listed but never entered.
  std::deque<Listing> listings(1);  // grows while a level is read: its elements must stay put
  listings[0].directory = root;
  for (size_t levelBegin = 0, levelEnd = 1; levelBegin < levelEnd; levelBegin = levelEnd, levelEnd = listings.size()) {
    listAll(listings, levelBegin, levelEnd);
    for (size_t i = levelBegin; i < levelEnd; ++i) {
      Listing& listing = listings[i];
      if (listing.status.failed() || listing.thrown) continue;
      for (const FileInfo& item : listing.items) {
        if (!item.isDirectory || item.isReparsePoint) continue;
        listing.subdirectories.push_back(listings.size());
        Listing& sub = listings.emplace_back();
        sub.directory = item.path;
        sub.relativeDirectory = item.relativePath;
      }
    }
  }
  TOLZEB_TRY(gather(listings, items));
  return items;
}

}  // namespace tolzeb
