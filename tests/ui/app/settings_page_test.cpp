/*
 * Paints the settings page into a recording canvas and checks what it leaves behind: the
 * rectangles and colours of draw calls, the texts, and the hit regions whose command and argument
 * a click would send. Tests change the painted state, call paint(), and then match regions against
 * draw calls. For instance, a segment counts as selected when an accent-coloured fill has exactly
 * its rectangle. The fixture hands PagePaintTest an adapter that also captures the language box
 * rectangle in a global. While the fixture lives, it points the local app data folder at a
 * temporary folder.
 */
#include "ui/app/pages/settings/settings_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/pipeline/processor_count.h"
#include "page_paint_fixture.h"
#include "support/temp_folder.h"
#include "ui/app/explorer/menu_switches.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/format.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

using testing::PaintedState;

using testing::kColumnLeft;
using testing::kColumnRight;
using testing::kColumnTop;
using Kind = DrawCall::Kind;

using testing::L;
using testing::R;
// The first card starts 94 below the column top. The eight heights are the cards in painted order,
// and cardTop adds an 18 gap after each one.
constexpr float kFirstCardTop = kColumnTop + 94;
constexpr float kCardHeights[] = {172, 380, 296, 240, 438, 214, 152, 128};

// Written by every paint through the adapter below and read afterwards, so it holds whatever the
// latest paint reported.
Rect languageBoxOut;
// Matches the painter signature PagePaintTest expects, and forwards the page's own state plus the
// out-rectangle that the page painter fills.
float paintWithLanguageBox(Canvas& canvas, const IconSet& icons, const PaintedState& state, Rect page,
                           HitRegions& regions) {
  return paintSettingsPage(canvas, icons, state, state.settingsPage, page, regions, languageBoxOut);
}

class SettingsPage : public testing::PagePaintTest {
 protected:
  // The override makes settingsPath() resolve inside the temporary folder. The destructor passes
  // nullopt to drop it again, so the folder is not left configured once the fixture goes.
  SettingsPage() : PagePaintTest(paintWithLanguageBox) { setLocalAppDataForTesting(folder.path()); }
  ~SettingsPage() override { setLocalAppDataForTesting(std::nullopt); }

  bool has(Command command) const {
    for (const HitRegion& r : regions)
      if (r.command == command) return true;
    return false;
  }
  // The argument of the segment of `command` drawn filled in the accent colour; -1 when none is.
  int32_t selectedSegment(Command command) const {
    int32_t found = -1;
    for (const HitRegion& r : regions) {
      if (r.command != command) continue;
      // Only a fill with exactly the region's rectangle counts, so accent fills elsewhere on the
      // page are ignored.
      for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
        if (call.rect == r.rect() && call.color == palette::brandRed) {
          EXPECT_EQ(found, -1) << "two segments selected in row " << command;
          found = r.argument;
        }
      }
    }
    return found;
  }
  // Adds each earlier card's height plus the 18 gap, so cardTop(2) is kFirstCardTop + 172 + 18 +
  // 380 + 18, which is kFirstCardTop + 588.
  float cardTop(size_t card) const {
    float top = kFirstCardTop;
    for (size_t k = 0; k < card; ++k) top += kCardHeights[k] + 18;
    return top;
  }

  tolzeb::testing::TempFolder folder;
};

TEST_F(SettingsPage, CardsFollowEachOtherAndTheHeightEndsBelowTheLast) {
  const float height = paint();
  const std::vector<Rect> found = cards();
  ASSERT_EQ(found.size(), std::size(kCardHeights));
  for (size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(found[k], (Rect{L, cardTop(k), R, cardTop(k) + kCardHeights[k]}));
  }
  // The height is measured from the column top and ends 48 below the last card. The heights sum to
  // 2020 and there are seven gaps of 18, so the last bottom is kColumnTop + 2240 and the height is
  // 2288.
  EXPECT_EQ(height, found.back().bottom + 24 - kColumnTop + 24);
  // The language box sits 84 below the first card's top, inset 22 from the left edge, 280 wide and
  // 40 tall, so it fits inside the first card's 172.
  EXPECT_EQ(languageBoxOut, (Rect{L + 22, kFirstCardTop + 84, L + 302, kFirstCardTop + 124}));

  // Scrolling moves everything but never changes the height.
  state.scrollOffset = 300;
  EXPECT_EQ(paint(), height);
  EXPECT_EQ(cards().front().top, kFirstCardTop - 300);
  EXPECT_EQ(languageBoxOut.top, kFirstCardTop + 84 - 300);
}

TEST_F(SettingsPage, ControlsOfEachIntegrationState) {
  // Each case gives a setup applied to a fresh PaintedState, commands that must have a region, and
  // commands that must not; commands in neither list go unchecked for that case.
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    // By the case names, package.state 0 means nothing installed, 1 installed, 2 needs an update,
    // 3 unsupported Windows and 4 unreadable. Only 3 drops install and every menu switch, and
    // among the cases that check it, removal appears only for 1 and 2. Either association field
    // alone brings the unregister button.
    std::vector<Command> present;
    std::vector<Command> absent;
  } cases[] = {
      {"nothing installed or registered",
       [](PaintedState&) {},
       {Command::InstallExplorerMenu, Command::CheckIntegration, Command::MenuSwitchEnabled,
        Command::MenuSwitchCompress, Command::MenuSwitchExtractHere, Command::MenuSwitchExtractToFolder,
        Command::MenuSwitchTestArchive, Command::RegisterAssociation},
       {Command::RemoveExplorerMenu, Command::UnregisterAssociation}},
      {"package installed",
       [](PaintedState& s) { s.settingsPage.integration.package.state = 1; },
       {Command::InstallExplorerMenu, Command::RemoveExplorerMenu, Command::CheckIntegration,
        Command::MenuSwitchEnabled, Command::MenuSwitchCompress, Command::MenuSwitchTestArchive},
       {}},
      {"package needs an update",
       [](PaintedState& s) { s.settingsPage.integration.package.state = 2; },
       {Command::InstallExplorerMenu, Command::RemoveExplorerMenu, Command::CheckIntegration},
       {}},
      {"package state unreadable",
       [](PaintedState& s) { s.settingsPage.integration.package.state = 4; },
       {Command::InstallExplorerMenu, Command::CheckIntegration, Command::MenuSwitchEnabled},
       {Command::RemoveExplorerMenu}},
      {"unsupported Windows",
       [](PaintedState& s) { s.settingsPage.integration.package.state = 3; },
       {Command::CheckIntegration, Command::RegisterAssociation},
       {Command::InstallExplorerMenu, Command::RemoveExplorerMenu, Command::MenuSwitchEnabled,
        Command::MenuSwitchCompress, Command::MenuSwitchExtractHere, Command::MenuSwitchExtractToFolder,
        Command::MenuSwitchTestArchive}},
      {"whole menu switched off",
       [](PaintedState& s) { menuSwitch(s.settingsPage.integration.menuSettings, 0) = false; },
       {Command::MenuSwitchEnabled, Command::InstallExplorerMenu},
       {Command::MenuSwitchCompress, Command::MenuSwitchExtractHere, Command::MenuSwitchExtractToFolder,
        Command::MenuSwitchTestArchive}},
      {"one command switched off keeps its box",
       [](PaintedState& s) { menuSwitch(s.settingsPage.integration.menuSettings, 2) = false; },
       {Command::MenuSwitchEnabled, Command::MenuSwitchExtractHere},
       {}},
      {"registered",
       [](PaintedState& s) { s.settingsPage.integration.association.extensionPointsHere = true; },
       {Command::RegisterAssociation, Command::UnregisterAssociation},
       {}},
      {"only our verbs are left, another program owns .zeb",
       [](PaintedState& s) { s.settingsPage.integration.association.entriesPresent = true; },
       {Command::RegisterAssociation, Command::UnregisterAssociation},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state per case, so setups never accumulate and each one describes its state starting
    // from the defaults.
    state = PaintedState{};
    c.setup(state);
    paint();
    for (Command id : c.present) EXPECT_TRUE(has(id)) << id;
    for (Command id : c.absent) EXPECT_FALSE(has(id)) << id;
    // These settings, tool and language controls must be present in every integration state,
    // whatever the package or association.
    for (Command id : {Command::DefaultMode, Command::DefaultVerify, Command::BlockHashes, Command::ThreadsPreset,
                       Command::MemoryPreset, Command::ChunkPreset, Command::DefaultOverwrite, Command::RestoreTimes,
                       Command::RestoreAttributes, Command::ResetSettings, Command::OpenSettingsFolder,
                       Command::ShowAbout, Command::LanguageBox, Command::FormatsFollowLanguage})
      EXPECT_TRUE(has(id)) << id;
  }
}

// Each fact about the Explorer menu is said once: on a Windows without the short menu its note stands
// under the state in place of the detail line that says the same; in every other state the detail
// line tells what was found and the note under the switches says what they do.
TEST_F(SettingsPage, WhyTheShortMenuIsMissingIsSaidOnce) {
  // Each case gives a package state, the detail message put into the state, and whether the page
  // should draw it. Only state 3 hides the detail, because its note stands in that place.
  const struct {
    uint8_t package;
    std::wstring detail;
    bool detailShown;
  } cases[] = {
      {3, i18n::translate("explorer.windows_10_or_older"), false},
      {0, i18n::translate("package.not_in_menu"), true},
      {4, i18n::translate("package.no_family_name"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    state = PaintedState{};
    state.settingsPage.integration.package.state = c.package;
    // The detail is placed in the state verbatim, so drewText can tell whether the painter chose
    // to show it.
    state.settingsPage.integration.package.message = c.detail;
    paint();
    EXPECT_EQ(drewText(c.detail), c.detailShown);
    const bool supported = c.package != 3;
    const auto note = text(i18n::translate("settings.explorer_note_unsupported"));
    EXPECT_EQ(note.has_value(), !supported);
    // When both the note and the unsupported state text are drawn, the note's top must be within
    // 20 of the state's bottom, that is, directly under it.
    const auto status = text(i18n::translate("settings.explorer_unsupported"));
    if (note && status) {
      EXPECT_LT(note->rect.top - status->rect.bottom, 20) << "the note stands under the state";
    }
  }
}

TEST_F(SettingsPage, StatusTextAndButtonLabelsFollowTheIntegrationState) {
  // The expected strings are the English texts, the language the language box test finds in use.
  // The install button reads Reinstall for states 1 and 2, and the classic button reads
  // Re-register only when registered.
  struct {
    uint8_t package;
    bool registered;
    std::wstring status;
    Color statusColour;
    std::wstring install, classic, note;
  } cases[] = {
      {0, false, L"Not installed", palette::textSecondary, L"Install integration", L"Register TOLZEB",
       L"TOLZEB is not registered for .zeb files yet."},
      {1, true, L"Installed", palette::brandRed, L"Reinstall integration", L"Re-register",
       L"TOLZEB opens .zeb files and has its entries in the classic right-click menu."},
      {2, false, L"Update required", palette::brandRed, L"Reinstall integration", L"Register TOLZEB",
       L"TOLZEB is not registered for .zeb files yet."},
      {3, false, L"Not available on this version of Windows", palette::textSecondary, L"Install integration",
       L"Register TOLZEB", L"TOLZEB is not registered for .zeb files yet."},
      {4, false, L"Error", palette::textSecondary, L"Install integration", L"Register TOLZEB",
       L"TOLZEB is not registered for .zeb files yet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    // The loop does not reset the state; instead, each case overwrites both fields it depends on.
    state.settingsPage.integration.package.state = c.package;
    state.settingsPage.integration.association.extensionPointsHere = c.registered;
    paint();
    const auto status = text(c.status);
    ASSERT_TRUE(status);
    // The accent colour marks Installed and Update required; the other three states use the
    // secondary text colour.
    EXPECT_EQ(status->color, c.statusColour);
    EXPECT_EQ(status->style, TextStyle::BodyStrong);
    EXPECT_TRUE(drewText(c.install));
    EXPECT_TRUE(drewText(c.classic));
    EXPECT_TRUE(drewText(c.note));
    const bool unsupported = c.package == 3;
    EXPECT_EQ(drewText(i18n::translate("settings.explorer_note_unsupported")), unsupported);
    EXPECT_EQ(drewText(i18n::translate("settings.explorer_note_supported")), !unsupported);
  }
}

TEST_F(SettingsPage, StoredValuesSelectTheirSegmentsAndStrangeOnesTheDefaults) {
  struct {
    const char* name;
    std::function<void(Settings&)> setup;
    // The expected segment per row. A stored value off the ladder falls back to the default's
    // segment, so threads 3 gives Auto (0), 1000 bytes gives 512 MB (2), and 3145728 bytes gives 2
    // MB (3).
    int32_t mode, threads, memory, block, overwrite;
  } cases[] = {
      {"defaults", [](Settings&) {}, 1, 0, 2, 3, 0},
      {"every last segment",
       [](Settings& s) {
         s.mode = 2;
         s.threads = 8;
         s.memoryBytes = 2147483648;
         s.chunkBytes = 4194304;
         s.overwrite = 2;
       },
       2, 4, 4, 4, 2},
      {"every first segment",
       [](Settings& s) {
         s.mode = 0;
         s.threads = 1;
         s.memoryBytes = 134217728;
         s.chunkBytes = 262144;
         s.overwrite = 1;
       },
       0, 1, 0, 0, 1},
      {"values from an edited file",
       [](Settings& s) {
         s.threads = 3;
         s.memoryBytes = 1000;
         s.chunkBytes = 3145728;
       },
       1, 0, 2, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the settings are reset between cases; the rest of the painted state stays as the
    // fixture left it.
    state.settings = Settings{};
    c.setup(state.settings);
    paint();
    EXPECT_EQ(selectedSegment(Command::DefaultMode), c.mode);
    EXPECT_EQ(selectedSegment(Command::ThreadsPreset), c.threads);
    EXPECT_EQ(selectedSegment(Command::MemoryPreset), c.memory);
    EXPECT_EQ(selectedSegment(Command::ChunkPreset), c.block);
    EXPECT_EQ(selectedSegment(Command::DefaultOverwrite), c.overwrite);
  }
}

TEST_F(SettingsPage, SegmentLabelsNameTheLadderValues) {
  paint();
  // The automatic segment shows the processor count, formatted the way this run formats integers,
  // so the label is built the same way here.
  const std::wstring automatic = L"Auto (" + i18n::formatInteger(processorCount()) + L")";
  const struct {
    Command id;
    std::vector<std::wstring> labels;
  } rows[] = {
      {Command::DefaultMode, {L"Lightning", L"Balanced", L"Compact"}},
      {Command::ThreadsPreset, {automatic, L"1", L"2", L"4", L"8"}},
      {Command::MemoryPreset, {L"128\u00a0MB", L"256\u00a0MB", L"512\u00a0MB", L"1\u00a0GB", L"2\u00a0GB"}},
      {Command::ChunkPreset, {L"256\u00a0KB", L"512\u00a0KB", L"1\u00a0MB", L"2\u00a0MB", L"4\u00a0MB"}},
      {Command::DefaultOverwrite, {L"Stop", L"Skip", L"Replace"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    std::vector<std::wstring> drawn;
    std::vector<int32_t> arguments;
    // For each region of the row, every strong text whose centre falls inside it is taken as that
    // segment's label, so labels and arguments are collected in the same region order.
    for (const HitRegion& r : regions) {
      if (r.command != row.id) continue;
      arguments.push_back(r.argument);
      for (const DrawCall& call : callsOf(Kind::Text))
        if (call.style == TextStyle::BodyStrong &&
            r.contains((call.rect.left + call.rect.right) / 2, call.rect.centreY()))
          drawn.push_back(call.text);
    }
    EXPECT_EQ(drawn, row.labels);
    std::vector<int32_t> expected(row.labels.size());
    for (size_t k = 0; k < expected.size(); ++k) expected[k] = int32_t(k);
    EXPECT_EQ(arguments, expected);
  }
}

// Rows share one width: five segments of 520 / 5, three of 520 / 3, and a narrow column shrinks
// them together.
TEST_F(SettingsPage, ChoiceRowGeometry) {
  // Uses its own regions and canvas, so drawChoiceRow is measured alone, without the rest of the
  // page.
  HitRegions rowRegions;
  RecordingCanvas rowCanvas;
  const std::vector<std::wstring> three = {L"a", L"b", L"c"};
  struct {
    float right;
    std::wstring note;
    float segments, next;
  } cases[] = {
      {1000, L"note", 520, 196},
      {1000, L"", 520, 172},
      {400, L"note", 300, 196},
  };
  for (const auto& c : cases) {
    rowRegions.clear();
    const float next =
        drawChoiceRow(rowCanvas, {}, rowRegions, L"Caption", three, Command::DefaultMode, 1, c.note, 100, 100, c.right);
    EXPECT_EQ(next, c.next);
    ASSERT_EQ(rowRegions.size(), 3u);
    EXPECT_EQ(rowRegions.front().left, 100);
    EXPECT_EQ(rowRegions.back().right, 100 + c.segments);
    // Segments start 28 below the row's top, under the caption, and are 38 tall.
    EXPECT_EQ(rowRegions.front().top, 128);
    EXPECT_EQ(rowRegions.front().bottom, 166);
  }
}

TEST_F(SettingsPage, LanguageBoxShowsTheCurrentLanguageAndItsStates) {
  // Hovering adds the hover overlay over the white fill only while the list is closed. Opening
  // switches to the tint fill, and the accent outline shows whenever the box is hovered or open.
  struct {
    const char* name;
    bool open;
    Command hover;
    Color fill, outline;
    bool overlay;
  } cases[] = {
      {"at rest", false, Command::None, palette::white, palette::divider, false},
      {"hovered", false, Command::LanguageBox, palette::white, palette::brandRed, true},
      {"open", true, Command::None, palette::brandTint, palette::brandRed, false},
      {"open and hovered", true, Command::LanguageBox, palette::brandTint, palette::brandRed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.settingsPage.languageList.open = c.open;
    state.hoverId = c.hover;
    paint();
    const Rect box = languageBoxOut;
    std::vector<Color> fills, outlines;
    // Only calls with exactly the box's rectangle count, so the fill and outline lists hold the
    // box's own layers in drawing order.
    for (const DrawCall& call : canvas.calls()) {
      if (call.rect != box) continue;
      if (call.kind == Kind::FillRoundedRect) fills.push_back(call.color);
      if (call.kind == Kind::DrawRoundedRect) outlines.push_back(call.color);
    }
    std::vector<Color> expectedFills = {c.fill};
    if (c.overlay) expectedFills.push_back(palette::hoverOverlay);
    EXPECT_EQ(fills, expectedFills);
    EXPECT_EQ(outlines, std::vector<Color>{c.outline});
    const auto name = text(L"English (United States)");
    ASSERT_TRUE(name);
    // The name is inset 14 from the left and 34 from the right, and centred vertically to within
    // one unit.
    EXPECT_EQ(name->rect.left, box.left + 14);
    EXPECT_EQ(name->rect.right, box.right - 34);
    EXPECT_NEAR(name->rect.centreY(), box.centreY(), 1);
    ASSERT_EQ(iconsOf(Icon::ChevronRight).size(), 1u);
    EXPECT_EQ(region(Command::LanguageBox)->rect(), box);
  }
}

TEST_F(SettingsPage, SettingsFileAndAssociationCommandAreShownFittedOrExplained) {
  state.settingsPage.integration.association.openCommand = L"\"C:\\Programs\\TolZeb\\TolZeb.exe\" \"%1\"";
  paint();
  const auto command = text(state.settingsPage.integration.association.openCommand);
  ASSERT_TRUE(command);
  // Card 5, the sixth card, is 214 tall. The command text sits from 44 to 22 above its bottom,
  // running from L + 416 to 22 short of the right edge.
  const float classicBottom = cardTop(5) + kCardHeights[5];
  EXPECT_EQ(command->rect, (Rect{L + 416, classicBottom - 44, R - 22, classicBottom - 22}));
  EXPECT_TRUE(drewText(settingsPath()));
  EXPECT_TRUE(has(Command::OpenSettingsFolder));

  // With an empty local app data setting, the page draws a placeholder instead of a path and
  // offers no button to open the folder.
  setLocalAppDataForTesting(L"");
  paint();
  EXPECT_TRUE(drewText(L"(no local app data folder)"));
  EXPECT_FALSE(has(Command::OpenSettingsFolder)) << "no folder to open";
}

TEST_F(SettingsPage, CheckBoxesShowTheirSettings) {
  struct {
    Command id;
    // Each box pairs its command with a setter for the state it shows; the five menu switches are
    // reached by index 0 to 4 through menuSwitch.
    std::function<void(PaintedState&, bool)> set;
  } boxes[] = {
      {Command::DefaultVerify, [](PaintedState& s, bool on) { s.settings.verify = on; }},
      {Command::BlockHashes, [](PaintedState& s, bool on) { s.settings.blockHashes = on; }},
      {Command::RestoreTimes, [](PaintedState& s, bool on) { s.settings.restoreTimestamps = on; }},
      {Command::RestoreAttributes, [](PaintedState& s, bool on) { s.settings.restoreAttributes = on; }},
      {Command::FormatsFollowLanguage, [](PaintedState& s, bool on) { s.settings.formatFollowsLanguage = on; }},
      {Command::MenuSwitchEnabled,
       [](PaintedState& s, bool on) { menuSwitch(s.settingsPage.integration.menuSettings, 0) = on; }},
      {Command::MenuSwitchCompress,
       [](PaintedState& s, bool on) { menuSwitch(s.settingsPage.integration.menuSettings, 1) = on; }},
      {Command::MenuSwitchExtractHere,
       [](PaintedState& s, bool on) { menuSwitch(s.settingsPage.integration.menuSettings, 2) = on; }},
      {Command::MenuSwitchExtractToFolder,
       [](PaintedState& s, bool on) { menuSwitch(s.settingsPage.integration.menuSettings, 3) = on; }},
      {Command::MenuSwitchTestArchive,
       [](PaintedState& s, bool on) { menuSwitch(s.settingsPage.integration.menuSettings, 4) = on; }},
  };
  // A ticked box is a square filled in the accent colour at the start of its row.
  auto ticked = [&](Command id) {
    // A box is ticked when a 20 by 20 accent fill sits at the left edge of its region, centred
    // vertically. For a region spanning 100 to 140, that is the square from 110 to 130.
    const HitRegion* box = region(id);
    if (!box) return false;
    const float cy = (box->top + box->bottom) / 2;
    const Rect square{box->left, cy - 10, box->left + 20, cy + 10};
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect))
      if (call.rect == square && call.color == palette::brandRed) return true;
    return false;
  };
  for (const auto& b : boxes) {
    for (bool on : {false, true}) {
      SCOPED_TRACE(std::to_string(commandNumber(b.id)) + (on ? " on" : " off"));
      // A fresh state each time, so only the box under test differs from the defaults.
      state = PaintedState{};
      b.set(state, on);
      paint();
      ASSERT_TRUE(region(b.id));
      EXPECT_EQ(ticked(b.id), on);
    }
  }
}

}  // namespace
}  // namespace tolzeb::ui
