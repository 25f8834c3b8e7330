// A split killed while the earlier and the new set trade names: each set stays whole on disk, and the part names
// never hold the two mixed. Each kill happens in a child process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "engine/tools/split_merge.h"
#include "split_merge_fixture.h"
#include "support/move_failures.h"

namespace tolzeb {
namespace {

// A part found under a part name or a staging name: the set it belongs to (its count) and its index.
struct FoundPart {
  std::string name;
  bool underPartName = false;
  uint32_t count = 0;
  uint32_t index = 0;
};

using SplitKillDeathTest = SplitMergeTest;

TEST_F(SplitKillDeathTest, AKillWhileThePartsMoveLeavesBothSetsWholeOnDisk) {
  const std::wstring archive = create(L"a.zeb", 1);
  const auto archiveId = [&] {
    const auto bytes = tree_.read(archive);
    ArchiveId id{};
    std::copy(bytes.begin() + 24, bytes.begin() + 40, id.begin());
    return id;
  }();
  // Five earlier parts go aside one by one, then four new parts take the names: nine moves.
  constexpr uint32_t kEarlierCount = 5;
  constexpr uint32_t kNewCount = 4;
  for (uint32_t kill = 1; kill <= kEarlierCount + kNewCount; ++kill) {
    SCOPED_TRACE(kill);
    removePartsAndMore();
    ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
    EXPECT_EXIT(
        {
          uint32_t moves = 0;
          // A new part made without a name is given its staging name (`from` empty) before the moves.
          const testing::InjectedMoveFailures killed([&](const std::wstring& from, const std::wstring&) {
            if (!from.empty() && ++moves == kill) std::_Exit(0);
            return 0u;
          });
          (void)splitArchive(tree_.path(archive), 100000, {});
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");

    std::vector<FoundPart> found;
    for (const auto& [name, item] : testing::snapshotOf(tree_.root())) {
      if (!name.starts_with("a.zeb.") || item.kind != "file") continue;
      const auto bytes = tree_.read(testing::wideOf(name));
      const Result<PartHeader> header = parsePartHeader(bytes.data(), bytes.size());
      ASSERT_TRUE(header.hasValue()) << name;
      EXPECT_EQ(header->archiveId, archiveId);
      EXPECT_EQ(bytes.size(), kPartHeaderSize + header->payloadLength) << name << " is complete";
      const bool underPartName = name.find('.', 6) == std::string::npos;
      if (underPartName) {
        EXPECT_EQ(testing::printable(partFileName(L"a.zeb", header->index)), name);
      }
      found.push_back(FoundPart{name, underPartName, header->count, header->index});
    }
    std::set<uint32_t> setsUnderPartNames;
    std::set<uint32_t> indicesUnderPartNames;
    std::map<uint32_t, std::set<uint32_t>> indicesOfSet;
    for (const FoundPart& part : found) {
      if (part.underPartName) {
        setsUnderPartNames.insert(part.count);
        indicesUnderPartNames.insert(part.index);
      }
      EXPECT_TRUE(indicesOfSet[part.count].insert(part.index).second) << part.name << " is there twice";
    }
    EXPECT_LE(setsUnderPartNames.size(), 1u) << "the part names hold two sets";
    // A set's first parts, so that a merge of what the names hold stops at the first one missing.
    if (!indicesUnderPartNames.empty()) {
      EXPECT_EQ(*indicesUnderPartNames.rbegin(), indicesUnderPartNames.size()) << "the part names hold a gap";
    }
    for (const uint32_t count : {kEarlierCount, kNewCount}) {
      EXPECT_EQ(indicesOfSet[count].size(), count) << "the set of " << count << " is whole on disk";
    }
  }
}

}  // namespace
}  // namespace tolzeb
