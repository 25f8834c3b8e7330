// A zeb killed without notice (a crash, a user's kill, the machine's shutdown of the process) in the
// middle of its writing leaves no staging file behind: the system removes what the run had not yet
// placed. What stands at the names is what stood there before or the whole new file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "run_program.h"
#include "support/folder_snapshot.h"
#include "support/new_file_claims.h"
#include "support/scratch_tree.h"

namespace tolzeb::cli::testing {
namespace {

using tolzeb::testing::FolderSnapshot;
using tolzeb::testing::printable;
using tolzeb::testing::ScratchTree;

constexpr int kFiles = 400;

std::string killedRunArgument(const std::wstring& path) { return std::string(path.begin(), path.end()); }

std::string contentOf(int i) { return "file " + std::to_string(i) + std::string(2000, char('a' + i % 26)); }

// Bytes no codec shrinks, so that the archive holding them is as large as they are.
std::string unshrinkable(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 0x2545f491;
  for (char& byte : bytes) {
    state = state * 1664525 + 1013904223;
    byte = char(state >> 24);
  }
  return bytes;
}

// The staging files below `root`, with their sizes, that a killed run left and the system should
// have removed with it. A volume that can mark a file for deletion only by a call after the one that makes it (Wine's,
// older systems') keeps the file of a run killed between those two calls: it is empty then, as
// nothing was written to it yet, and any staging file with contents is still a fault.
std::vector<std::string> stagingFilesOutlivingTheRun(const std::wstring& root, bool marksLate) {
  const FolderSnapshot snapshot = tolzeb::testing::snapshotOf(root);
  std::vector<std::string> found;
  for (const char* suffix : {".partial", ".zebtmp"}) {
    for (std::string& path : tolzeb::testing::itemsEndingIn(snapshot, suffix)) {
      const uint64_t size = snapshot.at(path).size;
      if (!marksLate || size != 0) found.push_back(path + " (" + std::to_string(size) + " bytes)");
    }
  }
  return found;
}

#ifndef _WIN32
// Natively the system ends the run as it writes past this size: inside the large file's write, or
// the archive's, after the small files.
constexpr uint64_t kCrashPastBytes = 64 << 10;
#endif

TEST(KilledRuns, LeaveNoStagingFileBehind) {
  ScratchTree tree;
  for (int i = 0; i < kFiles; ++i) tree.writeText(L"many/f" + std::to_wstring(i) + L".txt", contentOf(i));
  const std::string large = unshrinkable(256 << 10);
  tree.writeText(L"many/large.bin", large);
  ASSERT_EQ(
      zeb({"c", killedRunArgument(tree.path(L"many")), "-o", killedRunArgument(tree.path(L"many.zeb")), "--quiet"})
          .exitCode,
      0);
  // An older archive for a run that writes over it, and the files an extraction replaces.
  tree.writeText(L"old/over.zeb", "the user's older archive");
  for (int i = 0; i < kFiles; ++i) tree.writeText(L"old/many/f" + std::to_wstring(i) + L".txt", "old");
  tree.writeText(L"old/many/large.bin", "old");

  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string cue;  // under Windows, killed when its progress shows this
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
#ifdef _WIN32
  const bool marksLate = !tolzeb::testing::newFilesHoldTheirNames(tree.root());
#else
  const bool marksLate = false;
#endif
  int killed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
#ifdef _WIN32
    const ProgramRun run = runProgramKilled(zebPath(), c.arguments, c.cue);
#else
    // One thread, so that the crash lands at the same point on every run: with more, it may find
    // another thread between the two steps of replacing a file (named, then moved), which leave
    // that one file under its staging name (engine/core/staged_file.h).
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--threads", "1"});
    const ProgramRun run = runProgramCrashingPastSize(zebPath(), arguments, kCrashPastBytes);
    EXPECT_TRUE(run.killed) << run.exitCode << ": " << run.err;
#endif
    killed += run.killed ? 1 : 0;
    EXPECT_EQ(stagingFilesOutlivingTheRun(tree.root(), marksLate), std::vector<std::string>{}) << run.err;
  }
  // Under Windows a run may end before its progress shows, on a quick machine; the replacing one,
  // which sends every file to the disk before it takes the old one's place, is stopped midway.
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
  if (tree.exists(L"new/many/large.bin")) {
    EXPECT_TRUE(tree.readText(L"new/many/large.bin") == large);
  }
  const std::string replacedLarge = tree.readText(L"old/many/large.bin");
  EXPECT_TRUE(replacedLarge == "old" || replacedLarge == large) << replacedLarge.size() << " bytes";
  for (const wchar_t* archive : {L"made.zeb", L"old/over.zeb"}) {
    if (!tree.exists(archive) || tree.readText(archive) == "the user's older archive") continue;
    EXPECT_EQ(zeb({"t", killedRunArgument(tree.path(archive))}).exitCode, 0) << printable(archive);
  }
}

}  // namespace
}  // namespace tolzeb::cli::testing
