// Starting tasks from the pages: what each request takes from the page and the settings, what a
// finished task leaves for the window, and how the window shows where a task wrote. The tasks run
// on the real engine over small real archives.
#include "ui/app/tasks/task_starters.h"

#include <gtest/gtest.h>

#include "app_window_fixture.h"
#include "ui/app/pages/compress/compress_page.h"
#include "ui/app/pages/extract/extract_page.h"
#include "ui/app/pages/tools/tools_page.h"
#include "sample_archives.h"
#include "task_test_support.h"

namespace tolzeb::ui::testing {
namespace {

std::string bytesOf(const Password& password) {
  if (!password) return "<none>";
  return std::string(reinterpret_cast<const char*>(password->data()), password->size());
}

// Reads the whole file into a string, or returns "<unreadable>" if opening or reading fails, so
// that a file that cannot be read shows up as a mismatched value in the expectation.
std::string fileText(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) return "<unreadable>";
  std::string text(size_t(file->fileSize().value()), '\0');
  if (file->readAt(0, text.data(), text.size()).failed()) return "<unreadable>";
  return text;
}

// Runs the real window over its fixture host and real services. The tasks run on the engine
// against the archives that SampleArchives lays out.
class TaskStartersTest : public AppWindowTest {
 protected:
  // Clears the field before inserting, so typing into a field that was typed into before replaces
  // its text instead of adding to it.
  void type(TextField& field, const std::wstring& text) {
    field.clear();
    field.insert(text, kTextFieldLimit);
  }
  // Waits for the last queued task to end and hands its end to the window as TaskFinished does.
  TaskSnapshot finishLastTask() {
    // The newest entry is the task that the command just queued, because each test waits for a
    // task to end before it starts another.
    std::vector<TaskEntry> entries = window.services().taskRunner().entries();
    EXPECT_FALSE(entries.empty());
    // Nothing was queued: the failure has already been recorded, and an empty snapshot lets the
    // test carry on without reading a missing entry.
    if (entries.empty()) return {};
    const uint64_t id = entries.back().id;
    // Waits on the runner's own record of the task, then hands TaskFinished to the window
    // directly, so the window's end-of-task handling runs on this thread.
    EXPECT_TRUE(eventually([&] {
      for (const TaskEntry& entry : window.services().taskRunner().entries())
        if (entry.id == id) return isFinished(entry.state);
      return false;
    }));
    // lParam carries the task id, which is how FakeWindow::waitFinished matches the runner's
    // TaskFinished posts.
    window.onAppMessage(uint32_t(AppMessage::TaskFinished), intptr_t(id));
    // What the queue panel holds once the window has handled the finished task.
    return window.state().queue.progress;
  }

  SampleArchives samples;
};

// The page's mode and verify choices (0 and false) override the settings' values (2 and true), and
// the page adds the dictionary choice. Threads, memory, chunk size and block hashes come from the
// settings alone.
TEST_F(TaskStartersTest, ACompressRequestTakesTheSettingsWithThePagesChoicesOnTop) {
  PageState s;
  CompressState compress;
  s.settings.mode = 2;
  s.settings.verify = true;
  s.settings.blockHashes = false;
  s.settings.threads = 4;
  s.settings.memoryBytes = 268435456;
  s.settings.chunkBytes = 524288;
  compress.sources = {L"a", L"b"};
  compress.destination = L"out.zeb";
  compress.mode = 0;
  compress.verify = false;
  compress.dictionary = true;

  TaskRequest request = compressRequest(compress, s.settings);
  EXPECT_EQ(request.kind, TaskKind::Create);
  EXPECT_EQ(request.sources, compress.sources);
  EXPECT_EQ(request.path, L"out.zeb");
  EXPECT_EQ(request.format, ArchiveKind::zeb);
  const CompressionOptions& options = request.compression;
  EXPECT_EQ(options.mode, CompressionMode::lightning);
  EXPECT_FALSE(options.verifyAfterWrite);
  EXPECT_TRUE(options.useDictionary);
  EXPECT_FALSE(options.chunkHashes);
  EXPECT_EQ(options.threads, 4u);
  EXPECT_EQ(options.memoryBudget, 268435456u);
  EXPECT_EQ(options.chunkSize, 524288u);
  // Neither the page nor the settings fields set here touch this, yet the request still carries
  // 600000.
  EXPECT_EQ(options.kdfIterations, 600000u);
  // Encryption is not turned on, so the request carries no password.
  EXPECT_FALSE(options.password);
}

// A password survives only for zeb with encryption on. The recovery percent survives only for zeb
// with recovery on, and is otherwise 0.
TEST_F(TaskStartersTest, OnlyAZebGetsAPasswordAndARecoveryRecord) {
  struct Case {
    ArchiveKind format;
    bool encrypt;
    bool recovery;
    std::string password;
    uint32_t recoveryPercent;
  } cases[] = {
      {ArchiveKind::zeb, true, true, "hunter2", 12},    {ArchiveKind::zeb, false, true, "<none>", 12},
      {ArchiveKind::zeb, true, false, "hunter2", 0},    {ArchiveKind::zip, true, true, "<none>", 0},
      {ArchiveKind::sevenZip, true, true, "<none>", 0}, {ArchiveKind::tar, false, true, "<none>", 0},
      {ArchiveKind::tarGz, true, false, "<none>", 0},
  };
  for (const Case& c : cases) {
    PageState s;
    CompressState compress;
    compress.format = c.format;
    compress.encrypt = c.encrypt;
    compress.recovery = c.recovery;
    // Every case asks for 12 percent, so an expected 0 shows the request dropped it.
    compress.recoveryPercent = 12;
    // Every case has a password typed in, so when one is missing it was the format or the encrypt
    // flag that removed it.
    type(compress.password, L"hunter2");
    TaskRequest request = compressRequest(compress, s.settings);
    EXPECT_EQ(request.format, c.format);
    // The format and flag are streamed into the message so that a failure names its table row.
    EXPECT_EQ(bytesOf(request.compression.password), c.password) << int(c.format) << c.encrypt;
    EXPECT_EQ(request.recoveryPercent, c.recoveryPercent) << int(c.format) << c.recovery;
  }
}

// The page's overwrite choice (2) overrides the settings' choice (0). Restoring times, threads and
// memory come from the settings, while restoring attributes is on although nothing here sets it.
TEST_F(TaskStartersTest, AnExtractRequestTakesThePagesPolicyAndPassword) {
  PageState s;
  ExtractState extract;
  s.settings.overwrite = 0;
  s.settings.restoreTimestamps = false;
  s.settings.threads = 2;
  s.settings.memoryBytes = 134217728;
  extract.archive = L"in.zip";
  extract.destination = L"out";
  extract.selection = {L"a/b.txt"};
  extract.overwrite = 2;
  type(extract.password, L"pässword");

  TaskRequest request = extractRequest(extract, s.settings);
  EXPECT_EQ(request.kind, TaskKind::Extract);
  EXPECT_EQ(request.path, L"in.zip");
  EXPECT_EQ(request.destination, L"out");
  EXPECT_EQ(request.selection, extract.selection);
  EXPECT_EQ(request.extraction.overwrite, OverwritePolicy::overwrite);
  EXPECT_FALSE(request.extraction.restoreTimes);
  EXPECT_TRUE(request.extraction.restoreAttributes);
  EXPECT_EQ(request.extraction.threads, 2u);
  EXPECT_EQ(request.extraction.memoryBudget, 134217728u);
  // The typed wide text arrives as UTF-8 bytes, so the ä becomes two bytes.
  EXPECT_EQ(bytesOf(request.extraction.password), "p\xC3\xA4ssword");

  // An empty field gives no password at all, not an empty one.
  extract.password.clear();
  EXPECT_FALSE(extractRequest(extract, s.settings).extraction.password);
}

// The verify flag alone picks between Verify and Test. Threads, memory and the tools page's
// password go into the compression options in both cases.
TEST_F(TaskStartersTest, ACheckRequestVerifiesOrTestsWithTheSettingsAndTheToolsPassword) {
  Settings settings;
  settings.threads = 8;
  settings.memoryBytes = 1073741824;
  ToolsState tools;
  tools.archive = L"a.zeb";
  type(tools.password, L"pw");
  for (bool verify : {true, false}) {
    TaskRequest request = checkRequest(tools, settings, verify);
    EXPECT_EQ(request.kind, verify ? TaskKind::Verify : TaskKind::Test);
    EXPECT_EQ(request.path, L"a.zeb");
    EXPECT_EQ(request.compression.threads, 8u);
    EXPECT_EQ(request.compression.memoryBudget, 1073741824u);
    EXPECT_EQ(bytesOf(request.compression.password), "pw");
  }
}

// Each form lacks one thing it needs: the compress and extract pages have no destination, and the
// tools archive was never loaded, so it is not listed. None of the four commands queues a task,
// and the panel stays hidden.
TEST_F(TaskStartersTest, AFormThatIsNotReadyStartsNothing) {
  PageState& s = window.state();
  window.pages().compress.state().sources = {samples.sources()};  // no destination
  window.onCommand(Command::StartCompress, -1);
  window.pages().extract.state().archive = samples.zip();  // no destination
  window.onCommand(Command::StartExtract, -1);
  window.pages().tools.state().archive = samples.zeb();  // not listed
  window.onCommand(Command::ToolsVerify, -1);
  window.onCommand(Command::ToolsTestBlocks, -1);
  EXPECT_TRUE(window.services().taskRunner().entries().empty());
  EXPECT_FALSE(s.queue.panelShown);
}

// An older entry is recorded first, so the test can show that the new archive is placed ahead of
// it rather than after it.
TEST_F(TaskStartersTest, AFinishedCreateOfAZipComesFirstInTheHistory) {
  HistoryEntry older;
  older.path = samples.zeb();
  ASSERT_TRUE(window.services().history().add(older));
  PageState& s = window.state();
  window.pages().compress.addSources({samples.sources()});
  window.onCommand(Command::FormatZip, -1);
  window.pages().compress.state().destination = samples.path(L"made.zip");
  // Encrypt was left on from an earlier choice, but a zip is still written, without a password.
  window.pages().compress.state().encrypt = true;  // left on from an earlier choice: a zip is still written without one
  window.onCommand(Command::StartCompress, -1);
  // The panel opens as soon as the task is queued, before it finishes.
  EXPECT_TRUE(s.queue.panelShown);

  TaskSnapshot finished = finishLastTask();
  ASSERT_TRUE(finished.succeeded) << std::string(finished.errorMessage.begin(), finished.errorMessage.end());
  EXPECT_EQ(finished.kind, uint8_t(TaskKind::Create));
  const std::vector<HistoryEntry>& history = window.services().history().entries();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].path, samples.path(L"made.zip"));
  // The history's sizes and time are copied from the finished task's snapshot.
  EXPECT_EQ(history[0].archiveSize, finished.stats.archiveBytes);
  EXPECT_EQ(history[0].inputSize, finished.stats.inputBytes);
  EXPECT_GT(history[0].inputSize, 0u);
  EXPECT_DOUBLE_EQ(history[0].seconds, finished.elapsedSeconds);
  EXPECT_GT(history[0].timestamp, 0u);
  EXPECT_FALSE(history[0].missing);
  EXPECT_EQ(history[1].path, samples.zeb());
  EXPECT_TRUE(s.queue.panelShown) << "the panel keeps showing the result";
  // The written file is really detected as a zip, not a zeb with a zip name.
  EXPECT_EQ(linkedEngine().detectArchiveKind(samples.path(L"made.zip")).value(), ArchiveKind::zip);

  // A fresh History that loads from disk sees the new entry first, which shows that finishing the
  // task saved the history.
  History reloaded;
  reloaded.load();
  ASSERT_FALSE(reloaded.entries().empty());
  EXPECT_EQ(reloaded.entries()[0].path, samples.path(L"made.zip")) << "the history was saved";
}

// A create that found its name taken when it ran wrote under the next free one: the history names
// the archive that was written, not the one that stood there.
TEST(TaskHistoryLine, NamesTheArchiveTheCreateWrote) {
  // historyEntryOf prefers the snapshot's outputPath and falls back to the requested path when
  // outputPath is empty.
  TaskSnapshot created;
  created.kind = uint8_t(TaskKind::Create);
  created.path = L"C:\\backup\\photos.zeb";
  created.outputPath = L"C:\\backup\\photos (2).zeb";
  EXPECT_EQ(historyEntryOf(created, 1).path, L"C:\\backup\\photos (2).zeb");
  created.outputPath.clear();
  EXPECT_EQ(historyEntryOf(created, 1).path, L"C:\\backup\\photos.zeb");
}

// The destination lies under an existing file, so the create fails. The history had no entries
// before and gains none.
TEST_F(TaskStartersTest, AFailedCreateAddsNoHistoryEntry) {
  CompressState& compress = window.pages().compress.state();
  compress.sources = {samples.sources()};
  // The path treats notes.txt as a folder, so no archive can be written there.
  compress.destination = samples.path(L"notes.txt/inside.zeb");  // under a file: cannot be written
  window.onCommand(Command::StartCompress, -1);
  TaskSnapshot finished = finishLastTask();
  EXPECT_TRUE(finished.finished);
  EXPECT_FALSE(finished.succeeded);
  EXPECT_TRUE(window.services().history().entries().empty());
}

// The settings say not to overwrite (0) and the page says replace (2). The stale "old" file is
// replaced with the archive's text, so the page's choice wins.
TEST_F(TaskStartersTest, ExtractingWithThePageSetToReplaceOverwritesWhateverTheSettingsSay) {
  PageState& s = window.state();
  s.settings.overwrite = 0;
  const std::wstring out = samples.path(L"out");
  ASSERT_TRUE(createDirectories(joinPath(out, L"sources")).ok());
  writeFile(joinPath(joinPath(out, L"sources"), L"a.txt"), "old");
  window.pages().extract.state().archive = samples.zip();
  // The page is loaded with the archive before its destination and policy are set.
  window.pages().extract.load();
  window.pages().extract.state().destination = out;
  window.pages().extract.state().overwrite = 2;
  window.onCommand(Command::StartExtract, -1);
  TaskSnapshot finished = finishLastTask();
  ASSERT_TRUE(finished.succeeded) << std::string(finished.errorMessage.begin(), finished.errorMessage.end());
  // This is the text that the sample zip holds for sources/a.txt.
  EXPECT_EQ(fileText(joinPath(joinPath(out, L"sources"), L"a.txt")), "twice the same words\n");
}

// The password is typed between two loads of the locked archive. The second load, made with the
// password, is the one that listed must reflect before the checks run.
TEST_F(TaskStartersTest, TheToolsChecksRunOnTheListedArchiveWithItsPassword) {
  ToolsState& tools = window.pages().tools.state();
  window.pages().tools.load(samples.lockedZeb());
  type(tools.password, kSamplePassword);
  window.pages().tools.load(samples.lockedZeb());
  ASSERT_TRUE(tools.listed);
  // The two checks run in turn, each one waited to its end, so finishLastTask always picks up the
  // one just started.
  for (Command command : {Command::ToolsVerify, Command::ToolsTestBlocks}) {
    window.onCommand(command, -1);
    TaskSnapshot finished = finishLastTask();
    EXPECT_EQ(finished.kind, uint8_t(command == Command::ToolsVerify ? TaskKind::Verify : TaskKind::Test));
    EXPECT_TRUE(finished.succeeded) << std::string(finished.errorMessage.begin(), finished.errorMessage.end());
  }
}

// Find Duplicates is started from the command. Compare is queued directly through the services,
// and the test then checks that each result reaches the tools page without clearing the other.
TEST_F(TaskStartersTest, FinishedDuplicateAndCompareTasksLeaveTheirResultsForTheToolsPage) {
  ToolsState& tools = window.pages().tools.state();
  window.pages().tools.load(samples.zeb());
  ASSERT_TRUE(tools.listed);
  window.onCommand(Command::FindDuplicates, -1);
  ASSERT_TRUE(finishLastTask().succeeded);
  EXPECT_TRUE(tools.duplicatesShown);
  // The sample zeb holds a.txt and b.txt with the same bytes, which gives one group with one
  // redundant copy.
  ASSERT_EQ(tools.duplicates.groups.size(), 1u) << "a.txt and b.txt hold the same bytes";
  EXPECT_EQ(tools.duplicates.redundantCopies, 1u);
  EXPECT_FALSE(tools.comparisonShown);

  TaskRequest compare;
  compare.kind = TaskKind::Compare;
  compare.path = samples.zeb();
  compare.compareFolder = samples.sources();
  compare.deepCompare = true;
  // queueTask returns 0 when nothing is queued, so a nonzero value is the new task's id.
  ASSERT_NE(window.services().queueTask(compare), 0u);
  ASSERT_TRUE(finishLastTask().succeeded);
  EXPECT_TRUE(tools.comparisonShown);
  EXPECT_EQ(tools.comparison.identical, 3u);
  // A comparison result leaves the duplicates shown earlier in place.
  EXPECT_EQ(tools.duplicates.groups.size(), 1u) << "the duplicates stay until the next such task";
}

// Queuing a duplicates search on an archive that does not exist still creates a task. It ends with
// a nonzero error code, and the tools page is given nothing to show.
TEST_F(TaskStartersTest, AFailedToolTaskTakesNoResult) {
  ToolsState& tools = window.pages().tools.state();
  TaskRequest duplicates;
  duplicates.kind = TaskKind::Duplicates;
  duplicates.path = samples.missing();
  ASSERT_NE(window.services().queueTask(duplicates), 0u);
  TaskSnapshot finished = finishLastTask();
  EXPECT_FALSE(finished.succeeded);
  EXPECT_NE(finished.errorCode, 0);
  EXPECT_FALSE(tools.duplicatesShown);
}

// The host's folderOpens and itemShows flags decide whether opening a folder or selecting an item
// succeeds. For example, a file that cannot be selected falls back to opening the sample root with
// no box. A missing file whose folder exists opens that folder straight away. A path whose folder
// is also gone opens nothing and brings up a warning box.
TEST_F(TaskStartersTest, TheOutputIsShownInItsFolderOrABoxSaysWhyNot) {
  const std::wstring folder = samples.sources();
  const std::wstring file = samples.zip();
  const std::wstring missingInFolder = samples.missing();
  const std::wstring missingFolder = samples.path(L"gone/deeper.zeb");
  struct Case {
    const char* name;
    std::wstring path;
    bool folderOpens;
    bool itemShows;
    std::vector<std::wstring> foldersOpened;
    std::vector<std::wstring> itemsShown;
    std::wstring box;
    MessageIcon icon;
  } cases[] = {
      {"nothing recorded",
       L"",
       true,
       true,
       {},
       {},
       L"This job did not record where it wrote.",
       MessageIcon::Information},
      {"a folder", folder, true, true, {folder}, {}, L"", MessageIcon::Information},
      {"a folder that will not open",
       folder,
       false,
       true,
       {folder},
       {},
       L"Could not open this folder:\n\n" + folder,
       MessageIcon::Warning},
      {"a file", file, true, true, {}, {file}, L"", MessageIcon::Information},
      {"a file that cannot be selected",
       file,
       true,
       false,
       {samples.root.path()},
       {file},
       L"",
       MessageIcon::Information},
      {"a file gone from its folder",
       missingInFolder,
       true,
       true,
       {samples.root.path()},
       {},
       L"",
       MessageIcon::Information},
      {"nothing left to show",
       missingFolder,
       true,
       true,
       {},
       {},
       L"Could not show this in Explorer:\n\n" + missingFolder,
       MessageIcon::Warning},
      {"nothing that opens",
       file,
       false,
       false,
       {samples.root.path()},
       {file},
       L"Could not show this in Explorer:\n\n" + file,
       MessageIcon::Warning},
  };
  for (const Case& c : cases) {
    *host = FakeWindowHost();
    host->folderOpens = c.folderOpens;
    host->itemShows = c.itemShows;
    window.services().showOutput(c.path);
    EXPECT_EQ(host->foldersOpened, c.foldersOpened) << c.name;
    EXPECT_EQ(host->itemsShown, c.itemsShown) << c.name;
    if (c.box.empty()) {
      EXPECT_TRUE(host->messages.empty()) << c.name;
    } else {
      ASSERT_EQ(host->messages.size(), 1u) << c.name;
      EXPECT_EQ(host->messages[0].first, c.box) << c.name;
      EXPECT_EQ(host->messages[0].second, c.icon) << c.name;
    }
  }
}

// Open Output opens the outputPath held in the queue panel's snapshot. Open Settings Folder opens
// the folder that contains the settings file.
TEST_F(TaskStartersTest, ThePanelAndTheSettingsPageOpenTheirFolders) {
  window.state().queue.progress.outputPath = samples.sources();
  window.onCommand(Command::OpenOutput, -1);
  EXPECT_EQ(host->foldersOpened, std::vector<std::wstring>{samples.sources()});

  host->foldersOpened.clear();
  std::wstring settingsFolder, settingsName;
  // Splits the settings file path to get the folder that the command should open.
  splitPath(settingsPath(), settingsFolder, settingsName);
  ASSERT_FALSE(settingsFolder.empty());
  window.onCommand(Command::OpenSettingsFolder, -1);
  EXPECT_EQ(host->foldersOpened, std::vector<std::wstring>{settingsFolder});
  // The command creates the settings folder when it does not exist yet, before opening it.
  EXPECT_TRUE(isDirectory(settingsFolder)) << "made when it was not there yet";
}

}  // namespace
}  // namespace tolzeb::ui::testing
