// Moves inside held folders that fail as the test says, for as long as an InjectedMoveFailures lives.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/fs.h"
#include "engine/core/fs_testing.h"

namespace tolzeb::testing {

// What the system says when a move is refused: EACCES, or ERROR_ACCESS_DENIED.
inline uint32_t accessDeniedError() { return kPathSeparator == L'/' ? 13u : 5u; }

class InjectedMoveFailures {
 public:
  explicit InjectedMoveFailures(fs_testing::MoveFailure failure) {
    fs_testing::setMoveFailureForTesting(std::move(failure));
  }
  ~InjectedMoveFailures() { fs_testing::setMoveFailureForTesting({}); }
  InjectedMoveFailures(const InjectedMoveFailures&) = delete;
  InjectedMoveFailures& operator=(const InjectedMoveFailures&) = delete;
};

// Refuses every move onto the name `to`.
inline fs_testing::MoveFailure refuseMovesOnto(std::wstring to) {
  return [to = std::move(to)](const std::wstring&, const std::wstring& name) {
    return name == to ? accessDeniedError() : 0u;
  };
}

}  // namespace tolzeb::testing
