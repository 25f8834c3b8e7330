// The preview pane's extract and export actions on the previewed entry of a real archive.
#include <atomic>

#include "app_window_fixture.h"
#include "sample_archives.h"
#include "task_test_support.h"

namespace tolzeb::ui::testing {
namespace {

// Fixture that owns its own SampleArchives; each test opens a real archive in the viewer page,
// then sends the preview actions to the window as commands.
class PreviewActionsTest : public AppWindowTest {
 protected:
  // Lists `archive` in the viewer and marks its first file as the previewed entry.
  std::wstring previewFirstFile(const std::wstring& archive) {
    window.pages().viewer.open(archive);
    ViewerState& viewer = window.pages().viewer.state();
    EXPECT_TRUE(viewer.listed);
    // Fills the preview fields by hand instead of running the preview worker. The commands
    // therefore see a ready text preview of the first non-folder entry, in listing order.
    for (const ListedEntry& entry : viewer.entries) {
      if (entry.isDirectory) continue;
      viewer.preview.entryName = entry.path;
      viewer.preview.kind = PreviewKind::Text;
      viewer.preview.state = PreviewState::Ready;
      return entry.path;
    }
    // Reached only when the listing holds nothing but folders, or nothing at all; the test is
    // marked failed but goes on.
    ADD_FAILURE() << "no file listed";
    return {};
  }

  SampleArchives samples;
};

TEST_F(PreviewActionsTest, ExtractingTheEntryFillsTheExtractPageWithItAloneAndThePassword) {
  window.pages().viewer.open(samples.lockedZeb());  // locked: the password is typed, then it is unlocked
  window.pages().viewer.state().password.insert(kSamplePassword, kTextFieldLimit);
  // This opens the locked archive a second time; the password already typed into the field must
  // let it list, which the check on viewer.listed inside the helper requires.
  const std::wstring name = previewFirstFile(samples.lockedZeb());
  window.onCommand(Command::ExtractPreviewed, -1);

  const PageState& s = window.state();
  EXPECT_EQ(s.page, Page::Extract);
  EXPECT_EQ(window.pages().extract.state().archive, samples.lockedZeb());
  // The selection is the previewed entry alone, not the rest of the archive.
  EXPECT_EQ(window.pages().extract.state().selection, std::vector<std::wstring>{name});
  EXPECT_EQ(window.pages().extract.state().password.text, kSamplePassword);
  // The copied password arrives masked, with its caret after its last character.
  EXPECT_EQ(window.pages().extract.state().password.caret, window.pages().extract.state().password.text.size());
  EXPECT_TRUE(window.pages().extract.state().password.masked);
}

// A previewed folder is extracted with everything it holds; it cannot be exported as one file.
TEST_F(PreviewActionsTest, AFolderIsExtractedWithWhatItHoldsAndNotExported) {
  window.pages().viewer.open(samples.zip());
  PageState& s = window.state();
  ASSERT_TRUE(window.pages().viewer.state().listed);
  std::vector<std::wstring> under;
  for (const ListedEntry& entry : window.pages().viewer.state().entries) {
    // Matched by suffix, so the check does not depend on the folders above sub in the entry path.
    if (entry.isDirectory && entry.path.ends_with(L"sub")) window.pages().viewer.state().preview.entryName = entry.path;
    if (entry.path.find(L"sub") != std::wstring::npos) under.push_back(entry.path);
  }
  // The zip is made from sources/, which holds a.txt, b.txt and sub/c.txt, so two paths contain
  // sub: the folder itself and sub/c.txt.
  ASSERT_EQ(under.size(), 2u);
  window.pages().viewer.state().preview.kind = PreviewKind::Folder;
  window.pages().viewer.state().preview.state = PreviewState::Ready;
  // Export on a folder queues nothing: the runner's list stays empty.
  window.onCommand(Command::ExportPreviewed, -1);
  EXPECT_TRUE(window.services().taskRunner().entries().empty());
  window.onCommand(Command::ExtractPreviewed, -1);
  EXPECT_EQ(s.page, Page::Extract);
  // The extract selection is the folder plus everything under it, in listing order, exactly as
  // collected above.
  EXPECT_EQ(window.pages().extract.state().selection, under);
}

// Each case takes a ready preview and spoils one field of it; after that, neither command may
// change the page or queue a task.
TEST_F(PreviewActionsTest, NeitherActionWorksOnANamelessEntryOrAnUnlistedArchive) {
  struct Case {
    const char* what;
    void (*spoil)(ViewerState&);
  } cases[] = {
      {"no name", [](ViewerState& v) { v.preview.entryName.clear(); }},
      {"not listed", [](ViewerState& v) { v.listed = false; }},
  };
  for (const Case& c : cases) {
    // Every case starts again from a fresh ready preview of the plain archive.
    previewFirstFile(samples.zeb());
    c.spoil(window.pages().viewer.state());
    // Forces the viewer page, so that a page change by either command would show in the check
    // below.
    window.services().showPage(Page::Viewer);
    window.onCommand(Command::ExtractPreviewed, -1);
    window.onCommand(Command::ExportPreviewed, -1);
    EXPECT_EQ(window.state().page, Page::Viewer) << c.what;
    EXPECT_TRUE(window.services().taskRunner().entries().empty()) << c.what;
  }
}

TEST_F(PreviewActionsTest, ExportingWritesTheEntryBesideTheArchiveUnderAFreeName) {
  const std::wstring name = previewFirstFile(samples.zeb());
  // The entry's name after its last '/', e.g. x/y.txt gives y.txt; a file of that name is then put
  // beside the archive.
  const std::wstring leaf = name.substr(name.find_last_of(L'/') + 1);
  writeFile(samples.path(leaf), "already here\n");  // never overwritten: the export steps around it
  window.onCommand(Command::ExportPreviewed, -1);

  std::vector<TaskEntry> entries = window.services().taskRunner().entries();
  ASSERT_EQ(entries.size(), 1u);
  // Queuing the export also opens the task panel.
  EXPECT_TRUE(window.state().queue.panelShown);
  // The export runs on the runner's worker; eventually keeps polling until the single entry
  // reaches a finished state.
  ASSERT_TRUE(eventually([&] { return isFinished(window.services().taskRunner().entries().front().state); }));
  const TaskSnapshot done = window.services().taskRunner().entries().front().snapshot;
  // On failure, the wide error message is narrowed character by character for gtest's output.
  EXPECT_TRUE(done.succeeded) << std::string(done.errorMessage.begin(), done.errorMessage.end());
  EXPECT_EQ(done.kind, uint8_t(TaskKind::Export));
  std::wstring folder, exported, archiveFolder, archiveName;
  splitPath(done.outputPath, folder, exported);
  // The archive's full path gives the folder that the export's output folder must equal.
  splitPath(fullPath(samples.zeb()).value(), archiveFolder, archiveName);
  EXPECT_EQ(folder, archiveFolder);
  // The export took a name other than leaf, and the file already there is still on disk.
  EXPECT_NE(exported, leaf);
  EXPECT_TRUE(pathExists(done.outputPath));
  EXPECT_TRUE(pathExists(samples.path(leaf)));
}

// A window whose tasks wait inside a split until the test lets them go.
TEST(PreviewExportWhileBusy, NothingIsQueuedWhileAnotherTaskRuns) {
  tolzeb::testing::TempFolder folder;
  // Points the app's local data at the scratch folder; it is set back to nullopt after the window
  // is gone.
  setLocalAppDataForTesting(folder.path());
  SampleArchives samples;
  std::atomic<bool> entered{false}, release{false};
  EngineCalls engine = linkedEngine();
  // A copy of the linked engine whose split spins until release is set, keeping the split task
  // running for as long as the test needs. It then returns a canceled failure.
  engine.splitArchive = [&](const std::wstring&, uint64_t, const ProgressCallback&) -> Result<SplitResult> {
    entered = true;
    while (!release) std::this_thread::yield();
    return Failure{StatusCode::canceled, L"released"};
  };
  TaskRunnerServices services;
  services.engine = &engine;
  {
    AppWindow window(services);
    window.attachHost(std::make_unique<FakeWindowHost>());
    window.pages().viewer.open(samples.zeb());
    ViewerState& viewer = window.pages().viewer.state();
    ASSERT_TRUE(viewer.listed);
    // The last listed entry becomes the previewed one.
    viewer.preview.entryName = viewer.entries.back().path;
    viewer.preview.kind = PreviewKind::Text;
    TaskRequest split;
    split.kind = TaskKind::Split;
    split.path = samples.zeb();
    // Parts of 65536 bytes.
    split.partSize = 65536;
    ASSERT_NE(window.services().queueTask(split), 0u);
    // Waits until the split is inside the engine call and the runner reports busy, so the export
    // below meets a running task.
    ASSERT_TRUE(eventually([&] { return entered.load() && window.services().taskRunner().busy(); }));
    window.onCommand(Command::ExportPreviewed, -1);
    // Still one entry: the export was refused, not queued behind the split.
    EXPECT_EQ(window.services().taskRunner().entries().size(), 1u);
    release = true;
  }
  setLocalAppDataForTesting(std::nullopt);
}

}  // namespace
}  // namespace tolzeb::ui::testing
