// Every call of the write path failing in turn (making the file, writing, flushing, giving it its
// time and attributes, moving it into place, closing it, and removing one left unplaced), for each
// way a file reaches its name: a new extracted file, one that replaces the user's file, one beside a
// file the policy skips, one written under a stand-in name, one entry taken out on its own, and an
// archive created new or over an older one. Whatever fails, the user's old file or the whole new
// one stands at the name, never neither and never a part; no staging file is left (unless it had a
// name, POSIX, and its removal failed too: Windows marks it for deletion as it makes it); and a
// failure says what failed, and, when it came after the new file took its place, that the file is
// in place.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/fs_testing.h"
#include "formats/archive_kind.h"
#include "formats/support/archive_makers.h"
#include "formats/tar/tar_test_stream.h"
#include "support/folder_snapshot.h"
#include "support/new_file_claims.h"
#include "support/scratch_tree.h"
#include "support/write_failures.h"

namespace tolzeb {
namespace {

using fs_testing::WriteCall;
using testing::InjectedWriteFailures;
using testing::printable;
using testing::ScratchTree;
using testing::writeCallName;

const std::string kOld = "the user's own file, older";
const std::string kNew = "the archive's file, whole and new";

// One way a file reaches its name. `prepare` makes what the run reads and what stands before it
// (outside any injected failure); `run` is the command; `name` is the file, below the tree, that
// holds `kOld` before when `replaces`, and that must hold the old file or the whole new one after.
struct Scene {
  std::string label;
  std::function<void(ScratchTree&)> prepare;
  std::function<Status(ScratchTree&)> run;
  std::wstring name;
  bool replaces = false;
  bool archive = false;  // the new file is an archive: whole when it tests sound
};

Status extractWith(ScratchTree& tree, const std::wstring& archive, OverwritePolicy policy, uint32_t threads) {
  const Result<ArchiveKind> kind = detectArchiveKind(tree.path(archive));
  if (kind.failed()) return kind.failure();
  ExtractOptions options;
  options.overwrite = policy;
  options.threads = threads;
  return extractAnyArchive(tree.path(archive), *kind, tree.path(L"out"), {}, options, {}).status();
}

// The source folder "src" with f.txt (and g.txt), made into `archive` by `format`'s writer.
std::function<void(ScratchTree&)> archiveOf(const testing::ArchiveMaker& format, const std::wstring& archive,
                                            bool withSecondFile, bool oldStands) {
  return [&format, archive, withSecondFile, oldStands](ScratchTree& tree) {
    std::vector<std::wstring> sources;
    for (const wchar_t* name : {L"src/f.txt", L"src/g.txt"}) {
      if (sources.size() == (withSecondFile ? 2u : 1u)) break;
      tree.writeText(name, kNew);
      sources.push_back(tree.path(name));
    }
    ASSERT_TRUE(format.create(sources, tree.path(archive)).ok());
    if (oldStands) {
      tree.writeText(L"out/f.txt", kOld);
      // Hidden, which Windows will not let a move replace unless it is cleared first.
      ASSERT_TRUE(setAttributes(tree.path(L"out/f.txt"), kAttributeHidden).ok());
    }
  };
}

std::vector<Scene> scenes() {
  static const testing::ArchiveMaker* zeb = &testing::archiveMakers()[0];
  static const testing::ArchiveMaker* tar = &testing::archiveMakers()[3];
  std::vector<Scene> all;
  all.push_back({"a new file from a .zeb", archiveOf(*zeb, L"a.zeb", false, false),
                 [](ScratchTree& t) { return extractWith(t, L"a.zeb", OverwritePolicy::fail, 1); }, L"out/f.txt"});
  // The replacement's bytes go to the disk on the writing threads, side by side.
  for (const uint32_t threads : {1u, 8u}) {
    const std::string withThreads = " (" + std::to_string(threads) + " threads)";
    all.push_back({"a replaced file from a .zeb" + withThreads, archiveOf(*zeb, L"a.zeb", false, true),
                   [threads](ScratchTree& t) { return extractWith(t, L"a.zeb", OverwritePolicy::overwrite, threads); },
                   L"out/f.txt", true});
  }
  all.push_back({"a new file from a tar", archiveOf(*tar, L"a.tar", false, false),
                 [](ScratchTree& t) { return extractWith(t, L"a.tar", OverwritePolicy::fail, 1); }, L"out/f.txt"});
  // Flushed by the crew too, once it waits to be placed in turn.
  for (const uint32_t threads : {1u, 8u}) {
    const std::string withThreads = " (" + std::to_string(threads) + " threads)";
    all.push_back({"a replaced file from a tar" + withThreads, archiveOf(*tar, L"a.tar", false, true),
                   [threads](ScratchTree& t) { return extractWith(t, L"a.tar", OverwritePolicy::overwrite, threads); },
                   L"out/f.txt", true});
  }
  // f.txt stands and is skipped; g.txt is written beside it.
  all.push_back({"a new file beside a skipped one", archiveOf(*zeb, L"a.zeb", true, true),
                 [](ScratchTree& t) { return extractWith(t, L"a.zeb", OverwritePolicy::skip, 1); }, L"out/g.txt"});
  all.push_back(
      {"a file under a stand-in name",
       [](ScratchTree& tree) { tree.writeFile(L"n.tar", testing::TarStream().file("a:b.txt", kNew).end().bytes()); },
       [](ScratchTree& t) { return extractWith(t, L"n.tar", OverwritePolicy::fail, 1); }, L"out/a_b.txt"});
  // Taken out on its own to a name of the caller's, which replaces nothing.
  all.push_back({"an entry taken out on its own", archiveOf(*zeb, L"a.zeb", false, false),
                 [](ScratchTree& t) {
                   return extractEntryAs(t.path(L"a.zeb"), ArchiveKind::zeb, L"f.txt", t.path(L"out/f.txt"),
                                         ExtractOptions{}, {})
                       .status();
                 },
                 L"out/f.txt"});
  for (const testing::ArchiveMaker* format : {zeb, &testing::archiveMakers()[1]}) {
    for (const bool over : {false, true}) {
      // Every writer stages through the same file; the .zeb writer's output stands for a new one.
      if (!over && format != zeb) continue;
      const std::wstring output = L"out/new" + format->extension;
      all.push_back({std::string(over ? "an archive over an older one, " : "a new archive, ") + format->name,
                     [over, output](ScratchTree& tree) {
                       tree.writeText(L"src/f.txt", kNew);
                       tree.makeDirectory(L"out");
                       if (over) tree.writeText(output, kOld);
                     },
                     [format, output](ScratchTree& t) { return format->create({t.path(L"src")}, t.path(output)); },
                     output, over, true});
    }
  }
  return all;
}

// What stands at the scene's name: "old", "new", "absent" or what else ("a part", "a broken archive").
std::string standing(ScratchTree& tree, const Scene& scene) {
  if (!tree.exists(scene.name)) return "absent";
  if (scene.archive) {
    const std::wstring path = tree.path(scene.name);
    if (tree.readText(scene.name) == kOld) return "old";
    const Result<ArchiveKind> kind = detectArchiveKind(path);
    if (kind.failed()) return "not an archive";
    return testAnyArchive(path, *kind, ExtractOptions{}, {}).hasValue() ? "new" : "a broken archive";
  }
  const std::string text = tree.readText(scene.name);
  return text == kOld ? "old" : text == kNew ? "new" : "a part: '" + text + "'";
}

// The words a failure of each call is told with.
std::vector<std::string> wordsFor(WriteCall call) {
  switch (call) {
    case WriteCall::create:
      return {"Cannot create", "Cannot open for writing"};
    case WriteCall::mark:
    case WriteCall::createUnnamed:
      return {"Cannot create"};
    case WriteCall::write:
      return {"Write failed", "Positioned write failed"};
    case WriteCall::flush:
      return {"Flush failed"};
    case WriteCall::stamp:
      return {"Cannot set times"};
    case WriteCall::move:
      return {"Cannot rename", "Cannot place"};
    case WriteCall::close:
      return {"Cannot close"};
    case WriteCall::remove:
      return {"Cannot delete"};
  }
  return {};
}

struct Outcome {
  Status status;
  std::string standing;
  std::vector<std::string> staging;
  std::string otherFile;  // a skipped file's bytes afterwards
};

Outcome runScene(const Scene& scene, const InjectedWriteFailures::Plan& plan, std::map<WriteCall, int>* counts) {
  ScratchTree tree;
  scene.prepare(tree);
  Outcome outcome;
  {
    InjectedWriteFailures failures(plan);
    outcome.status = scene.run(tree);
    if (counts) *counts = failures.counts();
  }
  outcome.standing = standing(tree, scene);
  outcome.staging = testing::stagingFilesBelow(tree.root());
  if (scene.name == L"out/g.txt") outcome.otherFile = tree.readText(L"out/f.txt");
  (void)setAttributes(tree.path(L"out/f.txt"), kAttributeArchive);
  return outcome;
}

void expectSound(const Scene& scene, const InjectedWriteFailures::Plan& plan, bool named, const Outcome& outcome) {
  const std::string message = outcome.status.ok() ? "" : printable(outcome.status.message());
  SCOPED_TRACE(message);
  // A staging file with a name (staged under names; on POSIX also a replacement, named before it
  // moves) stays only when removing it fails too.
  const bool mayStay = plan.everyRemoval && kPathSeparator == L'/' && (named || scene.replaces);
  EXPECT_LE(outcome.staging.size(), mayStay ? 1u : 0u) << (outcome.staging.empty() ? "" : outcome.staging[0]);
  if (scene.name == L"out/g.txt") {
    EXPECT_EQ(outcome.otherFile, kOld);
  }
  if (outcome.status.ok()) {
    EXPECT_EQ(outcome.standing, "new");
    return;
  }
  EXPECT_EQ(outcome.standing, scene.replaces ? (outcome.standing == "new" ? "new" : "old")
                                             : (outcome.standing == "new" ? "new" : "absent"));
  // Said as what it is: the call that failed, and whether the new file stands all the same.
  bool told = false;
  for (const std::string& words : wordsFor(plan.failing)) told = told || message.find(words) != std::string::npos;
  EXPECT_TRUE(told) << "a failed " << writeCallName(plan.failing) << " told as: " << message;
  EXPECT_EQ(message.find("is in place") != std::string::npos, outcome.standing == "new") << message;
}

TEST(WritePathFailures, TheOldFileOrTheWholeNewOneStandsAndNothingIsLeftBehind) {
  for (const Scene& scene : scenes()) {
    for (const bool named : {false, true}) {
      // Natively also as on a file system that makes no file without a name: staged under names.
      if (named && kPathSeparator != L'/') continue;
      SCOPED_TRACE(scene.label + (named ? ", staged under names" : ""));
      InjectedWriteFailures::Plan clean;
      clean.noUnnamedFiles = named;
      std::map<WriteCall, int> counts;
      const Outcome untouched = runScene(scene, clean, &counts);
      ASSERT_TRUE(untouched.status.ok()) << printable(untouched.status.message());
      ASSERT_EQ(untouched.standing, "new");
      for (const auto& [call, count] : counts) {
        if (call == WriteCall::remove || (named && call == WriteCall::createUnnamed)) continue;
        for (int nth = 1; nth <= count; ++nth) {
          // An archive's writes: its first and its last stand for the others.
          if (call == WriteCall::write && nth != 1 && nth != count) continue;
          // Removal fails alongside a failed write (the file unfinished) and a failed move (the file
          // complete, about to take its name): the two ways a run ends with a file to remove.
          for (const bool everyRemoval : {false, true}) {
            if (everyRemoval && (nth != 1 || (call != WriteCall::write && call != WriteCall::move))) continue;
            SCOPED_TRACE(std::string(writeCallName(call)) + " " + std::to_string(nth) + " of " + std::to_string(count) +
                         (everyRemoval ? ", every removal failing too" : ""));
            InjectedWriteFailures::Plan plan = clean;
            plan.failing = call;
            plan.nth = nth;
            plan.everyRemoval = everyRemoval;
            expectSound(scene, plan, named, runScene(scene, plan, nullptr));
          }
        }
      }
    }
  }
}

// A run killed between the call that makes a file and the one that marks it for deletion (Windows,
// on a volume that cannot mark it in the call that makes it) leaves that file behind, as it was
// made: empty. It is never at the output's name, where a later run that keeps what stands at its
// names would take it for a file extracted: at each such instant the name holds what stood there
// before the run, nothing or the user's old file.
TEST(WritePathFailures, AFileMadeButNotYetMarkedForDeletionIsNeverAtTheOutputsName) {
  for (const Scene& scene : scenes()) {
    SCOPED_TRACE(scene.label);
    ScratchTree tree;
    scene.prepare(tree);
    std::mutex seenMutex;
    std::vector<std::string> seen;  // what stood at the name at each instant a kill would leave a file
    fs_testing::setWriteFailureForTesting([&](WriteCall call) -> uint32_t {
      if (call != WriteCall::mark) return 0;
      const std::lock_guard<std::mutex> lock(seenMutex);
      seen.push_back(standing(tree, scene));
      return 0;
    });
    const Status status = scene.run(tree);
    fs_testing::setWriteFailureForTesting({});
    ASSERT_TRUE(status.ok()) << printable(status.message());
    EXPECT_EQ(standing(tree, scene), "new");
    for (const std::string& before : seen) EXPECT_EQ(before, scene.replaces ? "old" : "absent");
    // On Windows, a volume where a new file does not hold its name from its making marks every file
    // it makes by a call of its own: the instants were there to be looked at.
    if (kPathSeparator != L'/' && !testing::newFilesHoldTheirNames(tree.root())) {
      EXPECT_FALSE(seen.empty());
    }
    (void)setAttributes(tree.path(L"out/f.txt"), kAttributeArchive);
  }
}

// Files that replace others are flushed side by side, many at once, before each is moved over the
// user's: one flush failing among those in flight stops the run at that very file, whichever thread
// flushed it and whenever. The files before it in the archive are placed, it and those after it
// leave the user's files as they were, the failure names it, and every thread count ends the same.
TEST(WritePathFailures, AFlushFailingAmongManyInFlightStopsTheRunAtItsOwnFile) {
  constexpr int kFiles = 150;
  const auto nameOf = [](int i) {
    std::wstring digits = std::to_wstring(i);
    return L"f" + std::wstring(3 - digits.size(), L'0') + digits + L".txt";
  };
  // Told apart by their lengths, which the failing flush is chosen by.
  const auto newText = [](int i) { return kNew + std::string(size_t(i), '+'); };
  for (const testing::ArchiveMaker* format : {&testing::archiveMakers()[0], &testing::archiveMakers()[3]}) {
    // In the first batch of files placed together, and in a later one.
    for (const int failing : {3, 100}) {
      std::string firstMessage;
      for (const uint32_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::string(format->name) + ", file " + std::to_string(failing) + " failing, " +
                     std::to_string(threads) + " threads");
        ScratchTree tree;
        std::vector<std::wstring> sources;
        for (int i = 0; i < kFiles; ++i) {
          tree.writeText(L"src/" + nameOf(i), newText(i));
          sources.push_back(tree.path(L"src/" + nameOf(i)));
          tree.writeText(L"out/" + nameOf(i), kOld);
        }
        const std::wstring archive = L"a" + format->extension;
        ASSERT_TRUE(format->create(sources, tree.path(archive)).ok());
        Status status;
        {
          const uint64_t failingLength = newText(failing).size();
          fs_testing::setFlushFailureForTesting(
              [failingLength](uint64_t length) { return length == failingLength ? testing::ioError() : 0u; });
          status = extractWith(tree, archive, OverwritePolicy::overwrite, threads);
          fs_testing::setFlushFailureForTesting({});
        }
        ASSERT_TRUE(status.failed());
        std::string message = printable(status.message());
        EXPECT_NE(message.find("Flush failed"), std::string::npos) << message;
        EXPECT_NE(message.find(printable(nameOf(failing))), std::string::npos) << message;
        EXPECT_NE(message.find("left as it was"), std::string::npos) << message;
        for (int i = 0; i < kFiles; ++i) {
          EXPECT_EQ(tree.readText(L"out/" + nameOf(i)), i < failing ? newText(i) : kOld) << printable(nameOf(i));
        }
        EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
        const std::string root = printable(tree.root());
        for (size_t at; (at = message.find(root)) != std::string::npos;) message.replace(at, root.size(), "<root>");
        if (threads == 1) firstMessage = message;
        EXPECT_EQ(message, firstMessage);
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
