// A zeb killed without notice (a crash, a user's kill, the machine's shutdown of the process) in the
// middle of its writing leaves no staging file behind: the system removes what the run had not yet
// placed. What stands at the names is what stood there before or the whole new file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "run_program.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb::cli::testing {
namespace {

using tolzeb::testing::printable;
using tolzeb::testing::ScratchTree;
using tolzeb::testing::stagingFilesBelow;

constexpr int kFiles = 400;

std::string killedRunArgument(const std::wstring& path) { return std::string(path.begin(), path.end()); }

std::string contentOf(int i) { return "file " + std::to_string(i) + std::string(2000, char('a' + i % 26)); }

TEST(KilledRuns, LeaveNoStagingFileBehind) {
  ScratchTree tree;
  for (int i = 0; i < kFiles; ++i) tree.writeText(L"many/f" + std::to_wstring(i) + L".txt", contentOf(i));
  ASSERT_EQ(
      zeb({"c", killedRunArgument(tree.path(L"many")), "-o", killedRunArgument(tree.path(L"many.zeb")), "--quiet"})
          .exitCode,
      0);
  // An older archive for a run that writes over it, and the files an extraction replaces.
  tree.writeText(L"old/over.zeb", "the user's older archive");
  for (int i = 0; i < kFiles; ++i) tree.writeText(L"old/many/f" + std::to_wstring(i) + L".txt", "old");

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string cue;  // killed when its progress shows this
  };
  const Case cases[] = {
      {"extracting new files",
       {"x", killedRunArgument(tree.path(L"many.zeb")), "-o", killedRunArgument(tree.path(L"new"))},
       "Restoring"},
      {"extracting over files",
       {"x", killedRunArgument(tree.path(L"many.zeb")), "-o", killedRunArgument(tree.path(L"old")), "--overwrite",
        "overwrite"},
       "Restoring"},
      {"creating an archive",
       {"c", killedRunArgument(tree.path(L"many")), "-o", killedRunArgument(tree.path(L"made.zeb"))},
       "Writing"},
      {"creating over an archive",
       {"c", killedRunArgument(tree.path(L"many")), "-o", killedRunArgument(tree.path(L"old/over.zeb"))},
       "Writing"},
  };
  int killed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramRun run = runProgramKilled(zebPath(), c.arguments, c.cue);
    killed += run.killed ? 1 : 0;
    EXPECT_EQ(stagingFilesBelow(tree.root()), std::vector<std::string>{}) << run.err;
  }
  // A run may end before its progress shows, on a quick machine; the replacing one, which sends
  // every file to the disk before it takes the old one's place, is stopped midway.
  EXPECT_GE(killed, 1);
  // Every extracted file whole or not there, every replaced one old or new, each archive the older
  // one or a sound new one.
  for (int i = 0; i < kFiles; ++i) {
    const std::wstring name = L"many/f" + std::to_wstring(i) + L".txt";
    if (tree.exists(L"new/" + name)) {
      EXPECT_EQ(tree.readText(L"new/" + name), contentOf(i)) << i;
    }
    const std::string replaced = tree.readText(L"old/" + name);
    EXPECT_TRUE(replaced == "old" || replaced == contentOf(i)) << i << ": " << replaced.size() << " bytes";
  }
  for (const wchar_t* archive : {L"made.zeb", L"old/over.zeb"}) {
    if (!tree.exists(archive) || tree.readText(archive) == "the user's older archive") continue;
    EXPECT_EQ(zeb({"t", killedRunArgument(tree.path(archive))}).exitCode, 0) << printable(archive);
  }
}

}  // namespace
}  // namespace tolzeb::cli::testing
