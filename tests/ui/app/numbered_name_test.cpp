#include "ui/app/tasks/numbered_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/fs.h"
#include "support/scratch_tree.h"

namespace tolzeb::ui {
namespace {

// Free names go on from the number a name already carries, so that keeping both of
// "photos (2).zeb" offers "photos (3).zeb" rather than "photos (2) (2).zeb".
TEST(FirstFreePath, BeginsWithTheNameAndGoesOnFromItsNumber) {
  struct Case {
    std::wstring name;
    std::set<std::wstring> taken;
    std::wstring free;
  } cases[] = {
      {L"photos.zeb", {}, L"photos.zeb"},
      {L"photos.zeb", {L"photos.zeb", L"photos (2).zeb"}, L"photos (3).zeb"},
      {L"photos (2).zeb", {L"photos (2).zeb"}, L"photos (3).zeb"},
      {L"photos (9)", {L"photos (9)"}, L"photos (10)"},
      {L".cache (2)", {L".cache (2)"}, L".cache (3)"},
      // Numbers numberedName never writes belong to the name.
      {L"draft (1).txt", {L"draft (1).txt"}, L"draft (1) (2).txt"},
      {L"take (02).wav", {L"take (02).wav"}, L"take (02) (2).wav"},
      {L" (2).zeb", {L" (2).zeb"}, L" (2) (2).zeb"},
      {L"a.zeb", {L"a.zeb", L"a (2).zeb", L"a (3).zeb"}, L""},  // past the limit of three
  };
  for (const auto& c : cases) {
    const std::wstring free = firstFreePath(
        L"", c.name, [&](const std::wstring& candidate) { return c.taken.count(candidate) != 0; }, 3);
    EXPECT_EQ(free, c.free) << tolzeb::testing::printable(c.name);
  }
}

}  // namespace
}  // namespace tolzeb::ui
