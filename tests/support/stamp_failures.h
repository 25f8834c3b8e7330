// Files the file layer cannot give their time and attributes, for as long as an InjectedStampFailures lives.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/fs_testing.h"

namespace tolzeb::testing {

class InjectedStampFailures {
 public:
  // Every file's time and attributes fail with `error`, as the system would fail them.
  explicit InjectedStampFailures(uint32_t error) {
    fs_testing::setStampFailureForTesting([error] { return error; });
  }
  ~InjectedStampFailures() { fs_testing::setStampFailureForTesting({}); }
  InjectedStampFailures(const InjectedStampFailures&) = delete;
  InjectedStampFailures& operator=(const InjectedStampFailures&) = delete;
};

}  // namespace tolzeb::testing
