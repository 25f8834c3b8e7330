// The name a writer's new output is to take, and what it may replace there.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace tolzeb {

struct OutputName {
  // An output that replaces the regular file standing at `path` when the run begins, if one does.
  OutputName(std::wstring path) : path(std::move(path)) {}
  OutputName(const wchar_t* path) : path(path) {}

  std::wstring path;
  // Set: an output that replaces nothing at all. It takes `path` only while nothing stands there, from
  // the run's start to the output's move into place; when something does (at the start, or by the time
  // the output is complete), it goes for the name this gives next, a name in the same folder, and so
  // on. An empty name, or the name just found taken: none is left, and the run fails with code 10.
  // On success the output stands under the last name given (under `path` when none was asked for).
  std::function<std::wstring()> nextFreeName;
};

}  // namespace tolzeb
