// Calls of the file layer's write path that fail as the test says, for as long as an
// InjectedWriteFailures lives: the n-th call of one kind, and every removal where asked.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/fs.h"
#include "engine/core/fs_testing.h"

namespace tolzeb::testing {

// What the system says when a call fails: EIO, or ERROR_NETNAME_DELETED (a share that dropped).
inline uint32_t ioError() { return kPathSeparator == L'/' ? 5u : 64u; }

inline const char* writeCallName(fs_testing::WriteCall call) {
  switch (call) {
    case fs_testing::WriteCall::create:
      return "create";
    case fs_testing::WriteCall::mark:
      return "mark for deletion";
    case fs_testing::WriteCall::createUnnamed:
      return "create without a name";
    case fs_testing::WriteCall::write:
      return "write";
    case fs_testing::WriteCall::flush:
      return "flush";
    case fs_testing::WriteCall::stamp:
      return "stamp";
    case fs_testing::WriteCall::move:
      return "move";
    case fs_testing::WriteCall::close:
      return "close";
    case fs_testing::WriteCall::remove:
      return "remove";
  }
  return "?";
}

// Counts every call of the write path by kind, and fails the `nth` call of `failing` (0: none) with
// `error`; `everyRemoval` fails every removal too, `noUnnamedFiles` every file made without a name
// (the file system cannot: EOPNOTSUPP), so that the run stages under names.
class InjectedWriteFailures {
 public:
  struct Plan {
    fs_testing::WriteCall failing = fs_testing::WriteCall::create;
    int nth = 0;
    uint32_t error = ioError();
    bool everyRemoval = false;
    bool noUnnamedFiles = false;
  };
  explicit InjectedWriteFailures(const Plan& plan) : plan_(plan) {
    fs_testing::setWriteFailureForTesting([this](fs_testing::WriteCall call) -> uint32_t {
      const int seen = ++counts_[call];
      if (call == plan_.failing && seen == plan_.nth) return plan_.error;
      if (call == fs_testing::WriteCall::remove && plan_.everyRemoval) return plan_.error;
      if (call == fs_testing::WriteCall::createUnnamed && plan_.noUnnamedFiles) return 95;  // EOPNOTSUPP
      return 0;
    });
  }
  ~InjectedWriteFailures() { fs_testing::setWriteFailureForTesting({}); }
  InjectedWriteFailures(const InjectedWriteFailures&) = delete;
  InjectedWriteFailures& operator=(const InjectedWriteFailures&) = delete;

  // How many calls of each kind were asked about so far; read once the run is over.
  const std::map<fs_testing::WriteCall, int>& counts() const { return counts_; }

 private:
  Plan plan_;
  std::map<fs_testing::WriteCall, int> counts_;
};

}  // namespace tolzeb::testing
