// A file waiting to be placed whose name another program takes meanwhile: the placing stops there,
// as placing each file as it comes would, and no file after it is placed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/extract/extraction_run.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

TEST(FilesPlacedInOrderPosixTest, ANameTakenWhileItsFileWaitsStopsThePlacingThere) {
  for (const uint32_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    ScratchTree tree;
    tree.writeText(L"out/r.txt", "the user's own");
    const std::vector<std::wstring> names = {L"r.txt", L"n.txt", L"m.txt"};
    ExtractOptions options;
    options.overwrite = OverwritePolicy::overwrite;
    options.threads = threads;
    Result<PreparedRoot> root = ExtractionRun::prepareRoot(tree.path(L"out"));
    ASSERT_TRUE(root.hasValue());
    const ProgressCallback progress;  // the run keeps a reference
    ExtractionRun run(tree.path(L"a.archive"), std::move(root).value(), {}, options, progress, 0, names.size(),
                      L"Exists: ");
    ASSERT_TRUE(run.planNames(names,
                              [](const std::wstring& name, std::wstring& path) {
                                path = name;
                                return false;
                              })
                    .ok());
    const Result<ArchiveStats> ended = run.ended([&]() -> Result<ArchiveStats> {
      for (const std::wstring& name : names) {
        TOLZEB_ASSIGN_OR_RETURN(const bool writing, run.beginFile(name));
        EXPECT_TRUE(writing);
        TOLZEB_TRY(run.write("the archive's", 13));
        TOLZEB_TRY(run.finishFile(name, 0, 0));
        // Another program, after n.txt was opened at a free name and finished, before it is placed.
        if (name == L"n.txt") tree.writeText(L"out/n.txt", "another program's");
      }
      return run.finish(names.size(), 0);
    }());
    ASSERT_TRUE(ended.failed());
    EXPECT_EQ(ended.failure().code, StatusCode::already_exists) << printable(ended.failure().message);
    EXPECT_EQ(ended.failure().facts.filesKept, 1u);
    EXPECT_EQ(tree.readText(L"out/r.txt"), "the archive's");
    EXPECT_EQ(tree.readText(L"out/n.txt"), "another program's");
    EXPECT_FALSE(tree.exists(L"out/m.txt"));
    EXPECT_TRUE(testing::stagingFilesBelow(tree.root()).empty());
  }
}

}  // namespace
}  // namespace tolzeb
