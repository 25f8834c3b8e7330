// What a folder holds, item by item (name, kind, size, a hash of the contents), taken before and
// after a run so that a test can assert exactly what the run changed and nothing else. Links and
// special files are listed as themselves, never followed.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/sha256.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"

namespace tolzeb::testing {

struct SnapshotItem {
  std::string kind;  // "file", "folder", "link", "special"
  uint64_t size = 0;
  std::string hash;  // of a file's contents, else empty
  bool operator==(const SnapshotItem&) const = default;
};

// Keyed by the '/'-separated path below the root, UTF-8.
using FolderSnapshot = std::map<std::string, SnapshotItem>;

inline std::string contentHash(const std::wstring& path) {
  const std::vector<uint8_t> bytes = readFileBytes(path);
  const Result<Sha256Digest> digest = sha256(bytes.data(), bytes.size());
  if (digest.failed()) return "?";
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < 8; ++i) {
    text.push_back(kDigits[(*digest)[i] >> 4]);
    text.push_back(kDigits[(*digest)[i] & 0x0F]);
  }
  return text;
}

inline FolderSnapshot snapshotOf(const std::wstring& root) {
  FolderSnapshot snapshot;
  const Result<std::vector<FileInfo>> items = enumerateTree(root);
  if (items.failed()) return snapshot;
  for (const FileInfo& item : *items) {
    std::string relative = utf8Of(item.relativePath);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    SnapshotItem entry;
    if (item.isReparsePoint) {
      std::error_code error;
      const auto status = std::filesystem::symlink_status(std::filesystem::path(item.path), error);
      entry.kind = !error && std::filesystem::is_symlink(status) ? "link" : "special";
    } else if (item.isDirectory) {
      entry.kind = "folder";
    } else {
      entry.kind = "file";
      entry.size = item.size;
      entry.hash = contentHash(item.path);
    }
    snapshot.emplace(std::move(relative), std::move(entry));
  }
  return snapshot;
}

// The difference as lines, sorted: "+ path kind" for a new item, "- path" for one gone, "~ path"
// for one whose kind, size or contents changed.
inline std::vector<std::string> changesBetween(const FolderSnapshot& before, const FolderSnapshot& after) {
  std::vector<std::string> changes;
  for (const auto& [path, item] : after) {
    const auto old = before.find(path);
    if (old == before.end()) {
      changes.push_back("+ " + path + " " + item.kind);
    } else if (!(old->second == item)) {
      changes.push_back("~ " + path);
    }
  }
  for (const auto& [path, item] : before) {
    if (after.count(path) == 0) changes.push_back("- " + path);
  }
  std::sort(changes.begin(), changes.end());
  return changes;
}

// The items whose names end in `suffix` (a staging file, ".partial" or ".zebtmp"), '/'-separated.
inline std::vector<std::string> itemsEndingIn(const FolderSnapshot& snapshot, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& [path, item] : snapshot) {
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(path);
  }
  return found;
}

// The staging files (".partial", ".zebtmp") anywhere below `root`: after a run, those it left.
inline std::vector<std::string> stagingFilesBelow(const std::wstring& root) {
  const FolderSnapshot snapshot = snapshotOf(root);
  std::vector<std::string> found = itemsEndingIn(snapshot, ".partial");
  for (std::string& path : itemsEndingIn(snapshot, ".zebtmp")) found.push_back(std::move(path));
  return found;
}

}  // namespace tolzeb::testing
