// The command dispatcher, driven as the user drives it: clicks on painted regions where the
// control is painted, onCommand where its page is painted by a later piece of work.
#include <gtest/gtest.h>

#include "app_window_fixture.h"
#include "engine/core/fs.h"
#include "ui/app/pages/settings/language_list_rows.h"
#include "ui/foundation/languages.h"

namespace tolzeb::ui::testing {
namespace {

using CommandsTest = AppWindowTest;

// Each rail button is clicked through its painted region. Focus is set before the click so the
// test can see that showing a page clears it, and the scroll offset must be back at zero.
TEST_F(CommandsTest, TheRailShowsItsPagesAndAPageChangeResetsScrollAndFocus) {
  struct Case {
    Command id;
    Page page;
  } cases[] = {{Command::ShowCompress, Page::Compress}, {Command::ShowExtract, Page::Extract},
               {Command::ShowTasks, Page::Tasks},       {Command::ShowTools, Page::Tools},
               {Command::ShowSettings, Page::Settings}, {Command::ShowSupport, Page::Support},
               {Command::ShowHome, Page::Home}};
  for (const Case& c : cases) {
    // Any focus other than None will do; it only has to be visible if the page change left it in
    // place.
    window.state().focusId = Command::NewArchive;
    click(c.id);
    EXPECT_EQ(window.state().page, c.page) << c.id;
    EXPECT_EQ(window.state().focusId, Command::None) << "showing a page drops the focus the press gave";
    EXPECT_EQ(window.state().scrollOffset, 0);
  }
}

// The window starts on Home, so showing Home again changes nothing and must not ask for a repaint,
// while Tools does.
TEST_F(CommandsTest, ShowingThePageAlreadyShownAsksForNoRepaint) {
  window.services().showPage(Page::Home);
  EXPECT_FALSE(window.repaintPending());
  window.services().showPage(Page::Tools);
  EXPECT_TRUE(window.repaintPending());
}

// With the clipboard refused, copying fails with an error message; leaving the page must clear
// both the text and its error flag.
TEST_F(CommandsTest, LeavingTheSupportPageForgetsItsMessage) {
  window.onCommand(Command::ShowSupport, -1);
  host->clipboardWritable = false;
  window.onCommand(Command::CopySupportLink, -1);
  EXPECT_TRUE(window.pages().support.state().messageIsError);
  EXPECT_EQ(window.pages().support.state().message, L"Could not reach the clipboard. Try again.");
  window.onCommand(Command::ShowHome, -1);
  EXPECT_TRUE(window.pages().support.state().message.empty());
  EXPECT_FALSE(window.pages().support.state().messageIsError);
}

TEST_F(CommandsTest, TheSupportLinkIsCopiedOrOpened) {
  window.onCommand(Command::CopySupportLink, -1);
  EXPECT_EQ(host->clipboardWritten, kDonationAddress);
  EXPECT_FALSE(window.pages().support.state().messageIsError);
  EXPECT_EQ(window.pages().support.state().message, L"Link copied to the clipboard.");

  // Cleared so the next check proves that a successful browser open sets no message of its own.
  window.pages().support.state().message.clear();
  window.onCommand(Command::OpenDonationPage, -1);
  EXPECT_EQ(host->addressesOpened, std::vector<std::wstring>{kDonationAddress});
  EXPECT_TRUE(window.pages().support.state().message.empty());
  // The host now refuses to open a browser, so the same command ends in the error message.
  host->browserOpens = false;
  window.onCommand(Command::OpenDonationPage, -1);
  EXPECT_TRUE(window.pages().support.state().messageIsError);
  EXPECT_EQ(window.pages().support.state().message, L"Could not open a browser. Copy the link instead.");
}

// Each window button reaches the host: minimize is counted, maximize toggles, and close posts a
// close rather than closing at once.
TEST_F(CommandsTest, TheWindowButtonsReachTheWindow) {
  click(Command::Minimize);
  EXPECT_EQ(host->minimizes, 1);
  click(Command::MaximizeOrRestore);
  EXPECT_TRUE(host->maximized);
  click(Command::MaximizeOrRestore);
  EXPECT_FALSE(host->maximized);
  click(Command::CloseWindow);
  EXPECT_EQ(host->closesPosted, 1);
}

// The About window opens over the main window, and the page shown stays Home.
TEST_F(CommandsTest, TheAboutButtonOpensTheAboutWindowOverTheMainWindow) {
  window.onCommand(Command::ShowAbout, -1);
  EXPECT_EQ(host->aboutsShown, 1);
  EXPECT_EQ(window.state().page, Page::Home);
}

// Only an extension matching the old format is rewritten, whatever its case, as in ".ZEB" to
// ".zip". A ".dat" name, an empty name and a bare "zeb" with no dot are left alone.
TEST_F(CommandsTest, ChangingTheFormatRewritesOnlyItsOwnExtensionAndSwitchesZebOnlyChoicesOff) {
  CompressState& compress = window.pages().compress.state();
  struct Case {
    std::wstring destination;
    Command command;
    std::wstring expected;
  } cases[] = {
      {L"D:\\x\\Backup.ZEB", Command::FormatZip, L"D:\\x\\Backup.zip"},
      {L"D:\\x\\Backup.dat", Command::FormatZip, L"D:\\x\\Backup.dat"},
      {L"D:\\x\\Backup.zeb", Command::Format7z, L"D:\\x\\Backup.7z"},
      {L"", Command::FormatZip, L""},
      {L"zeb", Command::FormatZip, L"zeb"},
  };
  for (const Case& c : cases) {
    // Every case starts from zeb, so the extension that may be replaced is always ".zeb".
    compress.format = ArchiveKind::zeb;
    compress.destination = c.destination;
    window.onCommand(c.command, -1);
    EXPECT_EQ(compress.destination, c.expected) << c.destination;
  }

  // Switches on zeb-only choices and fills both passwords, so the switch to zip below has
  // something to drop.
  window.onCommand(Command::FormatZeb, -1);
  compress.destination = L"a.zeb";
  window.onCommand(Command::Encrypt, -1);
  window.onCommand(Command::RecoveryRecord, -1);
  compress.password.insert(L"secret", kTextFieldLimit);
  compress.passwordRepeat.insert(L"secret", kTextFieldLimit);
  window.onCommand(Command::FormatZip, -1);
  EXPECT_FALSE(compress.encrypt);
  EXPECT_FALSE(compress.recovery);
  EXPECT_TRUE(compress.password.text.empty());
  EXPECT_TRUE(compress.passwordRepeat.text.empty());
  window.onCommand(Command::FormatZeb, -1);
  EXPECT_FALSE(compress.encrypt) << "going back to zeb does not switch encryption on again";
  EXPECT_FALSE(compress.recovery);
  EXPECT_EQ(compress.destination, L"a.zeb");

  // Under zip the Encrypt and RecoveryRecord toggles are refused, so both flags stay off.
  window.onCommand(Command::FormatZip, -1);
  window.onCommand(Command::Encrypt, -1);
  window.onCommand(Command::RecoveryRecord, -1);
  EXPECT_FALSE(compress.encrypt) << "encryption is for zeb archives only";
  EXPECT_FALSE(compress.recovery);
}

// An empty path and an exact duplicate are dropped, but "PHOTOS" is kept beside "photos" because
// the comparison is case-sensitive. The first source proposes "<source>.zeb", and a later source
// keeps that proposal.
TEST_F(CommandsTest, SourcesAreAddedOnceAndTheFirstProposesTheDestination) {
  CompressState& compress = window.pages().compress.state();
  const std::wstring photos = joinPath(folder.path(), L"photos");
  const std::wstring upperPhotos = joinPath(folder.path(), L"PHOTOS");
  const std::wstring text = joinPath(folder.path(), L"b.txt");
  window.pages().compress.addSources({photos, L"", photos, upperPhotos});
  EXPECT_EQ(compress.sources, (std::vector<std::wstring>{photos, upperPhotos})) << "compared with case";
  EXPECT_EQ(compress.destination, photos + L".zeb");
  window.pages().compress.addSources({text});
  EXPECT_EQ(compress.destination, photos + L".zeb") << "a proposed destination stays";

  // Index 5 lies past the three sources and -1 names none, so neither removes anything.
  window.onCommand(Command::RemoveSource, 5);
  window.onCommand(Command::RemoveSource, -1);
  EXPECT_EQ(compress.sources.size(), 3u);
  window.onCommand(Command::RemoveSource, 0);
  EXPECT_EQ(compress.sources, (std::vector<std::wstring>{upperPhotos, text}));
  window.onCommand(Command::ClearSources, -1);
  EXPECT_TRUE(compress.sources.empty());
}

// The zip extension is added to the whole file name, ".txt" included, giving "b.txt.zip".
TEST_F(CommandsTest, ANewZipArchiveIsProposedWithItsOwnExtension) {
  window.onCommand(Command::FormatZip, -1);
  window.pages().compress.addSources({joinPath(folder.path(), L"b.txt")});
  EXPECT_EQ(window.pages().compress.state().destination, joinPath(folder.path(), L"b.txt.zip"));
}

// A value snaps to the nearest slider entry, and a value halfway between two entries takes the
// lower. For example 33.5, between 32 and 35, gives 32, and 4048, between 4000 and 4096, gives
// 4000. Anything past the last entry gives 4096.
TEST_F(CommandsTest, PartSizesSnapToTheSliderTable) {
  struct Case {
    double value;
    uint32_t expected;
  } cases[] = {{0, 1},       {1, 1},        {32, 32},     {33, 32},     {33.5, 32},   {34, 35},
               {64, 65},     {137.5, 125},  {138, 150},   {1049.9, 1000}, {4000, 4000}, {4048, 4000},
               {4049, 4096}, {1e9, 4096}};
  for (const Case& c : cases) EXPECT_EQ(snapSplitPartSize(c.value), c.expected) << c.value;
  // A slider fraction maps onto the same table: 0 is the first entry, 1 the last, and 0.5 gives
  // 65.
  EXPECT_EQ(splitSizeFromFraction(0), 1u);
  EXPECT_EQ(splitSizeFromFraction(0.5), 65u);
  EXPECT_EQ(splitSizeFromFraction(1), 4096u);
}

TEST_F(CommandsTest, PartSizePresetsAndLimits) {
  PageState& s = window.state();
  window.onCommand(Command::PartSizePreset, 3);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 700u);
  EXPECT_EQ(window.pages().tools.state().splitPartText.text, L"700");
  // Preset indices 4 and -1 leave the 700 from preset 3 in place.
  window.onCommand(Command::PartSizePreset, 4);
  window.onCommand(Command::PartSizePreset, -1);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 700u);
  // A typed size is clamped to the slider's range of 1 to 4096.
  window.pages().tools.setSplitPartSize(0);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 1u);
  window.pages().tools.setSplitPartSize(99999);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 4096u);
  // While the text field has focus, the number still changes but the text keeps what was last
  // written, 4096, so the user's typing is not overwritten.
  s.focusId = Command::SplitPartText;
  window.pages().tools.setSplitPartSize(10);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 10u);
  EXPECT_EQ(window.pages().tools.state().splitPartText.text, L"4096") << "the field the user is typing in is left alone";
}

// A default changed in settings is stored in the file and copied into forms not yet in use. Once a
// source is added the compress form counts as in use, so a reset leaves its mode and verify alone,
// while the untouched extract form gets overwrite 0 back.
TEST_F(CommandsTest, SettingsChangesReachAnUnusedFormAndTheFileButNotAFormInUse) {
  PageState& s = window.state();
  window.onCommand(Command::DefaultMode, 2);
  EXPECT_EQ(window.pages().compress.state().mode, 2);
  window.onCommand(Command::DefaultVerify, -1);
  EXPECT_FALSE(window.pages().compress.state().verify);
  window.onCommand(Command::DefaultOverwrite, 1);
  EXPECT_EQ(window.pages().extract.state().overwrite, 1);
  Settings stored;
  stored.load();
  EXPECT_EQ(stored.mode, 2);
  EXPECT_FALSE(stored.verify);

  window.pages().compress.addSources({L"/data"});
  window.onCommand(Command::ResetSettings, -1);
  EXPECT_EQ(s.settings.mode, 1);
  EXPECT_TRUE(s.settings.verify);
  EXPECT_EQ(window.pages().compress.state().mode, 2) << "a form already in use keeps its choices";
  EXPECT_FALSE(window.pages().compress.state().verify);
  EXPECT_EQ(window.pages().extract.state().overwrite, 0);
}

// Each preset command gets -1, 5 and 1000, and the settings must compare equal to the copy taken
// before. The valid indices that follow show the values those presets set.
TEST_F(CommandsTest, PresetIndicesOutsideTheirTablesDoNothing) {
  PageState& s = window.state();
  Settings before = s.settings;
  for (Command id : {Command::DefaultMode, Command::ThreadsPreset, Command::MemoryPreset, Command::ChunkPreset,
                     Command::DefaultOverwrite})
    for (int32_t index : {-1, 5, 1000}) window.onCommand(id, index);
  EXPECT_EQ(s.settings, before);
  window.onCommand(Command::ThreadsPreset, 4);
  window.onCommand(Command::MemoryPreset, 0);
  window.onCommand(Command::ChunkPreset, 4);
  EXPECT_EQ(s.settings.threads, 8u);
  EXPECT_EQ(s.settings.memoryBytes, 134217728u);
  EXPECT_EQ(s.settings.chunkBytes, 4194304u);
}

TEST_F(CommandsTest, PickingALanguageSwitchesTheTextsAndStoresTheChoice) {
  // German's row is looked up by its tag, so the test does not depend on the table's order.
  auto table = i18n::languageTable();
  int32_t german = -1;
  for (size_t row = 0; row < table.size(); ++row)
    if (std::wstring(table[row].tag) == L"de-DE") german = int32_t(row);
  ASSERT_GE(german, 0);
  window.onCommand(Command::ShowSettings, -1);
  window.onCommand(Command::LanguageBox, -1);
  EXPECT_TRUE(window.pages().settings.state().languageList.open);
  EXPECT_EQ(window.pages().settings.state().languageList.row, currentLanguageRow());
  window.onCommand(Command::PickLanguage, german);
  EXPECT_FALSE(window.pages().settings.state().languageList.open);
  EXPECT_EQ(i18n::currentLanguageTag(), L"de-DE");
  EXPECT_EQ(currentLanguageRow(), german);
  Settings stored;
  stored.load();
  EXPECT_EQ(stored.language, L"de-DE");
  // Row 28 leaves German in place.
  window.onCommand(Command::PickLanguage, 28);
  EXPECT_EQ(i18n::currentLanguageTag(), L"de-DE");
}

// Hide closes the panel at any time; close closes it here because no task is running.
TEST_F(CommandsTest, TheTaskPanelClosesOnlyWhenNoTaskRunsAndHidesAnyTime) {
  PageState& s = window.state();
  s.queue.panelShown = true;
  window.onCommand(Command::HidePanel, -1);
  EXPECT_FALSE(s.queue.panelShown);
  s.queue.panelShown = true;
  window.onCommand(Command::ClosePanel, -1);
  EXPECT_FALSE(s.queue.panelShown) << "no task runs";
}

// These commands have no meaning when sent with -1, and Command{130} and Command{65535} are raw
// values. The row commands get index 0 on a fresh window that has no rows. None of them may change
// the page or send the host a message.
TEST_F(CommandsTest, CommandsWithoutMeaningOrWithAnIndexOutOfRangeChangeNothing) {
  for (Command id :
       {Command::None, Command::RecoverySlider, Command::PreviewSplitter, Command::AudioSeek, Command::SplitPartSlider,
        Command::SplitPartText, Command::ScrollBar, Command::TaskRow, Command{130}, Command{65535}})
    window.onCommand(id, -1);
  for (Command id : {Command::RecentArchive, Command::HistoryRow, Command::MoveTaskUp, Command::MoveTaskDown,
                     Command::CancelTaskRow})
    window.onCommand(id, 0);
  EXPECT_EQ(window.state().page, Page::Home);
  EXPECT_TRUE(host->messages.empty());
}

}  // namespace
}  // namespace tolzeb::ui::testing
