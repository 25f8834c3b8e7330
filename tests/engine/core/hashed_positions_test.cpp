#include "engine/core/hashed_positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolzeb {
namespace {

// Texts claimed in order; every one claimed a second time is found at its first position. Under
// one hash for all, or a hash of their own, through several growths of the table.
TEST(HashedPositionsTest, FindsEachTextAgainWhateverItsHash) {
  for (const bool oneHash : {false, true}) {
    SCOPED_TRACE(oneHash ? "one hash for all" : "hashes of their own");
    std::vector<std::wstring> texts;
    for (int i = 0; i < 500; ++i) texts.push_back(L"name" + std::to_wstring(i));
    const auto hashOf = [&](const std::wstring& text) { return oneHash ? 7u : hashText(text); };
    HashedPositions positions;
    for (uint32_t i = 0; i < texts.size(); ++i) {
      const std::optional<uint32_t> held =
          positions.claim(hashOf(texts[i]), i, [&](uint32_t at) { return texts[at] == texts[i]; });
      EXPECT_FALSE(held.has_value()) << i;
    }
    for (uint32_t i = 0; i < texts.size(); ++i) {
      const std::wstring again = texts[i];
      const std::optional<uint32_t> held = positions.claim(
          hashOf(again), 1000 + i, [&](uint32_t at) { return at < texts.size() && texts[at] == again; });
      ASSERT_TRUE(held.has_value()) << i;
      EXPECT_EQ(*held, i);
    }
  }
}

}  // namespace
}  // namespace tolzeb
