#include "ui/app/tasks/numbered_name.h"

#include "engine/core/fs.h"
#include "ui/app/shared/path_parts.h"

namespace tolzeb::ui {
namespace {

// Where numberedName puts the number: before the last '.' unless that is the first character.
size_t numberPlace(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos || dot == 0 ? name.size() : dot;
}

// A name numberedName made, split into the name it numbered and its number; n 1 for any other.
struct Numbered {
  std::wstring name;
  uint64_t n = 1;
};

Numbered numberOf(const std::wstring& name) {
  const size_t end = numberPlace(name);
  const size_t open = name.rfind(L" (", end);
  if (open == std::wstring::npos || end < open + 4 || name[end - 1] != L')' || name[open + 2] == L'0') return {name};
  uint64_t n = 0;
  for (size_t i = open + 2; i + 1 < end; ++i) {
    const wchar_t c = name[i];
    if (c < L'0' || c > L'9' || n > UINT64_MAX / 20) return {name};
    n = n * 10 + uint64_t(c - L'0');
  }
  const std::wstring unnumbered = name.substr(0, open) + name.substr(end);
  // Only what numberedName would make again: "report (2).old", not " (2).zeb" or "draft (1)".
  if (n < 2 || numberedName(unnumbered, n) != name) return {name};
  return {unnumbered, n};
}

// The first of numberedName(name, first) and the `limit` - 1 numbers after it whose path, as
// `pathOf` makes it, is not taken; empty when all are.
template <typename PathOf>
std::wstring firstFreeNumbered(const std::wstring& name, uint64_t first, uint64_t limit, const PathPredicate& taken,
                               const PathOf& pathOf) {
  if (name.empty()) return {};
  for (uint64_t tried = 0; tried < limit; ++tried) {
    std::wstring candidate = numberedName(name, first + tried);
    if (!taken(pathOf(candidate))) return candidate;
  }
  return {};
}

}  // namespace

std::wstring numberedName(const std::wstring& name, uint64_t n) {
  if (n <= 1) return name;
  const std::wstring suffix = L" (" + std::to_wstring(n) + L")";
  const size_t place = numberPlace(name);
  return name.substr(0, place) + suffix + name.substr(place);
}

std::wstring firstFreePath(const std::wstring& folder, const std::wstring& name, const PathPredicate& taken,
                           uint64_t limit) {
  const Numbered numbered = numberOf(name);
  const std::wstring free = firstFreeNumbered(numbered.name, numbered.n, limit, taken,
                                              [&](const std::wstring& candidate) { return joinPath(folder, candidate); });
  return free.empty() ? std::wstring() : joinPath(folder, free);
}

std::wstring firstFreeName(const std::wstring& name, const PathPredicate& taken, const std::wstring& folder,
                           uint64_t limit) {
  return firstFreeNumbered(name, 1, limit, taken,
                           [&](const std::wstring& candidate) { return pathInFolder(folder, candidate); });
}

std::wstring freeCreateTarget(const std::wstring& target, const std::wstring& archiveName,
                              const PathPredicate& exists) {
  if (!exists(target)) return target;
  const std::wstring folder = parentFolder(target);
  const std::wstring name = archiveName.empty() ? pathLeaf(target) : archiveName;
  const std::wstring free = firstFreeName(name, exists, folder, kMaxShellNameTries);
  return free.empty() ? std::wstring() : pathInFolder(folder, free);
}

}  // namespace tolzeb::ui
