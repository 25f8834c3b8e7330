// The numbering rule for names that are taken: "Photos.zeb" becomes "Photos (2).zeb".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolzeb::ui {

// n of 0 or 1: the name unchanged; otherwise " (n)" before the last '.' of the name when that
// '.' is not its first character, else at the end: Photos.zeb, 2 -> Photos (2).zeb.
std::wstring numberedName(const std::wstring& name, uint64_t n);

// The first of `limit` numbered names joined to `folder` with this system's separator for which
// `taken` (given that path) is false; empty when all are taken. They begin with `name` itself, and
// one numberedName made goes on from its number: photos.zeb, photos (2).zeb, ... but photos (2).zeb,
// photos (3).zeb, ...
std::wstring firstFreePath(const std::wstring& folder, const std::wstring& name,
                           const std::function<bool(const std::wstring&)>& taken, uint64_t limit);

}  // namespace tolzeb::ui
