// The numbering rule for names that are taken: "Photos.zeb" becomes "Photos (2).zeb".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolzeb::ui {

// n of 0 or 1: the name unchanged; otherwise " (n)" before the last '.' of the name when that
// '.' is not its first character, else at the end: Photos.zeb, 2 -> Photos (2).zeb.
std::wstring numberedName(const std::wstring& name, uint64_t n);

using PathPredicate = std::function<bool(const std::wstring&)>;

// The first of `limit` numbered names joined to `folder` with this system's separator for which
// `taken` (given that path) is false; empty when all are taken. They begin with `name` itself, and
// one numberedName made goes on from its number: photos.zeb, photos (2).zeb, ... but photos (2).zeb,
// photos (3).zeb, ...
std::wstring firstFreePath(const std::wstring& folder, const std::wstring& name, const PathPredicate& taken,
                           uint64_t limit);

// Candidates tried for a free archive or folder name: the name, then "name (2)" to "name (1000)".
inline constexpr uint64_t kMaxShellNameTries = 1000;

// The first of numberedName(name, 1) to numberedName(name, limit) for which
// taken(pathInFolder(folder, candidate)) is false (the name alone); empty when all are taken.
std::wstring firstFreeName(const std::wstring& name, const PathPredicate& taken, const std::wstring& folder,
                           uint64_t limit);

// For an archive or a folder about to be made at `target`: the target while that is free, else the
// first free numbered name of `archiveName` (of the target's own name when empty) in the same
// folder; empty when all are taken. What appeared at the target after planning is never taken.
std::wstring freeCreateTarget(const std::wstring& target, const std::wstring& archiveName,
                              const PathPredicate& exists);

}  // namespace tolzeb::ui
