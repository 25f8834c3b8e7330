// Two decodes of one input agree: the same bytes, or failures with the same message.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb::testing {

inline ::testing::AssertionResult sameOutcome(const Result<Bytes>& ours, const Result<Bytes>& reference) {
  if (ours.hasValue() != reference.hasValue())
    return ::testing::AssertionFailure() << (ours.hasValue() ? "only ours decoded" : "only the reference decoded");
  if (ours.hasValue()) {
    if (*ours == *reference) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the decoded bytes differ";
  }
  if (ours.failure().message == reference.failure().message) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the messages differ";
}

}  // namespace tolzeb::testing
