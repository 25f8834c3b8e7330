// The tools page's commands: what each queues for the chosen archive, what it asks the dialogs,
// and that nothing is queued for an archive that is not listed or a dialog that was cancelled.
// The tasks run on the real engine over small real archives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "dialog_apartment.h"
#include "engine/core/fs.h"
#include "sample_archives.h"
#include "task_test_support.h"
#include "ui/foundation/file_dialogs.h"

namespace tolzeb::ui::testing {
namespace {

// Returns the file's size in bytes, or 0 when it cannot be opened or its size cannot be read, so
// the merge test's size comparison still runs and fails on a missing output.
uint64_t sizeOf(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) return 0;
  Result<uint64_t> size = file->fileSize();
  return size.failed() ? 0 : size.value();
}

class ToolsCommandsTest : public AppWindowTest {
 protected:
  // The answerer installed by answerDialogs captures this; clearing it here means no dialog shown
  // after the fixture is gone reaches a lambda holding a dangling pointer.
  ~ToolsCommandsTest() override { setFileDialogAnswererForTesting({}); }

  // Each dialog takes the next answer; a dialog beyond them is a cancel.
  void answerDialogs(std::vector<std::optional<std::vector<std::wstring>>> answers) {
    // The answers are captured by value, so the caller's vector may go away. The request is
    // appended to asked before the answer is picked, which makes asked.size() the 1-based number
    // of this dialog.
    setFileDialogAnswererForTesting(
        [this, answers](const FileDialogRequest& request,
                        const PreparedFileDialog&) -> std::optional<std::vector<std::wstring>> {
          asked.push_back(request);
          // With one answer, the first dialog gets answers[0] and the second finds asked.size() ==
          // 2 > 1 and is cancelled. The count is read from asked at call time, so asked must be
          // cleared before the next command for the answers to start again from the first.
          return asked.size() <= answers.size() ? answers[asked.size() - 1] : std::nullopt;
        });
  }
  // Finished tasks stay in the list: the merge test still counts 1 after a cancelled merge, and
  // that 1 is its earlier split.
  size_t queued() { return window.services().taskRunner().entries().size(); }
  // Waits for the newest entry, found by its id, to reach a finished state, then hands the window
  // the TaskFinished message with that id. It returns the queue's progress as the window holds it
  // afterwards. On an empty queue it records a failure and returns a default snapshot.
  TaskSnapshot finishLastTask() {
    std::vector<TaskEntry> entries = window.services().taskRunner().entries();
    EXPECT_FALSE(entries.empty());
    if (entries.empty()) return {};
    const uint64_t id = entries.back().id;
    EXPECT_TRUE(eventually([&] {
      for (const TaskEntry& entry : window.services().taskRunner().entries())
        if (entry.id == id) return isFinished(entry.state);
      return false;
    }));
    // The results the tests read next come through the window's state, so the finish message is
    // handled here, after the task has finished and before the snapshot is read.
    window.onAppMessage(uint32_t(AppMessage::TaskFinished), intptr_t(id));
    return window.state().queue.progress;
  }

  DialogApartment apartment;
  SampleArchives samples;
  // Every request the file dialogs received since the test last cleared it, in order.
  std::vector<FileDialogRequest> asked;
};

// Each command is sent with -1 as its argument. Each task is finished before the next case, so
// every case starts with its own entry last in the list.
TEST_F(ToolsCommandsTest, EachToolQueuesItsKindForTheListedArchive) {
  window.pages().tools.load(samples.protectedZeb());
  ASSERT_TRUE(window.pages().tools.state().listed);
  const struct {
    Command command;
    TaskKind kind;
  } cases[] = {{Command::ToolsVerify, TaskKind::Verify}, {Command::ToolsTestBlocks, TaskKind::Test},
               {Command::Scan, TaskKind::Scan},          {Command::Repair, TaskKind::Repair},
               {Command::Split, TaskKind::Split},        {Command::FindDuplicates, TaskKind::Duplicates}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Cleared first, so the check further down proves that this command showed the queue panel.
    window.state().queue.panelShown = false;
    const size_t before = queued();
    window.onCommand(c.command, -1);
    ASSERT_EQ(queued(), before + 1);
    const TaskEntry entry = window.services().taskRunner().entries().back();
    EXPECT_EQ(entry.kind, uint8_t(c.kind));
    EXPECT_EQ(entry.snapshot.path, samples.protectedZeb());
    EXPECT_TRUE(window.state().queue.panelShown);
    finishLastTask();
  }
}

TEST_F(ToolsCommandsTest, NothingIsQueuedOrAskedWithoutAListedArchive) {
  // The folder dialog would be answered, not cancelled, so an empty asked shows that no dialog was
  // opened at all.
  answerDialogs({std::vector<std::wstring>{samples.sources()}});
  for (Command command : {Command::ToolsVerify, Command::ToolsTestBlocks, Command::BrowseToolsArchive, Command::Scan,
                          Command::Repair, Command::Split, Command::FindDuplicates, Command::CompareWithFolder})
    window.onCommand(command, -1);
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(asked.empty()) << "the compare folder is not asked for";

  // A file that is not an archive has a path but no listing: only split takes it.
  window.pages().tools.load(samples.textFile());
  ASSERT_FALSE(window.pages().tools.state().listed);
  for (Command command : {Command::ToolsVerify, Command::ToolsTestBlocks, Command::Scan, Command::Repair,
                          Command::FindDuplicates, Command::CompareWithFolder})
    window.onCommand(command, -1);
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(asked.empty());
  // Split needs only a path, so the text file that failed to list still yields one task.
  window.onCommand(Command::Split, -1);
  EXPECT_EQ(queued(), 1u);
  finishLastTask();
}

// Only a ".zeb" with a recovery record has anything to scan against or repair from: for a zip, or a
// ".zeb" never given a record, the buttons are not offered and their commands queue nothing.
TEST_F(ToolsCommandsTest, ScanAndRepairAreOfferedOnlyForAZebWithARecoveryRecord) {
  const struct {
    const char* name;
    std::wstring archive;
    bool offered;
  } cases[] = {{"zip", samples.zip(), false},
               {"zeb without a record", samples.zeb(), false},
               {"zeb with a record", samples.protectedZeb(), true}};
  // The tools page must be the one shown for paint() to draw its buttons and record their regions.
  window.services().showPage(Page::Tools);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.pages().tools.load(c.archive);
    ASSERT_TRUE(window.pages().tools.state().listed);
    paint();
    // Disabled controls record no region, so a null region means the button is not offered.
    EXPECT_EQ(region(Command::Scan) != nullptr, c.offered);
    EXPECT_EQ(region(Command::Repair) != nullptr, c.offered);
    EXPECT_NE(region(Command::FindDuplicates), nullptr);
    // Offered cases fire nothing, so queued() stays 0 over the loop and each unoffered attempt
    // must add nothing.
    if (c.offered) continue;
    for (const Command command : {Command::Scan, Command::Repair}) window.onCommand(command, -1);
    EXPECT_EQ(queued(), 0u);
  }
}

TEST_F(ToolsCommandsTest, SplitTakesThePartSizeChosenOnThePage) {
  window.pages().tools.load(samples.zeb());
  window.onCommand(Command::PartSizePreset, 0);  // 10 MiB
  window.onCommand(Command::Split, -1);
  TaskSnapshot split = finishLastTask();
  ASSERT_TRUE(split.succeeded);
  EXPECT_EQ(split.kind, uint8_t(TaskKind::Split));
  EXPECT_EQ(split.parts.partSize, 10u * 1048576);
  // One part: at 10 MiB the whole sample fits in a single piece.
  EXPECT_EQ(split.parts.partCount, 1u);
}

TEST_F(ToolsCommandsTest, MergeAsksForTheFirstPartThenTheOutputNamedByDefault) {
  window.pages().tools.load(samples.zeb());
  // The default part size yields at least one part named after the archive, which the merge then
  // starts from.
  window.onCommand(Command::Split, -1);
  ASSERT_TRUE(finishLastTask().succeeded);
  const std::wstring firstPart = samples.zeb() + L".001";
  const std::wstring merged = samples.path(L"merged.zeb");

  // Cancelling either dialog queues nothing.
  answerDialogs({});
  window.onCommand(Command::MergeParts, -1);
  EXPECT_EQ(asked.size(), 1u);
  // The answerer is set before asked is cleared, which still works because the index is read only
  // when a dialog runs. The first part is answered and the save dialog is cancelled.
  answerDialogs({std::vector<std::wstring>{firstPart}});
  asked.clear();
  window.onCommand(Command::MergeParts, -1);
  EXPECT_EQ(asked.size(), 2u);
  // This 1 is the finished split; the cancelled merge added nothing.
  EXPECT_EQ(queued(), 1u);

  asked.clear();
  answerDialogs({std::vector<std::wstring>{firstPart}, std::vector<std::wstring>{merged}});
  window.onCommand(Command::MergeParts, -1);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, FileDialogKind::Save);
  EXPECT_EQ(asked[1].fileName, L"merged.zeb");
  TaskSnapshot done = finishLastTask();
  EXPECT_TRUE(done.succeeded);
  EXPECT_EQ(done.kind, uint8_t(TaskKind::Merge));
  EXPECT_EQ(done.outputPath, merged);
  // The merged file must have the same size as the archive that was split.
  EXPECT_EQ(sizeOf(merged), sizeOf(samples.zeb()));
}

TEST_F(ToolsCommandsTest, CompareAsksForAFolderAndRemembersItOnceQueued) {
  ToolsState& tools = window.pages().tools.state();
  window.pages().tools.load(samples.zeb());
  answerDialogs({});
  window.onCommand(Command::CompareWithFolder, -1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, L"Compare the archive with which folder?");
  // A cancelled folder dialog queues nothing and leaves compareFolder empty: the folder is stored
  // only with a queued task.
  EXPECT_EQ(queued(), 0u);
  EXPECT_TRUE(tools.compareFolder.empty());

  asked.clear();
  answerDialogs({std::vector<std::wstring>{samples.sources()}});
  window.onCommand(Command::CompareWithFolder, -1);
  EXPECT_EQ(tools.compareFolder, samples.sources());
  ASSERT_TRUE(finishLastTask().succeeded);
  ASSERT_TRUE(tools.comparisonShown);
  EXPECT_TRUE(tools.comparison.hashed) << "the comparison reads the contents";
  // All three sample files match the archive by their contents, so no difference rows are listed.
  EXPECT_EQ(tools.comparison.identical, 3u);
  EXPECT_TRUE(tools.comparison.rows.empty());

  // The task panel words the result too; the card with it is on the tools page only.
  const auto drew = [&](const std::wstring& text) {
    for (const DrawCall& call : canvas.calls())
      if (call.text == text) return true;
    return false;
  };
  // This paint draws the page the window shows at this point, which is not yet the tools page.
  paint();
  EXPECT_FALSE(drew(L"Compare with a folder")) << "the result card shows on the tools page only";
  window.services().showPage(Page::Tools);
  paint();
  EXPECT_TRUE(drew(L"Compare with a folder"));
  EXPECT_TRUE(drew(L"3 identical · 0 differing · 0 only in the archive · 0 only in the folder"));
}

TEST_F(ToolsCommandsTest, ChoosingAnotherArchiveDropsTheShownResults) {
  ToolsState& tools = window.pages().tools.state();
  window.pages().tools.load(samples.zeb());
  window.onCommand(Command::FindDuplicates, -1);
  ASSERT_TRUE(finishLastTask().succeeded);
  ASSERT_TRUE(tools.duplicatesShown);
  answerDialogs({std::vector<std::wstring>{samples.zip()}});
  window.onCommand(Command::ChooseToolsArchive, -1);
  // Loading another archive through the chooser replaces the path and clears the duplicates found
  // for the one before.
  EXPECT_EQ(tools.archive, samples.zip());
  EXPECT_FALSE(tools.duplicatesShown);
  EXPECT_TRUE(tools.duplicates.groups.empty());
}

}  // namespace
}  // namespace tolzeb::ui::testing
