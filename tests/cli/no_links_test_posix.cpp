// A file system with neither RENAME_NOREPLACE nor hard links (some network and FUSE mounts), and
// one with hard links that makes no file without a name and will not remove a name: creating and
// extracting, new and over what stands, work on both; a file that stands at its name after its
// move is never reported as a failure because its staging name could not go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb::cli::testing {
namespace {

using tolzeb::testing::printable;
using tolzeb::testing::ScratchTree;
using tolzeb::testing::stagingFilesBelow;

std::string noLinksArgument(const std::wstring& path) { return std::string(path.begin(), path.end()); }

// zeb run on such a file system: the library answers for it.
ProgramRun zebOn(const std::string& mode, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"TOLZEB_NO_LINKS_MODE=" + mode, std::string("LD_PRELOAD=") + TOLZEB_NO_LINKS_PRELOAD};
  // A sanitizer's runtime asks to be loaded first; the library does not need it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  command.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                    "verify_asan_link_order=0");
  command.push_back(zebPath());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runProgram("/usr/bin/env", command);
}

TEST(NoLinksFileSystem, CreatingAndExtractingWorkNewAndOverWhatStands) {
  for (const std::string mode : {"no links", "unlink"}) {
    SCOPED_TRACE(mode);
    ScratchTree tree;
    tree.writeText(L"src/a.txt", "alpha");
    tree.writeText(L"src/d/b.txt", "beta");
    tree.writeText(L"nl/src/a.txt", "old");
    const std::string archive = noLinksArgument(tree.path(L"n.zeb"));
    for (int round = 0; round < 2; ++round) {  // the second time over the first one's archive
      const ProgramRun created = zebOn(mode, {"c", noLinksArgument(tree.path(L"src")), "-o", archive, "--quiet"});
      ASSERT_EQ(created.exitCode, 0) << created.err;
    }
    EXPECT_EQ(zeb({"t", archive}).exitCode, 0);
    const ProgramRun refused = zebOn(mode, {"x", archive, "-o", noLinksArgument(tree.path(L"nl")), "--quiet"});
    EXPECT_NE(refused.err.find("Destination already exists"), std::string::npos) << refused.err;
    for (const char* policy : {"skip", "overwrite"}) {
      const ProgramRun extracted =
          zebOn(mode, {"x", archive, "-o", noLinksArgument(tree.path(L"nl")), "--overwrite", policy, "--quiet"});
      ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    }
    EXPECT_EQ(tree.readText(L"nl/src/a.txt"), "alpha");
    EXPECT_EQ(tree.readText(L"nl/src/d/b.txt"), "beta");
    // Where names cannot be removed, a placed file may keep its staging name as a second one.
    if (mode == "no links") {
      EXPECT_EQ(stagingFilesBelow(tree.root()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tolzeb::cli::testing
