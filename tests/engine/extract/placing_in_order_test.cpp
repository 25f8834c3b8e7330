// Files a one-at-a-time reader hands over, placed in turn once one of them replaces a file: the tree
// and the count are those of placing each file as it comes, at every thread count.
#include "engine/extract/placing_in_order.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

struct Entry {
  std::wstring path;
  std::string bytes;
};

// Extracts `entries` into "out" as zip, tar and 7z do; `between` runs after each file is finished.
Result<ArchiveStats> extractInTurn(ScratchTree& tree, const std::vector<Entry>& entries, uint32_t threads,
                                   const std::function<void(size_t)>& between = {}) {
  ExtractOptions options;
  options.overwrite = OverwritePolicy::overwrite;
  options.threads = threads;
  TOLZEB_ASSIGN_OR_RETURN(PreparedRoot root, ExtractionRun::prepareRoot(tree.path(L"out")));
  const ProgressCallback progress;  // the run keeps a reference
  ExtractionRun run(tree.path(L"a.archive"), std::move(root), {}, options, progress, 0, entries.size(), L"Exists: ");
  TOLZEB_TRY(run.planNames(entries, [](const Entry& entry, std::wstring& path) {
    path = entry.path;
    return false;
  }));
  return run.ended([&]() -> Result<ArchiveStats> {
    for (size_t i = 0; i < entries.size(); ++i) {
      TOLZEB_ASSIGN_OR_RETURN(const bool writing, run.beginFile(entries[i].path));
      if (!writing) continue;
      TOLZEB_TRY(run.write(entries[i].bytes.data(), entries[i].bytes.size()));
      TOLZEB_TRY(run.finishFile(entries[i].path, 0, 0));
      if (between) between(i);
    }
    return run.finish(entries.size(), 0);
  }());
}

// Enough files after the first replacing one for several batches to wait at once.
std::vector<Entry> manyAfterOneThatReplaces(const std::wstring& replaced) {
  std::vector<Entry> entries{{replaced, "the archive's " + printable(replaced)}};
  for (int i = 0; i < 300; ++i) {
    const std::wstring name = L"d" + std::to_wstring(i % 7) + L"/f" + std::to_wstring(i) + L".txt";
    entries.push_back({name, "the archive's " + printable(name)});
  }
  return entries;
}

TEST(FilesPlacedInOrderTest, APathTheArchiveHoldsTwiceTakesTheLaterCopyOverTheEarlier) {
  for (const uint32_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    ScratchTree tree;
    tree.writeText(L"out/r.txt", "the user's own");
    std::vector<Entry> entries = manyAfterOneThatReplaces(L"r.txt");
    // Both copies while the earlier one waits.
    entries.insert(entries.begin() + 2, {L"twice.txt", "the earlier copy"});
    entries.insert(entries.begin() + 5, {L"twice.txt", "the later copy"});
    const Result<ArchiveStats> run = extractInTurn(tree, entries, threads);
    ASSERT_TRUE(run.hasValue()) << printable(run.failure().message);
    EXPECT_EQ(run->files, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].path != L"twice.txt") {
        EXPECT_EQ(tree.readText(L"out/" + entries[i].path), entries[i].bytes);
      }
    }
    EXPECT_EQ(tree.readText(L"out/twice.txt"), "the later copy");
    EXPECT_TRUE(testing::stagingFilesBelow(tree.root()).empty());
  }
}

}  // namespace
}  // namespace tolzeb
