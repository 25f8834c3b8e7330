#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/text.h"
#include "support/temp_folder.h"

namespace tolzeb::testing {
namespace {

std::string utf8(const std::wstring& path) {
  Result<std::vector<uint8_t>> bytes = utf16ToUtf8(path);
  return bytes.failed() ? std::string() : std::string(bytes->begin(), bytes->end());
}

// Empties `root` whatever its depth, without naming anything by a path longer than one level: each
// pass deletes the files, links and empty folders it finds in the root and lifts the items of every
// other folder up into it under a fresh name, so that a tree a thousand folders deep goes in a
// pass a level. Never follows a link. Stops when a pass changes nothing (a folder it may not empty).
void removeByLifting(const std::string& root) {
  const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) return;
  const auto namesIn = [](int folder) {
    std::vector<std::string> names;
    const int listed = ::dup(folder);
    DIR* stream = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!stream) {
      if (listed >= 0) ::close(listed);
      return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    }
    ::closedir(stream);
    return names;
  };
  uint64_t lifted = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::string& name : namesIn(top)) {
      if (::unlinkat(top, name.c_str(), 0) == 0 || ::unlinkat(top, name.c_str(), AT_REMOVEDIR) == 0) {
        changed = true;
        continue;
      }
      const int folder = ::openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (folder < 0) continue;
      for (const std::string& inner : namesIn(folder)) {
        for (int attempt = 0; attempt < 100; ++attempt) {
          const std::string fresh = ".lifted" + std::to_string(lifted++);
          if (::renameat2(folder, inner.c_str(), top, fresh.c_str(), RENAME_NOREPLACE) == 0) {
            changed = true;
            break;
          }
          if (errno != EEXIST) break;
        }
      }
      ::close(folder);
    }
  }
  ::close(top);
}

void removeOne(const FileInfo& item) {
  const std::string location = utf8(item.path);
  if (item.isDirectory && !item.isReparsePoint) {
    ::rmdir(location.c_str());
  } else {
    ::unlink(location.c_str());
  }
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolzeb-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  Result<std::wstring> wide = utf8ToUtf16(reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size());
  if (wide.failed()) throw std::runtime_error("temporary folder name is not UTF-8");
  Result<std::wstring> full = fullPath(*wide);
  if (full.failed()) throw std::runtime_error("cannot resolve the temporary folder");
  path_ = *full;
}

TempFolder::~TempFolder() { removeTree(path_); }

void removeTree(const std::wstring& path) {
  Result<FileInfo> top = statPath(path);
  if (top.hasValue() && top->isDirectory && !top->isReparsePoint) removeByLifting(utf8(path));
  Result<std::vector<FileInfo>> items = enumerateTree(path);
  if (items.failed()) return;
  // Listed parents come before their contents, so the reverse order empties each folder first.
  for (auto it = items->rbegin(); it != items->rend(); ++it) removeOne(*it);
  Result<FileInfo> root = statPath(path);
  if (root.hasValue() && root->isDirectory && !root->isReparsePoint) ::rmdir(utf8(path).c_str());
}

}  // namespace tolzeb::testing
