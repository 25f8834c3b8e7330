// Names of hostile archives through the name plan: whatever the names, each entry is written under
// a name Windows can hold (or refused with code 10), no file shares its name, in any case, with
// another entry or a folder, folders of one name are written under one spelling, and every entry
// below a folder follows that folder's written name.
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

// Bytes from 0x80 up stand for units whose case Windows folds, or pointedly does not.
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
    entries.back().first.push_back(data[i] < 0x80 ? wchar_t(data[i]) : kWideUnits[data[i] & 15]);
  }
  for (auto& [path, isDirectory] : entries) {
    isDirectory = !path.empty() && path.back() == L'/';
    if (isDirectory) path.pop_back();
  }
  const tolzeb::EntryNames names = tolzeb::EntryNames::plan(entries, [](const std::pair<std::wstring, bool>& entry) {
    return std::pair<const std::wstring&, bool>(entry.first, entry.second);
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
    tolzeb::Result<std::wstring> name = names.writtenAs(stored);
    if (name.failed()) {
      if (name.failure().code != tolzeb::StatusCode::already_exists) std::abort();
      continue;
    }
    if (tolzeb::validateStoredPath(stored).failed()) {
      if (*name != stored) std::abort();  // left for the resolver to refuse
      continue;
    }
    if (tolzeb::validateEntryPath(*name).failed()) std::abort();
    written[i] = std::move(name).value();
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
