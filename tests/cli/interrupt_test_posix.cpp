// SIGINT, SIGTERM and SIGHUP during a command cancel it as Ctrl+C does on a Windows console: the
// engine stops, removes what it was staging and the command ends with the exit code of a cancel.
// Each case runs in a child process of its own, since a signal's handling is the whole process's.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/environment.h"
#include "cli/interrupt.h"
#include "cli/zeb.h"
#include "support/folder_snapshot.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb::cli::testing {
namespace {

using tolzeb::testing::changesBetween;
using tolzeb::testing::ScratchTree;

// Sends `signalNumber` to the process when the `nth` progress line of the phase `phase` is shown,
// so that the signal arrives in the middle of that phase's work.
class SignallingConsole final : public Console {
 public:
  SignallingConsole(int signalNumber, std::wstring phase, int nth = 1)
      : signal_(signalNumber), phase_(std::move(phase)), linesLeft_(nth) {}
  void writeOut(std::wstring_view) override {}
  void writeErr(std::wstring_view text) override {
    if (linesLeft_ > 0 && text.find(phase_) != std::wstring_view::npos && --linesLeft_ == 0) raise(signal_);
  }
  void flush() override {}
  bool outputLost() const override { return false; }

 private:
  int signal_;
  std::wstring phase_;
  int linesLeft_;
};

// Runs zeb in this (child) process with the real engine and the real interrupt handling.
int runInterrupted(const std::vector<std::wstring>& arguments, int signalNumber, const std::wstring& phase,
                   int nth = 1) {
  // A test run started in the background ignores SIGINT, and zeb rightly keeps an inherited
  // ignore; here the signal must reach it as it does from a user's terminal.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  watchForInterrupts();
  SignallingConsole console(signalNumber, phase, nth);
  uint64_t now = 0;
  const Environment environment{console, linkedEngine(), systemPasswordReaders(), [&] { return now += 1000; },
                                interruptRequested};
  return runZeb(arguments, environment);
}

// zeb run in this process without signals, to prepare what an interrupted run finds.
class QuietRuns {
 public:
  int run(const std::vector<std::wstring>& arguments) { return runZeb(arguments, environment_); }

 private:
  SignallingConsole console_{0, L"never"};
  uint64_t now_ = 0;
  Environment environment_{console_, linkedEngine(), systemPasswordReaders(), [this] { return now_ += 1000; }};
};

// Files big enough to span several blocks, so that a cancel lands inside the work.
void fillSources(const ScratchTree& tree) {
  for (int i = 0; i < 4; ++i) {
    tree.writeFile(L"src/file" + std::to_wstring(i) + L".bin", tolzeb::testing::randomBytes(700000, uint32_t(i)));
  }
}

TEST(InterruptDeathTest, ASignalCancelsCreationAndLeavesNoStagingFile) {
  // The phase in which each writer has its staging file open.
  const std::pair<const wchar_t*, const wchar_t*> outputs[] = {
      {L"out.zeb", L"Writing"}, {L"out.zip", L"Encoding"}, {L"out.tar", L"Encoding"}, {L"out.7z", L"Encoding"}};
  for (const auto& [output, phase] : outputs) {
    // SIGHUP: the terminal went away.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(tolzeb::testing::printable(output) + " signal " + std::to_string(signalNumber));
      ScratchTree tree;
      fillSources(tree);
      const std::wstring archive = tree.path(output);
      std::vector<std::wstring> arguments{L"c", tree.path(L"src"), L"-o", archive};
      // Small blocks, so that a ".zeb" reports before its last one; other formats report per file.
      if (std::wstring_view(output) == L"out.zeb") arguments.insert(arguments.end(), {L"--chunk", L"256K"});
      EXPECT_EXIT(
          {
            const int code = runInterrupted(arguments, signalNumber, phase);
            const bool clean = !pathExists(archive) && !pathExists(archive + L".partial");
            std::_Exit(code == 6 && clean ? 0 : 100 + code);
          },
          ::testing::ExitedWithCode(0), "");
    }
  }
}

TEST(InterruptDeathTest, ASignalCancelsExtractionAndLeavesNoPartialFile) {
  ScratchTree tree;
  fillSources(tree);
  const std::wstring archive = tree.path(L"a.zeb");
  QuietRuns quiet;
  ASSERT_EQ(quiet.run({L"c", tree.path(L"src"), L"-o", archive, L"--chunk", L"256K", L"--quiet"}), 0);

  EXPECT_EXIT(
      {
        const int code =
            runInterrupted({L"x", archive, L"-o", tree.path(L"out"), L"--threads", L"1"}, SIGINT, L"Restoring");
        // Nothing half-written anywhere: every file there is complete.
        bool clean = true;
        Result<std::vector<FileInfo>> items = enumerateTree(tree.path(L"out"));
        if (items.hasValue()) {
          for (const FileInfo& item : *items) {
            if (!item.isDirectory && item.size != 700000) clean = false;
          }
        }
        std::_Exit(code == 6 && clean ? 0 : 100 + code);
      },
      ::testing::ExitedWithCode(0), "");
}

// A second split stopped half-way, by a cancel or a kill, leaves the earlier set whole under its
// names: the new parts take the names only once every one of them is written.
TEST(InterruptDeathTest, ASplitStoppedHalfWayLeavesTheEarlierSetWhole) {
  for (const int signalNumber : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(signalNumber);
    ScratchTree tree;
    fillSources(tree);
    const std::wstring archive = tree.path(L"a.zeb");
    QuietRuns quiet;
    ASSERT_EQ(quiet.run({L"c", tree.path(L"src"), L"-o", archive, L"--mode", L"lightning", L"--quiet"}), 0);
    ASSERT_EQ(quiet.run({L"split", archive, L"--part-size", L"256K", L"--quiet"}), 0);
    ASSERT_TRUE(pathExists(archive + L".011"));
    const tolzeb::testing::FolderSnapshot before = tolzeb::testing::snapshotOf(tree.root());

    // The third of six parts is being written: two would have replaced earlier parts already.
    const std::vector<std::wstring> arguments{L"split", archive, L"--part-size", L"512K"};
    if (signalNumber == SIGKILL) {
      EXPECT_EXIT(runInterrupted(arguments, signalNumber, L"Writing", 3), ::testing::KilledBySignal(SIGKILL), "");
    } else {
      EXPECT_EXIT(std::_Exit(runInterrupted(arguments, signalNumber, L"Writing", 3)), ::testing::ExitedWithCode(6), "");
    }
    // Only a killed run leaves its staging files, which no later run takes for its own.
    for (const std::string& change : changesBetween(before, tolzeb::testing::snapshotOf(tree.root()))) {
      EXPECT_TRUE(signalNumber == SIGKILL && change.starts_with("+ ") && change.ends_with(".partial file")) << change;
    }
    ASSERT_EQ(quiet.run({L"merge", archive + L".001", L"-o", tree.path(L"merged.zeb"), L"--quiet"}), 0);
    EXPECT_EQ(tree.read(L"merged.zeb"), tree.read(L"a.zeb"));
  }
}

}  // namespace
}  // namespace tolzeb::cli::testing
