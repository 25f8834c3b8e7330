// Opening archives and sources: what the command line, a drop, the viewer, the extract page and
// the tools page make of a path, over real archives.
#include "ui/app/pages/open_archive.h"

#include <gtest/gtest.h>

#include "app_window_fixture.h"
#include "sample_archives.h"
#include "task_test_support.h"
#include "ui/foundation/format.h"

namespace tolzeb::ui::testing {
namespace {

// The page messages the tests expect, compared as literal English text with what the viewer,
// extract and tools pages show.
constexpr wchar_t kMissingText[] = L"That file is no longer there";
constexpr wchar_t kFolderText[] = L"That is a folder, not an archive";
constexpr wchar_t kNotAnArchiveText[] = L"This file is not an archive TOLZEB can read";
constexpr wchar_t kWrongPasswordText[] = L"The password is wrong, or the archive has been altered";

// type puts text into a field by clearing it and inserting with kTextFieldLimit as the limit, as
// typing would; samples gives the sample archives and, through path(), names new files in the
// folder they sit in.
class OpenArchiveTest : public AppWindowTest {
 protected:
  void type(TextField& field, const std::wstring& text) {
    field.clear();
    field.insert(text, kTextFieldLimit);
  }

  SampleArchives samples;
};

// One path goes to the viewer when it is missing, empty or named like an archive in any letter
// case, even if its content is none; one folder, ordinary file or file named only ".zip" becomes
// the compress source. Several paths go to the compress page with the missing ones dropped, and
// when none is left the first path is shown in the viewer as missing.
TEST_F(OpenArchiveTest, OpenPathsSendsOneArchiveToTheViewerAndAnythingElseToTheCompressPage) {
  // Files named like archives that are not archives TOLZEB can read.
  for (const wchar_t* name : {L"fake.zeb", L"x.tar.xz", L"x.tar.bz2", L"SHOUT.ZIP"})
    writeFile(samples.path(name), "hello\n");
  // A hidden file whose whole name is an extension, which the table expects to be handled as an
  // ordinary file.
  writeFile(samples.path(L".zip"), "a hidden file's name, not an extension\n");
  struct Case {
    const char* name;
    std::vector<std::wstring> paths;
    Page page;
    std::wstring viewerArchive;
    std::wstring viewerMessage;
    std::vector<std::wstring> sources;
  } cases[] = {
      {"nothing", {}, Page::Home, L"", L"", {}},
      {"one archive", {samples.zeb()}, Page::Viewer, samples.zeb(), L"", {}},
      {"one zip", {samples.zip()}, Page::Viewer, samples.zip(), L"", {}},
      {"one missing path", {samples.missing()}, Page::Viewer, samples.missing(), kMissingText, {}},
      {"one empty path", {L""}, Page::Viewer, L"", kMissingText, {}},
      {"one folder", {samples.sources()}, Page::Compress, L"", L"", {samples.sources()}},
      {"one ordinary file", {samples.textFile()}, Page::Compress, L"", L"", {samples.textFile()}},
      {"a text file named .zeb",
       {samples.path(L"fake.zeb")},
       Page::Viewer,
       samples.path(L"fake.zeb"),
       kNotAnArchiveText,
       {}},
      {"a text file named .tar.xz",
       {samples.path(L"x.tar.xz")},
       Page::Viewer,
       samples.path(L"x.tar.xz"),
       kNotAnArchiveText,
       {}},
      {"a text file named .tar.bz2",
       {samples.path(L"x.tar.bz2")},
       Page::Viewer,
       samples.path(L"x.tar.bz2"),
       kNotAnArchiveText,
       {}},
      {"any letter case",
       {samples.path(L"SHOUT.ZIP")},
       Page::Viewer,
       samples.path(L"SHOUT.ZIP"),
       kNotAnArchiveText,
       {}},
      {"only an extension", {samples.path(L".zip")}, Page::Compress, L"", L"", {samples.path(L".zip")}},
      {"two archives", {samples.zeb(), samples.zip()}, Page::Compress, L"", L"", {samples.zeb(), samples.zip()}},
      {"the missing ones left out",
       {samples.missing(), L"", samples.textFile()},
       Page::Compress,
       L"",
       L"",
       {samples.textFile()}},
      {"nothing that exists",
       {samples.missing(), samples.path(L"other.zip")},
       Page::Viewer,
       samples.missing(),
       kMissingText,
       {}},
  };
  // Every case gets a fresh window with a fake host and the start settings applied, so no page
  // keeps what an earlier case opened.
  for (const Case& c : cases) {
    AppWindow fresh;
    fresh.attachHost(std::make_unique<FakeWindowHost>());
    fresh.applyStartSettings();
    fresh.openPaths(c.paths);
    const PageState& s = fresh.state();
    EXPECT_EQ(s.page, c.page) << c.name;
    EXPECT_EQ(fresh.pages().viewer.state().archive, c.viewerArchive) << c.name;
    EXPECT_EQ(fresh.pages().viewer.state().message, c.viewerMessage) << c.name;
    EXPECT_EQ(fresh.pages().compress.state().sources, c.sources) << c.name;
  }
}

// Compressing a file that is no archive is offered, never done unasked; taken, it becomes the source.
TEST_F(OpenArchiveTest, AFileNoReaderKnowsCanBeCompressedInstead) {
  const std::wstring fake = samples.path(L"fake.zeb");
  writeFile(fake, "hello\n");
  window.openPaths({fake});
  PageState& s = window.state();
  // The viewer only marks the file compressible; the compress page's sources stay empty until
  // CompressInstead is given.
  EXPECT_TRUE(window.pages().viewer.state().compressible);
  EXPECT_TRUE(window.pages().compress.state().sources.empty());
  window.onCommand(Command::CompressInstead, -1);
  EXPECT_EQ(s.page, Page::Compress);
  EXPECT_EQ(window.pages().compress.state().sources, std::vector<std::wstring>{fake});

  // An archive, a missing file or a folder offers nothing of the kind.
  for (const std::wstring& other : {samples.zip(), samples.missing(), samples.sources()}) {
    window.pages().viewer.open(other);
    EXPECT_FALSE(window.pages().viewer.state().compressible) << std::string(other.begin(), other.end());
    window.pages().compress.state().sources.clear();
    window.onCommand(Command::CompressInstead, -1);
    EXPECT_TRUE(window.pages().compress.state().sources.empty());
  }
}

TEST_F(OpenArchiveTest, OneOrdinaryFileProposesAnArchiveBesideIt) {
  window.openPaths({samples.textFile()});
  // One ordinary file proposes its own path with ".zeb" appended as the destination.
  EXPECT_EQ(window.pages().compress.state().destination, samples.textFile() + L".zeb");
}

TEST_F(OpenArchiveTest, AListedArchiveFillsTheViewer) {
  window.pages().viewer.open(samples.zip());
  const PageState& s = window.state();
  EXPECT_EQ(s.page, Page::Viewer);
  EXPECT_TRUE(window.pages().viewer.state().listed);
  EXPECT_TRUE(window.pages().viewer.state().message.empty());
  EXPECT_EQ(window.pages().viewer.state().kind, ArchiveKind::zip);
  EXPECT_FALSE(window.pages().viewer.state().locked);
  // A listing made straight through the engine is the reference, so the viewer must keep every
  // entry, the same last entry and the same sizes.
  Result<ArchiveListing> listing = linkedEngine().listAnyArchive(samples.zip(), ArchiveKind::zip, nullptr, {});
  ASSERT_TRUE(listing.hasValue());
  ASSERT_EQ(window.pages().viewer.state().entries.size(), listing->entries.size());
  EXPECT_EQ(window.pages().viewer.state().entries.back().path, listing->entries.back().path);
  EXPECT_EQ(window.pages().viewer.state().archiveSize, listing->archiveBytes);
  EXPECT_EQ(window.pages().viewer.state().totalSize, listing->totalBytes);
  // Nothing is ticked after an opening, and rows, the display order, start as the entry indices 0,
  // 1, 2 and so on.
  EXPECT_EQ(window.pages().viewer.state().ticked, std::vector<uint8_t>(window.pages().viewer.state().entries.size(), 0));
  ASSERT_EQ(window.pages().viewer.state().rows.size(), window.pages().viewer.state().entries.size());
  for (size_t i = 0; i < window.pages().viewer.state().rows.size(); ++i) EXPECT_EQ(window.pages().viewer.state().rows[i], int32_t(i));
  // Opening asks for a repaint.
  EXPECT_TRUE(window.repaintPending());
}

TEST_F(OpenArchiveTest, WhatCannotBeOpenedIsSaidInTheViewer) {
  // No reader knows a text file, nor random bytes under an archive's name: neither is an archive
  // of a newer version.
  const std::wstring randomZip = samples.path(L"random.zip");
  // Five thousand bytes, each derived from a product of its index, give the same content on every
  // run.
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
  writeFile(randomZip, noise);
  struct Case {
    std::wstring path;
    std::wstring message;
  } cases[] = {
      {samples.missing(), kMissingText},
      {samples.sources(), kFolderText},
      {samples.textFile(), kNotAnArchiveText},
      {randomZip, kNotAnArchiveText},
  };
  for (const Case& c : cases) {
    // The sample archive is opened first, so each failing opening must also clear a listing that
    // is really there; the failed path stays as the archive, with kind unknown and no entries,
    // rows or size.
    window.pages().viewer.open(samples.zeb());
    window.pages().viewer.open(c.path);
    const PageState& s = window.state();
    EXPECT_EQ(s.page, Page::Viewer);
    EXPECT_EQ(window.pages().viewer.state().archive, c.path);
    EXPECT_FALSE(window.pages().viewer.state().listed);
    EXPECT_EQ(window.pages().viewer.state().message, c.message);
    EXPECT_EQ(window.pages().viewer.state().kind, ArchiveKind::unknown);
    EXPECT_TRUE(window.pages().viewer.state().entries.empty());
    EXPECT_TRUE(window.pages().viewer.state().rows.empty());
    EXPECT_EQ(window.pages().viewer.state().archiveSize, 0u);
  }
}

TEST_F(OpenArchiveTest, TheTypedPasswordStaysOnlyForTheSameArchive) {
  ViewerState& viewer = window.pages().viewer.state();
  window.pages().viewer.open(samples.lockedZeb());
  type(viewer.password, L"typed");
  // The caret is moved off the end to show that reopening the same archive keeps the field as it
  // stands, caret included; another archive empties it, caret at 0, text still masked.
  viewer.password.caret = 2;
  window.pages().viewer.open(samples.lockedZeb());
  EXPECT_EQ(viewer.password.text, L"typed");
  EXPECT_EQ(viewer.password.caret, 2u);
  EXPECT_TRUE(viewer.password.masked);

  window.pages().viewer.open(samples.zeb());
  EXPECT_TRUE(viewer.password.text.empty());
  EXPECT_EQ(viewer.password.caret, 0u);
  EXPECT_TRUE(viewer.password.masked);
}

TEST_F(OpenArchiveTest, EveryOpeningDropsThePreviousArchivesSelectionAndView) {
  ViewerState& viewer = window.pages().viewer.state();
  // The next openings are another archive, a missing file, a locked archive and a folder, so the
  // reset must hold whether or not anything gets listed.
  for (const std::wstring& next : {samples.zip(), samples.missing(), samples.lockedZeb(), samples.sources()}) {
    window.pages().viewer.open(samples.zeb());
    ASSERT_TRUE(viewer.listed);
    // Every field the reset covers is moved away from its default before the next opening.
    viewer.ticked.assign(viewer.ticked.size(), 1);
    viewer.selectedRow = 1;
    viewer.sortColumn = SortColumn::Modified;
    viewer.sortAscending = false;
    viewer.draggingSeek = true;
    type(viewer.filter, L"sub");

    window.pages().viewer.open(next);
    EXPECT_EQ(viewer.selectedRow, -1);
    EXPECT_FALSE(viewer.draggingSeek);
    EXPECT_EQ(viewer.sortColumn, SortColumn::Name);
    EXPECT_TRUE(viewer.sortAscending);
    EXPECT_TRUE(viewer.filter.text.empty());
    // The ticks are sized to the new entries, which are empty for an opening that lists nothing.
    EXPECT_EQ(viewer.ticked, std::vector<uint8_t>(viewer.entries.size(), 0));
    EXPECT_EQ(viewer.rows.size(), viewer.entries.size());
  }
}

TEST_F(OpenArchiveTest, ALockedArchiveWaitsForItsPasswordInTheViewer) {
  PageState& s = window.state();
  window.pages().viewer.open(samples.lockedZeb());
  EXPECT_EQ(s.page, Page::Viewer);
  EXPECT_TRUE(window.pages().viewer.state().locked);
  EXPECT_FALSE(window.pages().viewer.state().listed);
  EXPECT_TRUE(window.pages().viewer.state().message.empty());
  EXPECT_TRUE(window.pages().viewer.state().entries.empty());
  // A locked archive puts the shown keyboard focus on the viewer's password field, so the
  // character and Enter below go there.
  EXPECT_EQ(s.focusId, Command::ViewerPassword);
  EXPECT_TRUE(s.showFocus);

  // Enter in the password field unlocks: a wrong password keeps the field focused.
  window.onChar(L'x');
  window.onKeyDown(keys::kEnter);
  EXPECT_EQ(window.pages().viewer.state().message, kWrongPasswordText);
  EXPECT_FALSE(window.pages().viewer.state().listed);
  EXPECT_EQ(s.focusId, Command::ViewerPassword);
  EXPECT_TRUE(s.showFocus);

  // type replaces the stray "x", so the field holds exactly the sample password when Enter is
  // pressed.
  type(window.pages().viewer.state().password, kSamplePassword);
  window.onKeyDown(keys::kEnter);
  EXPECT_TRUE(window.pages().viewer.state().listed);
  EXPECT_TRUE(window.pages().viewer.state().message.empty());
  EXPECT_FALSE(window.pages().viewer.state().entries.empty());
}

TEST_F(OpenArchiveTest, TheProposedExtractFolderIsNeverTheArchiveItself) {
  // Each name loses its archive extension, both parts of ".tar.gz" and ".tar.xz", in any case; a
  // name that is all extension or has none would name the archive itself and gets " (2)", and a
  // bare trailing dot is dropped.
  const std::wstring in = samples.path(L"in");
  struct Case {
    std::wstring name;
    std::wstring folder;
  } cases[] = {
      {L"photos.tar.gz", L"photos"},     {L"gnu.TGZ", L"gnu"},         {L"logs.tar.xz", L"logs"},
      {L"archive.zip", L"archive"},      {L"Backup.ZEB", L"Backup"},
      {L".cache", L".cache (2)"},        {L"noext", L"noext (2)"},     {L"trailing.", L"trailing"},
  };
  for (const Case& c : cases) EXPECT_EQ(proposedExtractFolder(joinPath(in, c.name)), joinPath(in, c.folder)) << c.name;
  // A path with no folder part, and an empty path, propose nothing.
  EXPECT_EQ(proposedExtractFolder(L"photos.zip"), L"") << "no folder to put it in";
  EXPECT_EQ(proposedExtractFolder(L""), L"");
}

// The proposal is a folder to extract into: a folder already there is fine, anything else there
// (the file an archive was made of, beside it) moves it on to the first numbered name that is free.
TEST_F(OpenArchiveTest, TheProposedExtractFolderNeverNamesAFile) {
  struct Case {
    const char* name;
    std::wstring archive;
    std::vector<std::wstring> files;    // made before the proposal
    std::vector<std::wstring> folders;  // made before the proposal
    std::wstring proposed;
  } cases[] = {
      {"nothing there", L"empty/report.zip", {}, {}, L"empty/report"},
      {"a folder there", L"folder/report.zip", {}, {L"folder/report"}, L"folder/report"},
      {"a file there", L"file/notes.txt.zeb", {L"file/notes.txt"}, {}, L"file/notes (2).txt"},
      {"a file and the next name taken",
       L"twice/notes.txt.zeb",
       {L"twice/notes.txt", L"twice/notes (2).txt"},
       {},
       L"twice/notes (3).txt"},
      {"a file there, a folder at the next name",
       L"mixed/notes.txt.zeb",
       {L"mixed/notes.txt"},
       {L"mixed/notes (2).txt"},
       L"mixed/notes (2).txt"},
      {"the archive itself, and its first number taken",
       L"self/.cache",
       {L"self/.cache", L"self/.cache (2)"},
       {},
       L"self/.cache (3)"},
  };
  // Each case works in its own subfolder, the first part of its paths, so earlier cases' files do
  // not get in the way; folders are made before files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::wstring& folder : c.folders) ASSERT_TRUE(createDirectories(samples.path(folder)).ok());
    for (const std::wstring& file : c.files) {
      // Only the text before the first slash is made a folder, which is enough for these one-level
      // paths.
      ASSERT_TRUE(createDirectories(samples.path(file.substr(0, file.find(L'/')))).ok());
      writeFile(samples.path(file), "in the way\n");
    }
    // For file/notes.txt.zeb the ".zeb" goes, leaving notes.txt, a file, so the number goes before
    // the last extension: file/notes (2).txt; a folder at a numbered name, as in mixed, is taken
    // as it is.
    EXPECT_EQ(proposedExtractFolder(samples.path(c.archive)), samples.path(c.proposed));
  }
}

TEST_F(OpenArchiveTest, LoadingTheExtractArchiveListsItAndProposesADestinationOnce) {
  ExtractState& extract = window.pages().extract.state();
  extract.archive = samples.zip();
  // Loading lists the archive and, with no destination yet, proposes the folder named like the
  // archive beside it.
  window.pages().extract.load();
  EXPECT_TRUE(extract.listed);
  EXPECT_TRUE(extract.infoMessage.empty());
  EXPECT_EQ(extract.kind, ArchiveKind::zip);
  EXPECT_FALSE(extract.locked);
  EXPECT_GT(extract.entryCount, 0u);
  EXPECT_GT(extract.totalSize, 0u);
  EXPECT_GT(extract.archiveSize, 0u);
  EXPECT_EQ(extract.destination, samples.path(L"photos"));

  extract.archive = samples.zeb();
  window.pages().extract.load();
  EXPECT_EQ(extract.destination, samples.path(L"photos")) << "a destination already there stays";
  EXPECT_EQ(extract.kind, ArchiveKind::zeb);
}

TEST_F(OpenArchiveTest, TheExtractPageCallsAPasswordWrongOnlyAfterItWasTriedAndUntilItChanges) {
  PageState& s = window.state();
  window.pages().extract.state().archive = samples.lockedZeb();
  window.pages().extract.load();
  EXPECT_TRUE(window.pages().extract.state().locked);
  EXPECT_TRUE(window.pages().extract.state().infoMessage.empty()) << "wrong before any password was typed";

  type(window.pages().extract.state().password, L"not the one");
  window.pages().extract.load();
  EXPECT_EQ(window.pages().extract.state().infoMessage, kWrongPasswordText);

  // Typing, pasting and deleting all change the text the message spoke of.
  s.focusId = Command::ExtractPassword;
  window.onChar(L'x');
  EXPECT_TRUE(window.pages().extract.state().infoMessage.empty()) << "kept after the text changed";
  window.pages().extract.load();
  EXPECT_EQ(window.pages().extract.state().infoMessage, kWrongPasswordText);
  window.onKeyDown(keys::kBackspace);
  EXPECT_TRUE(window.pages().extract.state().infoMessage.empty()) << "kept after a character was deleted";

  // An archive that is no archive keeps its message while a password is typed.
  window.pages().extract.state().archive = samples.textFile();
  // A text file gives the not-an-archive message, which typing in the password field leaves in
  // place.
  window.pages().extract.load();
  EXPECT_EQ(window.pages().extract.state().infoMessage, kNotAnArchiveText);
  window.onChar(L'y');
  EXPECT_EQ(window.pages().extract.state().infoMessage, kNotAnArchiveText);
}

TEST_F(OpenArchiveTest, TheToolsPageNamesAFileThatIsNoArchive) {
  window.pages().tools.load(samples.textFile());
  EXPECT_EQ(window.pages().tools.state().message, kNotAnArchiveText);
}

TEST_F(OpenArchiveTest, LoadingTheExtractArchiveForgetsThePreviousOnesFacts) {
  ExtractState& extract = window.pages().extract.state();
  extract.archive = samples.lockedZeb();
  window.pages().extract.load();
  EXPECT_TRUE(extract.locked);
  EXPECT_FALSE(extract.listed) << "listed without a password";
  EXPECT_TRUE(extract.infoMessage.empty()) << "no password was tried, none can be wrong";
  // Proposed at once: the password is all the form still needs.
  EXPECT_EQ(extract.destination, samples.path(L"locked"));

  type(extract.password, kSamplePassword);
  window.pages().extract.load();
  EXPECT_TRUE(extract.listed);
  EXPECT_TRUE(extract.infoMessage.empty());
  EXPECT_EQ(extract.destination, samples.path(L"locked"));

  // A missing archive must clear every fact of the locked one before it, the counts and sizes as
  // well as locked and listed.
  extract.archive = samples.missing();
  window.pages().extract.load();
  EXPECT_EQ(extract.infoMessage, kMissingText);
  EXPECT_FALSE(extract.listed);
  EXPECT_FALSE(extract.locked) << "a lock of the previous archive would let the password start this one";
  EXPECT_EQ(extract.entryCount, 0u);
  EXPECT_EQ(extract.totalSize, 0u);
  EXPECT_EQ(extract.archiveSize, 0u);

  // With no archive at all, loading clears any message left over.
  extract.archive.clear();
  extract.infoMessage = L"stale";
  window.pages().extract.load();
  EXPECT_TRUE(extract.infoMessage.empty());
}

TEST_F(OpenArchiveTest, ChoosingAToolsArchiveResetsThePageAndKeepsThePasswordOnlyForTheSameOne) {
  PageState& s = window.state();
  // The tools page is shown first so the test can check afterwards that a failed load keeps it
  // shown.
  window.services().showPage(Page::Tools);
  window.pages().tools.load(samples.zeb());
  EXPECT_TRUE(window.pages().tools.state().listed);
  EXPECT_EQ(window.pages().tools.state().kind, ArchiveKind::zeb);
  // The sample archive holds three files; the entry count is files plus folders, and at least one
  // of the format's major and minor numbers is nonzero.
  EXPECT_EQ(window.pages().tools.state().fileCount, 3u);
  EXPECT_EQ(window.pages().tools.state().entryCount, window.pages().tools.state().fileCount + window.pages().tools.state().folderCount);
  EXPECT_GT(window.pages().tools.state().folderCount, 0u);
  EXPECT_GT(window.pages().tools.state().inputBytes, 0u);
  EXPECT_GT(window.pages().tools.state().archiveBytes, 0u);
  EXPECT_GT(window.pages().tools.state().chunkSize, 0u);
  EXPECT_GT(window.pages().tools.state().formatMajor + window.pages().tools.state().formatMinor, 0);

  // Every tools setting is moved off its default, then the same archive is loaded again: the typed
  // password stays, the split size goes back to 25 MiB, and the panels and the comparison are
  // cleared.
  window.pages().tools.state().splitPartMiB = 700;
  window.pages().tools.state().duplicatesShown = true;
  window.pages().tools.state().comparisonShown = true;
  window.pages().tools.state().compareFolder = L"elsewhere";
  window.pages().tools.state().comparison.identical = 4;
  type(window.pages().tools.state().password, L"typed");
  window.pages().tools.load(samples.zeb());
  EXPECT_EQ(window.pages().tools.state().password.text, L"typed");
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 25u);
  EXPECT_FALSE(window.pages().tools.state().duplicatesShown);
  EXPECT_FALSE(window.pages().tools.state().comparisonShown);
  EXPECT_TRUE(window.pages().tools.state().compareFolder.empty());
  EXPECT_EQ(window.pages().tools.state().comparison.identical, 0u);

  // Another path, here a missing one, clears the password and leaves it masked.
  window.pages().tools.load(samples.missing());
  EXPECT_TRUE(window.pages().tools.state().password.text.empty());
  EXPECT_TRUE(window.pages().tools.state().password.masked);
  EXPECT_EQ(window.pages().tools.state().message, kMissingText);
  EXPECT_FALSE(window.pages().tools.state().listed);
  EXPECT_EQ(window.pages().tools.state().fileCount, 0u);
  EXPECT_EQ(window.pages().tools.state().kind, ArchiveKind::unknown);
  EXPECT_EQ(s.page, Page::Tools) << "the tools page stays shown";
}

TEST_F(OpenArchiveTest, ALockedToolsArchiveListsWithThePasswordTypedAndEnter) {
  PageState& s = window.state();
  window.services().showPage(Page::Tools);
  window.pages().tools.load(samples.lockedZeb());
  EXPECT_TRUE(window.pages().tools.state().locked);
  EXPECT_FALSE(window.pages().tools.state().listed);
  EXPECT_TRUE(window.pages().tools.state().message.empty());
  EXPECT_EQ(s.focusId, Command::ToolsPassword);
  EXPECT_TRUE(s.showFocus);

  // The focus sits on the tools password field after the locked load, so 'x' goes there and Enter
  // tries it.
  window.onChar(L'x');
  window.onKeyDown(keys::kEnter);
  EXPECT_EQ(window.pages().tools.state().message, kWrongPasswordText);
  EXPECT_EQ(s.focusId, Command::ToolsPassword);

  type(window.pages().tools.state().password, kSamplePassword);
  window.onKeyDown(keys::kEnter);
  EXPECT_TRUE(window.pages().tools.state().listed);
  EXPECT_TRUE(window.pages().tools.state().message.empty());
  EXPECT_EQ(window.pages().tools.state().fileCount, 3u);
  EXPECT_EQ(s.page, Page::Tools);
}

TEST_F(OpenArchiveTest, ExtractingEverythingFromTheViewerFillsTheExtractPage) {
  PageState& s = window.state();
  window.pages().viewer.open(samples.lockedZeb());
  // The viewer is unlocked with the sample password, and the extract page is given a stale
  // selection and password that the hand-over must replace.
  type(window.pages().viewer.state().password, kSamplePassword);
  window.onCommand(Command::UnlockViewer, -1);
  ASSERT_TRUE(window.pages().viewer.state().listed);
  window.pages().extract.state().selection = {L"left over"};
  type(window.pages().extract.state().password, L"old");

  window.onCommand(Command::ExtractAllFromViewer, -1);
  EXPECT_EQ(s.page, Page::Extract);
  EXPECT_EQ(window.pages().extract.state().archive, samples.lockedZeb());
  EXPECT_TRUE(window.pages().extract.state().selection.empty());
  EXPECT_EQ(window.pages().extract.state().password.text, kSamplePassword);
  // The copied password leaves the caret at its end with the anchor on it, so nothing is selected.
  EXPECT_EQ(window.pages().extract.state().password.caret, window.pages().extract.state().password.text.size());
  EXPECT_EQ(window.pages().extract.state().password.anchor, window.pages().extract.state().password.caret);
  EXPECT_TRUE(window.pages().extract.state().password.masked);
  EXPECT_TRUE(window.pages().extract.state().listed);
  EXPECT_TRUE(window.pages().extract.state().locked);
  EXPECT_EQ(window.pages().extract.state().destination, samples.path(L"locked"));
}

TEST_F(OpenArchiveTest, ExtractingTheTickedEntriesTakesThemInListingOrder) {
  PageState& s = window.state();
  window.pages().viewer.open(samples.zip());
  ASSERT_GE(window.pages().viewer.state().entries.size(), 3u);
  // Two files, the first and the last in the listing.
  size_t first = window.pages().viewer.state().entries.size(), last = 0;
  for (size_t i = 0; i < window.pages().viewer.state().entries.size(); ++i) {
    if (window.pages().viewer.state().entries[i].isDirectory) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, last);
  window.pages().viewer.state().ticked[last] = 1;
  window.pages().viewer.state().ticked[first] = 1;
  // rows is set to the reverse order to show that the selection follows entry indices, not the
  // display order.
  window.pages().viewer.state().rows = {int32_t(last), int32_t(first)};  // a display order of its own does not matter

  window.onCommand(Command::ExtractTicked, -1);
  EXPECT_EQ(s.page, Page::Extract);
  EXPECT_EQ(window.pages().extract.state().selection,
            (std::vector<std::wstring>{window.pages().viewer.state().entries[first].path, window.pages().viewer.state().entries[last].path}));
  EXPECT_TRUE(window.pages().extract.state().listed);
}

// A ticked folder stands for everything under it: the extraction the viewer hands over asks for the
// folder's files too, and they are written, in each kind of archive the viewer lists.
TEST_F(OpenArchiveTest, ATickedFolderIsExtractedWithEverythingUnderIt) {
  ViewerState& viewer = window.pages().viewer.state();
  int round = 0;
  for (const std::wstring& archive : {samples.zeb(), samples.zip()}) {
    SCOPED_TRACE(std::string(archive.begin(), archive.end()));
    window.pages().viewer.open(archive);
    ASSERT_TRUE(viewer.listed);
    std::wstring folder, file;
    for (size_t i = 0; i < viewer.entries.size(); ++i) {
      const ListedEntry& entry = viewer.entries[i];
      // The folder ending in "sub" is ticked, and its file sub/c.txt is remembered: the viewer
      // must hand over the folder first, then the file under it.
      if (entry.isDirectory && entry.path.ends_with(L"sub")) {
        folder = entry.path;
        viewer.ticked[i] = 1;
      }
      if (entry.path.ends_with(L"sub/c.txt")) file = entry.path;
    }
    ASSERT_FALSE(folder.empty());
    window.onCommand(Command::ExtractTicked, -1);
    EXPECT_EQ(window.pages().extract.state().selection, (std::vector<std::wstring>{folder, file}));

    // round gives each archive's extraction a destination folder of its own.
    const std::wstring destination = samples.path(L"out" + std::to_wstring(++round));
    window.pages().extract.state().destination = destination;
    window.onCommand(Command::StartExtract, -1);
    // The extraction runs as a task; the test waits until the last task entry has finished, then
    // reads its snapshot.
    ASSERT_TRUE(eventually([&] {
      const std::vector<TaskEntry> entries = window.services().taskRunner().entries();
      return !entries.empty() && isFinished(entries.back().state);
    }));
    const TaskSnapshot done = window.services().taskRunner().entries().back().snapshot;
    EXPECT_TRUE(done.succeeded);
    // Only the one file under the folder is counted as extracted.
    EXPECT_EQ(done.stats.files, 1u);
    std::wstring written = destination;
    // The entry path is split at each '/' and joined onto the destination piece by piece; when no
    // slash is left, substr with npos takes the rest and the loop ends.
    for (size_t from = 0, slash = 0; slash != std::wstring::npos; from = slash + 1) {
      slash = file.find(L'/', from);
      written = joinPath(written, file.substr(from, slash == std::wstring::npos ? slash : slash - from));
    }
    EXPECT_TRUE(pathExists(written)) << "the folder's file was not written";
    // Clearing finished tasks keeps back() on the next round's own task.
    window.services().taskRunner().clearFinished();
  }
}

// The rail's, the toolbar's and the home page's Extract take the archive open in the viewer (they
// opened an empty page); an archive the extract page chose itself stays unless they come from the
// viewer.
TEST_F(OpenArchiveTest, ExtractCommandsTakeTheArchiveOpenInTheViewer) {
  // The viewer's archive is taken when the viewer listed it or found it locked: from the viewer it
  // replaces the page's own, from home only when the page has none; the text file, which the
  // viewer could not list, leaves the page empty.
  struct Case {
    const char* name;
    std::wstring viewerArchive;   // empty: nothing opened
    std::wstring extractArchive;  // the extract page's own, empty for none
    Page from;
    std::wstring expected;
  } cases[] = {
      {"from the viewer", samples.zip(), L"", Page::Viewer, samples.zip()},
      {"from the viewer over the page's own", samples.zip(), samples.zeb(), Page::Viewer, samples.zip()},
      {"from home, the page has none", samples.zip(), L"", Page::Home, samples.zip()},
      {"from home, the page has its own", samples.zip(), samples.zeb(), Page::Home, samples.zeb()},
      {"a locked archive goes too", samples.lockedZeb(), L"", Page::Viewer, samples.lockedZeb()},
      {"a file that is no archive stays behind", samples.textFile(), L"", Page::Viewer, L""},
      {"nothing open", L"", samples.zeb(), Page::Home, samples.zeb()},
  };
  // Each of the three commands runs every case on a fresh window, and the leftover selection must
  // be cleared every time.
  for (const Command command : {Command::ShowExtract, Command::ExtractArchive, Command::ExtractCard}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << command);
      AppWindow fresh;
      fresh.attachHost(std::make_unique<FakeWindowHost>());
      fresh.applyStartSettings();
      PageState& s = fresh.state();
      if (!c.viewerArchive.empty()) fresh.pages().viewer.open(c.viewerArchive);
      fresh.pages().extract.state().archive = c.extractArchive;
      // Loading gives the page's own archive its listing and facts, as if the page had chosen it.
      fresh.pages().extract.load();
      fresh.pages().extract.state().selection = {L"left over"};
      fresh.services().showPage(c.from);
      fresh.onCommand(command, -1);
      EXPECT_EQ(s.page, Page::Extract);
      EXPECT_EQ(fresh.pages().extract.state().archive, c.expected);
      EXPECT_TRUE(fresh.pages().extract.state().selection.empty());
      // Only the two plain sample archives can be listed; the locked one, or no archive at all,
      // leaves the page unlisted.
      EXPECT_EQ(fresh.pages().extract.state().listed, c.expected == samples.zip() || c.expected == samples.zeb());
    }
  }
}

TEST_F(OpenArchiveTest, ExtractingTickedWithNothingTickedHandsOverTheArchiveButForgetsTheOldFacts) {
  PageState& s = window.state();
  window.pages().extract.state().archive = samples.zip();
  window.pages().extract.load();
  ASSERT_TRUE(window.pages().extract.state().listed);
  // locked is forced on so the test can see the hand-over clear it.
  window.pages().extract.state().locked = true;

  window.pages().viewer.open(samples.zeb());
  // With nothing ticked the viewer stays shown, yet the extract page takes the viewer's archive
  // and drops everything it knew of the old one.
  window.onCommand(Command::ExtractTicked, -1);
  EXPECT_EQ(s.page, Page::Viewer);
  EXPECT_EQ(window.pages().extract.state().archive, samples.zeb());
  EXPECT_TRUE(window.pages().extract.state().selection.empty());
  EXPECT_FALSE(window.pages().extract.state().listed);
  EXPECT_FALSE(window.pages().extract.state().locked);
  EXPECT_EQ(window.pages().extract.state().entryCount, 0u);
  EXPECT_EQ(window.pages().extract.state().totalSize, 0u);
  EXPECT_EQ(window.pages().extract.state().archiveSize, 0u);
  EXPECT_TRUE(window.pages().extract.state().infoMessage.empty());
}

TEST_F(OpenArchiveTest, AViewerWithoutAListingHandsNothingOver) {
  PageState& s = window.state();
  // A missing file gives the viewer no listing, so neither extract command switches page or hands
  // an archive over.
  window.pages().viewer.open(samples.missing());
  window.onCommand(Command::ExtractAllFromViewer, -1);
  window.onCommand(Command::ExtractTicked, -1);
  EXPECT_EQ(s.page, Page::Viewer);
  EXPECT_TRUE(window.pages().extract.state().archive.empty());
}

TEST_F(OpenArchiveTest, TheExtractAndToolsPagesOpenTheirArchiveInTheViewer) {
  PageState& s = window.state();
  window.pages().extract.state().archive = samples.zip();
  // Browsing from the extract page opens its archive in the viewer and shows the viewer; the tools
  // page's browse does the same with its own archive.
  window.onCommand(Command::BrowseExtractArchive, -1);
  EXPECT_EQ(s.page, Page::Viewer);
  EXPECT_EQ(window.pages().viewer.state().archive, samples.zip());
  EXPECT_TRUE(window.pages().viewer.state().listed);

  window.pages().tools.state().archive = samples.zeb();
  window.onCommand(Command::BrowseToolsArchive, -1);
  EXPECT_EQ(window.pages().viewer.state().archive, samples.zeb());
  EXPECT_TRUE(window.pages().viewer.state().listed);
}

}  // namespace
}  // namespace tolzeb::ui::testing
