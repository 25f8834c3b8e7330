// The settings page's commands, each seen through settings.txt as the next start would read it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app_window_fixture.h"
#include "ui/app/explorer/file_association.h"
#include "ui/foundation/format.h"
#include "ui/foundation/languages.h"

namespace tolzeb::ui {
namespace {

// Scans i18n::languageTable() in order and returns the index of the first row whose tag matches,
// which is the argument Command::PickLanguage takes. A tag missing from the table gives -1.
int32_t rowOf(const std::wstring& tag) {
  const auto table = i18n::languageTable();
  for (size_t row = 0; row < table.size(); ++row)
    if (table[row].tag == tag) return int32_t(row);
  return -1;
}

class SettingsCommands : public testing::AppWindowTest {
 protected:
  // Loads settings.txt into a fresh Settings, as a new start would. The expectation fails whenever
  // the values came from anywhere but the file, so a command that did not write the file cannot
  // pass.
  Settings stored() const {
    Settings settings;
    EXPECT_EQ(settings.load(), SettingsSource::File);
    return settings;
  }
};

TEST_F(SettingsCommands, EveryChangeIsInSettingsTxtAtOnce) {
  // Each case pairs a command and its argument with a check on the reloaded file. Toggles take -1,
  // and presets take a segment index rather than the value, so ThreadsPreset 3 means 4 threads and
  // MemoryPreset 3 means 1073741824 bytes.
  struct {
    Command id;
    int32_t argument;
    std::function<bool(const Settings&)> changed;
  } cases[] = {
      {Command::DefaultMode, 0, [](const Settings& s) { return s.mode == 0; }},
      {Command::DefaultMode, 2, [](const Settings& s) { return s.mode == 2; }},
      {Command::DefaultVerify, -1, [](const Settings& s) { return !s.verify; }},
      {Command::BlockHashes, -1, [](const Settings& s) { return !s.blockHashes; }},
      {Command::ThreadsPreset, 0, [](const Settings& s) { return s.threads == 0; }},
      {Command::ThreadsPreset, 3, [](const Settings& s) { return s.threads == 4; }},
      {Command::MemoryPreset, 3, [](const Settings& s) { return s.memoryBytes == 1073741824; }},
      {Command::MemoryPreset, 4, [](const Settings& s) { return s.memoryBytes == 2147483648; }},
      {Command::ChunkPreset, 0, [](const Settings& s) { return s.chunkBytes == 262144; }},
      {Command::ChunkPreset, 2, [](const Settings& s) { return s.chunkBytes == 1048576; }},
      {Command::DefaultOverwrite, 2, [](const Settings& s) { return s.overwrite == 2; }},
      {Command::RestoreTimes, -1, [](const Settings& s) { return !s.restoreTimestamps; }},
      {Command::RestoreAttributes, -1, [](const Settings& s) { return !s.restoreAttributes; }},
      {Command::FormatsFollowLanguage, -1, [](const Settings& s) { return s.formatFollowsLanguage; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(commandNumber(c.id)) + " " + std::to_string(c.argument));
    // Resetting first makes the defaults the baseline, so a toggle's expected value is the
    // opposite of its default, and an earlier case's change cannot satisfy this case's check.
    window.onCommand(Command::ResetSettings, -1);
    ASSERT_EQ(stored(), Settings{});
    window.onCommand(c.id, c.argument);
    EXPECT_TRUE(c.changed(stored()));
    EXPECT_EQ(stored(), window.state().settings) << "the file holds exactly the window's copy";
  }
}

TEST_F(SettingsCommands, TogglesFlipBackAndForth) {
  for (Command id : {Command::DefaultVerify, Command::BlockHashes, Command::RestoreTimes, Command::RestoreAttributes,
                     Command::FormatsFollowLanguage}) {
    SCOPED_TRACE(id);
    // Taken from the window rather than the file, so the last check also shows the file ends up
    // equal to the window's copy. Two presses restore it, so each command's pair starts where the
    // previous pair left off.
    const Settings before = window.state().settings;
    window.onCommand(id, -1);
    EXPECT_NE(stored(), before);
    window.onCommand(id, -1);
    EXPECT_EQ(stored(), before);
  }
}

// The flag reaches the live formatting at once, not only at the next start. The first expectation
// relies on the fixture starting with the flag off.
TEST_F(SettingsCommands, FormatsFollowTheLanguageAsSoonAsAsked) {
  EXPECT_FALSE(i18n::formatsFollowLanguage());
  window.onCommand(Command::FormatsFollowLanguage, -1);
  EXPECT_TRUE(i18n::formatsFollowLanguage());
  window.onCommand(Command::FormatsFollowLanguage, -1);
  EXPECT_FALSE(i18n::formatsFollowLanguage());
}

TEST_F(SettingsCommands, ResetKeepsTheLanguageInUseButForgetsTheChoice) {
  // rowOf turns the tag into a table row. The assertion stops the test if the tag is missing or
  // the switch did not take effect.
  window.onCommand(Command::PickLanguage, rowOf(L"de-DE"));
  ASSERT_EQ(i18n::currentLanguageTag(), L"de-DE");
  window.onCommand(Command::FormatsFollowLanguage, -1);
  // Argument 4 is the last threads segment, a value the reset must clear.
  window.onCommand(Command::ThreadsPreset, 4);
  window.onCommand(Command::ResetSettings, -1);
  // The reset writes only defaults to the file, language included, while the running process keeps
  // the German texts and the formatting flag set above.
  EXPECT_EQ(stored(), Settings{});
  EXPECT_EQ(stored().language, L"") << "the next start follows the Windows language";
  EXPECT_EQ(i18n::currentLanguageTag(), L"de-DE") << "this run keeps its texts";
  EXPECT_TRUE(i18n::formatsFollowLanguage()) << "and its formatting";
}

// Whatever the platform's registry allows, the page then shows what is really in place, and a
// failure is explained in an error box.
TEST_F(SettingsCommands, RegisteringAndRemovingTheAssociationShowTheStateAfterwards) {
  // Registration may succeed or fail depending on what the registry allows, so the test takes both
  // branches and checks each against the real state afterwards.
  window.onCommand(Command::RegisterAssociation, -1);
  const AssociationState now = fileAssociationState();
  EXPECT_EQ(window.pages().settings.state().integration.association.extensionPointsHere, now.extensionPointsHere);
  EXPECT_EQ(window.pages().settings.state().integration.association.entriesPresent, now.entriesPresent);
  EXPECT_EQ(window.pages().settings.state().integration.association.openCommand, now.openCommand);
  // No message box means registration succeeded, so the extension then points here and an open
  // command exists.
  if (host->messages.empty()) {
    EXPECT_TRUE(window.pages().settings.state().integration.association.extensionPointsHere);
    EXPECT_FALSE(window.pages().settings.state().integration.association.openCommand.empty());
  } else {
    // A failure shows exactly one error box with some text, and the page then reports that the
    // extension does not point here.
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].second, MessageIcon::Error);
    EXPECT_FALSE(host->messages[0].first.empty());
    EXPECT_FALSE(window.pages().settings.state().integration.association.extensionPointsHere);
  }
  // Counted so the removal below can be shown to add no box.
  const size_t boxes = host->messages.size();

  window.onCommand(Command::UnregisterAssociation, -1);
  EXPECT_FALSE(window.pages().settings.state().integration.association.extensionPointsHere);
  EXPECT_FALSE(window.pages().settings.state().integration.association.entriesPresent);
  EXPECT_TRUE(window.pages().settings.state().integration.association.openCommand.empty());
  EXPECT_EQ(host->messages.size(), boxes) << "removal never fails";
}

TEST_F(SettingsCommands, EnteringThePageReadsTheAssociationAfresh) {
  PageState& s = window.state();
  // Planted values the page must not keep; ShowSettings has to replace them with what
  // fileAssociationState reports now.
  window.pages().settings.state().integration.association.extensionPointsHere = true;
  window.pages().settings.state().integration.association.entriesPresent = true;
  window.pages().settings.state().integration.association.openCommand = L"stale";
  window.onCommand(Command::ShowSettings, -1);
  EXPECT_EQ(s.page, Page::Settings);
  const AssociationState now = fileAssociationState();
  EXPECT_EQ(window.pages().settings.state().integration.association.extensionPointsHere, now.extensionPointsHere);
  EXPECT_EQ(window.pages().settings.state().integration.association.openCommand, now.openCommand);
}

}  // namespace
}  // namespace tolzeb::ui
