#include "engine/extract/entry_names.h"

#include "engine/core/fs.h"

namespace tolzeb {
namespace {

// Enough for any honest archive; bounded so that a crafted run of names cannot make planning
// quadratic.
constexpr unsigned kStandInAttempts = 32;

// One more '_' where the last segment's extension begins (or at its end): "a_b.txt" becomes
// "a_b_.txt", so the file keeps its type.
void lengthenStandIn(std::wstring& path) {
  const size_t segment = path.rfind(L'/') + 1;  // npos + 1 == 0
  const size_t dot = path.rfind(L'.');
  const bool hasExtension = dot != std::wstring::npos && dot > segment;
  path.insert(hasExtension ? dot : path.size(), 1, L'_');
}

}  // namespace

bool EntryNames::needsStandIn(const std::wstring& path) {
  return needsWindowsSafeName(path) && validateStoredPath(path).ok();
}

void EntryNames::markTaken(const std::wstring& path, std::unordered_set<std::wstring>& taken) {
  const std::wstring key = pathComparisonKey(path);
  for (size_t end = key.find(L'/'); end != std::wstring::npos; end = key.find(L'/', end + 1)) {
    taken.insert(key.substr(0, end));
  }
  taken.insert(key);
}

void EntryNames::assign(const std::wstring& path, bool isDirectory, std::unordered_set<std::wstring>& taken) {
  std::wstring standIn = windowsSafePath(path);
  // Folders of the same name merge, losing nothing; a file must take a name of its own.
  for (unsigned attempt = 0; !isDirectory && taken.count(pathComparisonKey(standIn)) != 0; ++attempt) {
    if (attempt == kStandInAttempts) {
      standIns_.emplace(path, std::wstring());
      return;
    }
    lengthenStandIn(standIn);
  }
  markTaken(standIn, taken);
  standIns_.emplace(path, std::move(standIn));
}

Result<std::wstring> EntryNames::writtenAs(const std::wstring& storedPath) const {
  const auto found = standIns_.find(storedPath);
  if (found == standIns_.end()) return storedPath;
  if (found->second.empty()) {
    return Failure{StatusCode::already_exists,
                   L"No free name to write this entry under, which Windows cannot hold as it is: " + storedPath};
  }
  return found->second;
}

}  // namespace tolzeb
