// Names of hostile archives through the name plan: whatever the names, each entry is written under
// a path Windows can hold, no name of it longer than a name may be; only a path too long for that
// is not placed. No file shares its name, in any case, with another entry or a folder, folders of
// one name are written under one spelling, every entry below a folder follows that folder's written
// name, and an entry renamed because another has its name is one whose own name Windows holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/name_folding.h"
#include "engine/extract/entry_names.h"

namespace {

constexpr size_t kMaxEntries = 256;

// Bytes from 0x80 to 0xEF stand for units whose case Windows folds, or pointedly does not; from
// 0xF0 up for a run of 40 to 320 letters, 'a' or 'A', so that names reach the length limit of one.
constexpr wchar_t kWideUnits[16] = {0x00E9, 0x00C9, 0x03C3, 0x03A3, 0x03C2, 0x0131, 0x0130, 0x017F,
                                    0x00DF, 0x1E9E, 0x1F80, 0x1F88, 0xD800, 0xDC00, 0xFF21, 0xFF41};

// The written path's first `segments` segments.
std::wstring leading(const std::wstring& path, size_t segments) {
  size_t end = 0;
  for (size_t i = 0; i < segments; ++i) end = path.find(L'/', end + (i == 0 ? 0 : 1));
  return path.substr(0, end);
}

bool isFolderOf(const std::wstring& folder, const std::wstring& path) {
  for (size_t slash = path.find(L'/'); slash != std::wstring::npos; slash = path.find(L'/', slash + 1)) {
    if (tolzeb::sameFoldedName(folder, std::wstring_view(path).substr(0, slash))) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Entries end at '\n'; one that ends in '/' is a folder.
  std::vector<std::pair<std::wstring, bool>> entries(1);
  for (size_t i = 0; i < size && entries.size() <= kMaxEntries; ++i) {
    if (data[i] == '\n') {
      entries.emplace_back();
      continue;
    }
    std::wstring& path = entries.back().first;
    if (data[i] < 0x80) {
      path.push_back(wchar_t(data[i]));
    } else if (data[i] < 0xF0) {
      path.push_back(kWideUnits[data[i] & 15]);
    } else {
      path.append(40 * ((data[i] & 7) + 1), data[i] & 8 ? L'A' : L'a');
    }
  }
  for (auto& [path, isDirectory] : entries) {
    isDirectory = !path.empty() && path.back() == L'/';
    if (isDirectory) path.pop_back();
  }
  const tolzeb::EntryNames names =
      tolzeb::EntryNames::plan(entries, [](const std::pair<std::wstring, bool>& entry, std::wstring& path) {
        path = entry.first;
        return entry.second;
      });

  // A path named both as a file and as a folder is one path named twice, which the plan leaves to
  // the extraction; such entries are not checked against the others.
  std::set<std::wstring> files, folderEntries;
  for (const auto& [path, isDirectory] : entries) (isDirectory ? folderEntries : files).insert(path);
  const auto twice = [&](const std::wstring& path) { return files.count(path) != 0 && folderEntries.count(path) != 0; };

  std::vector<std::wstring> written(entries.size());
  std::vector<bool> placed(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::wstring& stored = entries[i].first;
    const tolzeb::EntryNames::Placement placement = names.placementOf(stored);
    if (tolzeb::validateStoredPath(stored).failed()) {
      if (placement.path == nullptr || *placement.path != stored) std::abort();  // left for the resolver to refuse
      continue;
    }
    // A stand-in adds at most a few units to a name: only a path near the limit can pass it.
    const size_t names = size_t(std::count(stored.begin(), stored.end(), L'/')) + 1;
    if (placement.path == nullptr) {
      if (stored.size() + 16 * names <= tolzeb::kMaxEntryPathLength) std::abort();
      continue;
    }
    const std::wstring& name = *placement.path;
    if (tolzeb::validateEntryPath(name).failed()) std::abort();
    for (size_t start = 0, end = 0; end != std::wstring::npos; start = end + 1) {
      end = name.find(L'/', start);
      if ((end == std::wstring::npos ? name.size() : end) - start > tolzeb::kMaxNameLength) std::abort();
    }
    if (placement.renamed != (name != stored)) std::abort();
    if (placement.renamed && placement.reason == tolzeb::RenameReason::nameTaken &&
        tolzeb::needsWindowsSafeName(stored)) {
      std::abort();
    }
    written[i] = name;
    placed[i] = !twice(stored);
  }

  std::map<std::wstring, std::wstring> folders;  // stored folder -> its written path
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!placed[i]) continue;
    const std::wstring& stored = entries[i].first;
    size_t depth = 1;
    for (size_t slash = stored.find(L'/'); slash != std::wstring::npos; slash = stored.find(L'/', slash + 1), ++depth) {
      if (twice(stored.substr(0, slash))) continue;
      const auto [known, added] = folders.emplace(stored.substr(0, slash), leading(written[i], depth));
      if (known->second != leading(written[i], depth)) std::abort();
    }
    if (entries[i].second) {
      const auto [known, added] = folders.emplace(stored, written[i]);
      if (known->second != written[i]) std::abort();
    }
    for (size_t j = 0; j < entries.size(); ++j) {
      if (!placed[j] || stored == entries[j].first) continue;
      const bool bothFolders = entries[i].second && entries[j].second;
      if (tolzeb::sameFoldedName(written[i], written[j]) && (!bothFolders || written[i] != written[j])) std::abort();
      if (!entries[i].second && isFolderOf(written[i], written[j])) std::abort();
    }
  }
  return 0;
}
