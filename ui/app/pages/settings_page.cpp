// The settings page: a column of cards, each value stored the moment it changes. The Explorer
// card reads the package state and menu switches the window last fetched; it never asks the
// system itself, so painting stays cheap and testable.
#include "ui/app/pages/settings_page.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/pipeline/processor_count.h"
#include "ui/app/explorer/menu_switches.h"
#include "ui/app/window/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/program_info.h"
#include "ui/foundation/settings.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;
using i18n::translateWithArgs;

// Narrowest column the page lays out in, passed to pageColumn.
constexpr float kSettingsMinimumWidth = 420;
constexpr float kSegmentsWidth = 520;
constexpr float kSettingsSegmentHeight = 38;
// Used per segment: each segment needs its widest label plus this room, so three labels whose
// widest measures 90 need (90 + 24) × 3 = 342.
constexpr float kSegmentLabelRoom = 24;  // the gaps between segments and a margin either side of the label

// Fixed card heights; every card places its contents at fixed offsets from its top, so a row added
// to a card has to fit inside its height here. In the integrity card, for example, the note ends
// 282 below the top, inside 296.
constexpr float kLanguageHeight = 172;
constexpr float kCompressionHeight = 380;
constexpr float kIntegrityHeight = 296;
constexpr float kExtractionHeight = 240;
constexpr float kExplorerHeight = 438;
constexpr float kClassicHeight = 214;
constexpr float kStorageHeight = 152;
constexpr float kAboutHeight = 128;

// Values of the package state the Explorer card reads; 0 and any other value not listed here count
// as not installed.
constexpr uint8_t kPackageInstalled = 1;
constexpr uint8_t kPackageUpdateRequired = 2;
constexpr uint8_t kPackageUnsupported = 3;
constexpr uint8_t kPackageError = 4;

// Position of `value` in `ladder`, or `fallback` when the ladder does not hold it; with {0, 1, 2,
// 4, 8}, 4 gives 3 and 3 gives the fallback.
template <typename T, size_t N>
int32_t ladderIndex(const std::array<T, N>& ladder, T value, int32_t fallback) {
  const auto found = std::find(ladder.begin(), ladder.end(), value);
  return found == ladder.end() ? fallback : static_cast<int32_t>(found - ladder.begin());
}

// What every card painter needs: where to draw, the column and the page's state.
struct SettingsPainter : PagePainter {
  const SettingsPageState& settingsPage;
};

// Translates each key in order, so the labels' indices are the keys' indices and thus the segment
// arguments.
std::vector<std::wstring> keyLabels(std::initializer_list<const char*> keys) {
  std::vector<std::wstring> labels;
  for (const char* key : keys) labels.push_back(translate(key));
  return labels;
}

// The open flag only changes the look: the box is tinted and has a red border while the list is
// open. The box's rectangle is handed back through `languageBox`.
float paintLanguageCard(const SettingsPainter& page, float top, Rect& languageBox) {
  const Rect c = page.card(top, kLanguageHeight, "settings.language");
  const Interaction& in = page.interaction;
  const bool open = page.settingsPage.languageList.open;
  page.text(translate("settings.language_choose"), TextStyle::Body, {c.left + 22, c.top + 52, c.right - 22, c.top + 76},
            palette::textSecondary);

  const Rect box{c.left + 22, c.top + 84, c.left + 302, c.top + 124};
  languageBox = box;
  // Hover is ignored while the list is open, so the hover overlay never lies over the open tint.
  const bool hovered = !open && in.hoverId == Command::LanguageBox;
  page.canvas.fillRoundedRect(box, 8, open ? palette::brandTint : palette::white);
  if (hovered) page.canvas.fillRoundedRect(box, 8, palette::hoverOverlay);
  page.canvas.drawRoundedRect(box, 8, open || hovered ? palette::brandRed : palette::divider, 1);
  // The box names the current language in its own script; the right 34 DIPs are left to the
  // chevron.
  drawCentredText(page.canvas, i18n::currentLanguage().nativeName, TextStyle::BodyStrong,
                  {box.left + 14, box.top, box.right - 34, box.bottom}, palette::textPrimary, TextAlign::Leading);
  page.canvas.drawIcon(page.icons, Icon::ChevronRight, {box.right - 32, box.top, box.right - 8, box.bottom},
                       palette::textSecondary, 18);
  if (in.focuses(Command::LanguageBox)) drawFocusRing(page.canvas, box, 8);
  // The hit region uses -1 as its argument because the box is a single control rather than a
  // segment.
  addHitRegion(page.regions, box, Command::LanguageBox, -1, true);

  page.checkBox({c.left + 322, c.top + 90, c.right - 22, c.top + 118}, "settings.language_follow_format",
                Command::FormatsFollowLanguage, page.window.settings.formatFollowsLanguage);
  page.note("settings.language_note", {c.left + 22, c.bottom - 40, c.right - 22, c.bottom - 10});
  return c.bottom;
}

// Shorthand for drawChoiceRow across the painter's column, inset 22 DIPs on each side; returns
// where the next row may start.
float choiceRow(const SettingsPainter& page, const char* captionKey, const std::vector<std::wstring>& labels,
                Command id, int32_t selected, const char* noteKey, float y) {
  return drawChoiceRow(page.canvas, page.interaction, page.regions, translate(captionKey), labels, id, selected,
                       translate(noteKey), page.left + 22, y, page.right - 22);
}

// Three segment rows stacked 8 DIPs apart. Each row with a note takes 96, so the last ends at 58 +
// 96 + 8 + 96 + 8 + 96 = 362, inside the card's 380.
float paintCompressionCard(const SettingsPainter& page, float top) {
  const Settings& settings = page.window.settings;
  const Rect c = page.card(top, kCompressionHeight, "settings.compression_panel");
  float y = choiceRow(page, "settings.default_mode", keyLabels({"mode.lightning", "mode.balanced", "mode.compact"}),
                      Command::DefaultMode, settings.mode, "settings.default_mode_note", c.top + 58);

  // Segment 0 is the automatic setting (thread count 0) and shows the processor count it would
  // use. The loop therefore starts at 1, so that label k still names kThreadLadder[k].
  std::vector<std::wstring> threads = {translateWithArgs(
      "settings.threads_auto", {Arg("count", i18n::formatInteger(static_cast<int64_t>(processorCount())))})};
  for (size_t k = 1; k < kThreadLadder.size(); ++k) threads.push_back(i18n::formatInteger(kThreadLadder[k]));
  y = choiceRow(page, "settings.threads", threads, Command::ThreadsPreset, threadLadderIndex(settings.threads),
                "settings.threads_note", y + 8);

  // Listed in kMemoryLadder's order, so segment k, the command argument, names the value at index
  // k.
  const std::vector<std::wstring> memory = {megabytesText(128), megabytesText(256), megabytesText(512),
                                            gigabytesText(1), gigabytesText(2)};
  choiceRow(page, "settings.memory", memory, Command::MemoryPreset, memoryLadderIndex(settings.memoryBytes),
            "settings.memory_note", y + 8);
  return c.bottom;
}

float paintIntegrityCard(const SettingsPainter& page, float top) {
  const Settings& settings = page.window.settings;
  const Rect c = page.card(top, kIntegrityHeight, "settings.integrity_panel");
  // Listed in kChunkLadder's order; an unlisted stored size selects index 3 through
  // chunkLadderIndex.
  const std::vector<std::wstring> sizes = {kilobytesText(256), kilobytesText(512), megabytesText(1), megabytesText(2),
                                           megabytesText(4)};
  // Offsets from here: the row ends at top + 154, the checkboxes sit at 164 and 200, and the note
  // runs from 238 to 282.
  float y = choiceRow(page, "settings.block_size", sizes, Command::ChunkPreset, chunkLadderIndex(settings.chunkBytes),
                      "settings.block_size_note", c.top + 58);
  y += 10;
  page.checkBox({c.left + 22, y, c.left + 560, y + 28}, "settings.verify", Command::DefaultVerify, settings.verify);
  y += 36;
  page.checkBox({c.left + 22, y, c.left + 560, y + 28}, "settings.block_hashes", Command::BlockHashes,
                settings.blockHashes);
  y += 38;
  page.note("settings.integrity_note", {c.left + 22, y, c.right - 22, y + 44});
  return c.bottom;
}

float paintExtractionCard(const SettingsPainter& page, float top) {
  const Settings& settings = page.window.settings;
  const Rect c = page.card(top, kExtractionHeight, "settings.extraction_panel");
  // The three policy labels follow the order of the stored overwrite value, which is passed
  // straight on as the selected segment.
  float y = choiceRow(page, "settings.overwrite",
                      keyLabels({"extract.policy_stop", "extract.policy_skip", "extract.policy_replace"}),
                      Command::DefaultOverwrite, settings.overwrite, "settings.overwrite_note", c.top + 58);
  y += 10;
  page.checkBox({c.left + 22, y, c.left + 560, y + 28}, "settings.restore_timestamps", Command::RestoreTimes,
                settings.restoreTimestamps);
  y += 36;
  page.checkBox({c.left + 22, y, c.left + 560, y + 28}, "settings.restore_attributes", Command::RestoreAttributes,
                settings.restoreAttributes);
  return c.bottom;
}

// Maps a package state to its status text; unknown states fall through to the not-installed text.
const char* packageStatusKey(uint8_t packageState) {
  switch (packageState) {
    case kPackageInstalled:
      return "settings.explorer_installed";
    case kPackageUpdateRequired:
      return "settings.explorer_update_required";
    case kPackageUnsupported:
      return "settings.explorer_unsupported";
    case kPackageError:
      return "settings.explorer_error";
    default:
      return "settings.explorer_not_installed";
  }
}

// Reads only what the page state holds. A package counts as present when it is installed or needs
// an update, and the controls count as supported unless the package is unsupported.
float paintExplorerCard(const SettingsPainter& page, float top) {
  const SettingsPageState& state = page.settingsPage;
  const Rect c = page.card(top, kExplorerHeight, "settings.explorer_panel");
  const float l = c.left, r = c.right, t = c.top;
  const uint8_t package = state.package.state;
  const bool supported = package != kPackageUnsupported;
  const bool present = package == kPackageInstalled || package == kPackageUpdateRequired;

  // The status line is red only when a package is present.
  page.text(translate(packageStatusKey(package)), TextStyle::BodyStrong, {l + 22, t + 46, r - 22, t + 74},
            present ? palette::brandRed : palette::textSecondary);
  page.text(state.package.message, TextStyle::Caption, {l + 22, t + 82, r - 22, t + 118}, palette::textSecondary);

  // Switch 0 is the whole menu. The four switches under it are indented to l + 48 and enabled only
  // while the menu is on and supported.
  const bool menuOn = explorerMenuSwitchShown(state.menuSettings, 0);
  page.checkBox({l + 22, t + 132, l + 560, t + 160}, "settings.explorer_show_menu", Command::MenuSwitchEnabled, menuOn,
                supported);
  static constexpr const char* kSwitchKeys[] = {"settings.explorer_compress", "settings.explorer_extract_here",
                                                "settings.explorer_extract_to_folder", "settings.explorer_test"};
  for (size_t k = 0; k < std::size(kSwitchKeys); ++k) {
    // Rows 34 DIPs apart: the last (k = 3) starts at t + 272 and ends at t + 298, above the note
    // at t + 312.
    const float y = t + 170 + 34 * static_cast<float>(k);
    // Switch k + 1 is the command that follows MenuSwitchEnabled by 1 + k, the same index
    // explorerMenuSwitchShown reads.
    page.checkBox({l + 48, y, l + 560, y + 26}, kSwitchKeys[k], commandAfter(Command::MenuSwitchEnabled, 1 + k),
                  explorerMenuSwitchShown(state.menuSettings, k + 1), supported && menuOn);
  }
  page.note(supported ? "settings.explorer_note_supported" : "settings.explorer_note_unsupported",
            {l + 22, t + 312, r - 22, t + 368});

  const float by = t + 382;
  // buttonFrom returns the button's right edge, so each following button starts 12 DIPs after it.
  // Install turns into reinstall when a package is present. Remove is enabled only then, and the
  // check button is always enabled.
  float x =
      page.buttonFrom(l + 22, by, by + 38, 200, present ? "settings.explorer_reinstall" : "settings.explorer_install",
                      Command::InstallExplorerMenu, ButtonStyle::Primary, supported);
  x = page.buttonFrom(x + 12, by, by + 38, 196, "settings.explorer_remove", Command::RemoveExplorerMenu,
                      ButtonStyle::Secondary, present);
  page.buttonFrom(x + 12, by, by + 38, 150, "settings.explorer_check", Command::CheckIntegration, ButtonStyle::Quiet);
  return c.bottom;
}

// Removal stays offered while anything of this program is left in the registry, even after
// another program took ".zeb": otherwise our verbs could never be cleaned up from here.
float paintClassicCard(const SettingsPainter& page, float top) {
  const AssociationState& association = page.settingsPage.association;
  const Rect c = page.card(top, kClassicHeight, "settings.classic_panel");
  const float l = c.left, r = c.right, t = c.top, b = c.bottom;
  // Whether the extension points to this program decides the wording, the colour and the register
  // or reregister label.
  const bool registered = association.extensionPointsHere;
  page.text(translate(registered ? "settings.classic_registered" : "settings.classic_not_registered"), TextStyle::Body,
            {l + 22, t + 50, r - 22, t + 96}, registered ? palette::textPrimary : palette::textSecondary);
  page.note("settings.classic_note", {l + 22, t + 96, r - 22, b - 72});
  const float registerRight = page.buttonFrom(l + 22, b - 56, b - 18, 204,
                                              registered ? "settings.classic_reregister" : "settings.classic_register",
                                              Command::RegisterAssociation, ButtonStyle::Primary);
  const float removeRight =
      page.buttonFrom(registerRight + 12, b - 56, b - 18, 162, "settings.classic_remove",
                      Command::UnregisterAssociation, ButtonStyle::Quiet, registered || association.entriesPresent);
  // The open command is shown after the buttons, shortened to fit. The max calls keep the
  // rectangle from being inverted and the width from going below zero when the card is narrow.
  if (!association.openCommand.empty()) {
    const Rect line{removeRight + 16, b - 44, std::max(r - 22, removeRight + 16), b - 22};
    page.text(fitText(page.canvas, association.openCommand, TextStyle::Caption, std::max(line.width(), 0.0f)),
              TextStyle::Caption, line, palette::textSecondary);
  }
  return c.bottom;
}

// Buttons are laid from the right edge: reset first, then the folder button 12 DIPs to its left,
// each as wide as its label needs (118 and 154 at least, going by the arguments). The text keeps
// left of both.
float paintStorageCard(const SettingsPainter& page, float top) {
  const Rect c = page.card(top, kStorageHeight, "settings.storage_panel");
  const float l = c.left, r = c.right, t = c.top, b = c.bottom;
  const float resetLeft = r - 22 - page.widthFor("settings.reset", Icon::None, 118);
  const float openLeft = resetLeft - 12 - page.widthFor("settings.open_folder", Icon::Folder, 154);
  page.text(translate("settings.storage_note"), TextStyle::Body,
            {l + 22, t + 52, std::min(r - 320, openLeft - 14), t + 96}, palette::textSecondary);
  const float pathRight = openLeft - 12;
  const std::wstring path = settingsPath();
  // An empty path shows the missing-storage text and disables the folder button.
  const std::wstring shown = path.empty()
                                 ? translate("settings.storage_missing")
                                 : fitText(page.canvas, path, TextStyle::Caption, std::max(pathRight - (l + 22), 0.0f));
  page.text(shown, TextStyle::Caption, {l + 22, b - 46, pathRight, b - 22}, palette::textSecondary);
  page.button({openLeft, b - 56, resetLeft - 12, b - 18}, "settings.open_folder", Command::OpenSettingsFolder,
              ButtonStyle::Secondary, !path.empty(), Icon::Folder);
  page.button({resetLeft, b - 56, r - 22, b - 18}, "settings.reset", Command::ResetSettings, ButtonStyle::Quiet);
  return c.bottom;
}

float paintAboutCard(const SettingsPainter& page, float top) {
  const Rect c = page.card(top, kAboutHeight, "settings.about");
  const float l = c.left, r = c.right, t = c.top, b = c.bottom;
  const std::wstring version = versionText();
  // Without a version the line is the no-version text, not the brand alone.
  const std::wstring line =
      version.empty() ? translate("settings.about_no_version") : translate("app.brand") + L" " + version;
  page.text(line, TextStyle::BodyStrong, {l + 22, t + 52, r - 220, t + 76}, palette::textPrimary);
  page.note("settings.about_note", {l + 22, t + 78, r - 220, b - 18});
  page.buttonTo(r - 22, b - 60, b - 22, 178, "settings.about_button", Command::ShowAbout, ButtonStyle::Secondary);
  return c.bottom;
}

}  // namespace

// Fallbacks follow the header: index 0 is automatic threads, and memory and block size fall back
// to the third and fourth segments.
int32_t threadLadderIndex(uint32_t threads) { return ladderIndex(kThreadLadder, threads, 0); }
int32_t memoryLadderIndex(uint64_t bytes) { return ladderIndex(kMemoryLadder, bytes, 2); }
int32_t chunkLadderIndex(uint32_t bytes) { return ladderIndex(kChunkLadder, bytes, 3); }

std::wstring kilobytesText(int64_t n) { return translateWithArgs("unit.kb", {Arg("count", i18n::formatInteger(n))}); }
std::wstring megabytesText(int64_t n) { return translateWithArgs("unit.mb", {Arg("count", i18n::formatInteger(n))}); }
std::wstring gigabytesText(int64_t n) { return translateWithArgs("unit.gb", {Arg("count", i18n::formatInteger(n))}); }

// The bound is checked first, so an index at or past kMenuSwitchCount returns false without
// reading the switches.
bool explorerMenuSwitchShown(const shell::MenuSettings& switches, size_t index) {
  return index < kMenuSwitchCount && menuSwitch(switches, index);
}

float drawChoiceRow(Canvas& canvas, const Interaction& interaction, HitRegions& regions, const std::wstring& caption,
                    std::span<const std::wstring> labels, Command id, int32_t selected, const std::wstring& note,
                    float x, float y, float right) {
  canvas.drawText(caption, TextStyle::BodyStrong, {x, y, right, y + 24}, palette::textPrimary, TextAlign::Leading);
  // Equal segments, widened together when a longer translation would not fit on one line.
  float widest = 0;
  for (const std::wstring& label : labels) {
    widest = std::max(widest, std::ceil(textWidth(canvas, label, TextStyle::BodyStrong)));
  }
  // Width wanted if every segment takes the widest label plus its room. The clamp grows the row
  // past kSegmentsWidth only when labels need it, and never past the column. With right − x = 600,
  // three labels whose widest is 90 give 520 (segments of 173.3), while a widest of 200 needs 672
  // and is held to 600.
  const float needed = (widest + kSegmentLabelRoom) * static_cast<float>(labels.size());
  const float width = std::clamp(right - x, 0.0f, std::max(kSegmentsWidth, needed));
  // Guards the division when there are no labels; the loop below then draws nothing.
  const float segment = labels.empty() ? 0 : width / static_cast<float>(labels.size());
  for (size_t k = 0; k < labels.size(); ++k) {
    const float segmentLeft = x + segment * static_cast<float>(k);
    const auto index = static_cast<int32_t>(k);
    // Segments sit 28 below the caption's top. The first and last flags let drawListRow treat the
    // row's two ends apart from the inner segments.
    drawListRow(canvas, interaction, regions, {segmentLeft, y + 28, segmentLeft + segment, y + 28 + kSettingsSegmentHeight},
                labels[k], id, index == selected, k == 0, k + 1 == labels.size(), index);
  }
  // Without a note the next row may start 72 below; with one, 96.
  if (note.empty()) return y + 72;
  canvas.drawText(note, TextStyle::Caption, {x, y + 72, right, y + 94}, palette::textSecondary, TextAlign::Leading);
  return y + 96;
}

float paintSettingsPage(Canvas& canvas, const IconSet& icons, const WindowState& window,
                        const SettingsPageState& settingsPage, Rect page, HitRegions& regions, Rect& languageBox) {
  // Every card top depends on the previous card's returned bottom, so the order of the calls below
  // is the order on the page.
  const PageColumn column = pageColumn(page, window.scrollOffset, kSettingsMinimumWidth);
  const SettingsPainter painter{{canvas, icons, window, regions, window.interaction(), column.left, column.right},
                                settingsPage};
  const float y0 =
      paintPageHeading(canvas, column.left, column.right, column.top, "settings.title", "settings.subtitle");

  // The first card starts 94 below the heading's result; each later one starts kCardGap below the
  // card before it.
  float bottom = paintLanguageCard(painter, y0 + 94, languageBox);
  bottom = paintCompressionCard(painter, bottom + kCardGap);
  bottom = paintIntegrityCard(painter, bottom + kCardGap);
  bottom = paintExtractionCard(painter, bottom + kCardGap);
  bottom = paintExplorerCard(painter, bottom + kCardGap);
  bottom = paintClassicCard(painter, bottom + kCardGap);
  bottom = paintStorageCard(painter, bottom + kCardGap);
  bottom = paintAboutCard(painter, bottom + kCardGap);
  // Content height: the last card's bottom measured from y0, plus two 24-DIP margins.
  return bottom + 24 - y0 + 24;
}

}  // namespace tolzeb::ui
