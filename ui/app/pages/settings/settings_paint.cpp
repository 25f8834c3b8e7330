// The settings page: a column of cards, each value stored the moment it changes. The Explorer
// card reads the package state and menu switches the window last fetched; it never asks the
// system itself, so painting stays cheap and testable.
#include "ui/app/pages/settings/settings_page.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/pipeline/processor_count.h"
#include "ui/app/explorer/menu_switches.h"
#include "ui/app/shared/page_painters.h"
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

// The narrowest column pageColumn may give the page.
constexpr float kSettingsMinimumWidth = 420;
// The width a choice row's segments take when the column allows. drawChoiceRow widens it when the
// labels need more.
constexpr float kSegmentsWidth = 520;
constexpr float kSettingsSegmentHeight = 38;
constexpr float kSegmentLabelRoom = 24;  // the gaps between segments and a margin either side of the label

// The heights handed to fittedCard with each card's title key. The classic, storage and about
// cards also place their button rows from their own height, 56 or 60 above its bottom.
constexpr float kLanguageHeight = 172;
constexpr float kCompressionHeight = 380;
constexpr float kIntegrityHeight = 296;
constexpr float kExtractionHeight = 240;
constexpr float kExplorerHeight = 438;
constexpr float kClassicHeight = 214;
constexpr float kStorageHeight = 152;
constexpr float kAboutHeight = 128;

// Values of the package state the Explorer card reads. Any other value, 0 included, shows as not
// installed.
constexpr uint8_t kPackageInstalled = 1;
constexpr uint8_t kPackageUpdateRequired = 2;
constexpr uint8_t kPackageUnsupported = 3;
constexpr uint8_t kPackageError = 4;

// The index of the first ladder entry equal to `value`, or `fallback` when none is. With
// kMemoryLadder, 536870912 gives 2, and 300000000 gives the fallback.
template <typename T, size_t N>
int32_t ladderIndex(const std::array<T, N>& ladder, T value, int32_t fallback) {
  const auto found = std::find(ladder.begin(), ladder.end(), value);
  return found == ladder.end() ? fallback : static_cast<int32_t>(found - ladder.begin());
}

// What every card painter needs: where to draw, the column and the page's state.
struct SettingsPainter : PagePainter {
  // The page's state, beside the column, canvas and window that PagePainter carries.
  const SettingsPageState& settingsPage;
};

// Translates each key in the order given, so the labels line up with the segment indices of their
// command.
std::vector<std::wstring> keyLabels(std::initializer_list<const char*> keys) {
  std::vector<std::wstring> labels;
  for (const char* key : keys) labels.push_back(translate(key));
  return labels;
}

// Draws the language box and the format check box beside it. The box's rectangle goes back through
// `languageBox`, which the page keeps so the list can open over it.
float paintLanguageCard(const SettingsPainter& page, float top, Rect& languageBox) {
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    const Interaction& in = card.interaction;
    const bool open = page.settingsPage.languageList.open;
    const float chooseBottom =
        card.paragraph(translate("settings.language_choose"), TextStyle::Body, top + 52, l, r, palette::textSecondary);
    // The box sits at least 84 below the card's top and 8 below the wrapped "choose" paragraph. A
    // paragraph ending at top + 90 puts the box at top + 98.
    const float boxTop = std::max(top + 84, chooseBottom + 8);
    const Rect box{l, boxTop, l + 280, boxTop + 40};
    languageBox = box;
    // Hover is drawn only while the list is closed, so the open box keeps its tint and red border
    // without the hover overlay.
    const bool hovered = !open && in.hoverId == Command::LanguageBox;
    card.canvas.fillRoundedRect(box, 8, open ? palette::brandTint : palette::white);
    if (hovered) card.canvas.fillRoundedRect(box, 8, palette::hoverOverlay);
    card.canvas.drawRoundedRect(box, 8, open || hovered ? palette::brandRed : palette::divider, 1);
    drawCentredText(card.canvas, i18n::currentLanguage().nativeName, TextStyle::BodyStrong,
                    {box.left + 14, box.top, box.right - 34, box.bottom}, palette::textPrimary, TextAlign::Leading);
    card.canvas.drawIcon(card.icons, Icon::ChevronRight, {box.right - 32, box.top, box.right - 8, box.bottom},
                         palette::textSecondary, 18);
    if (in.focuses(Command::LanguageBox)) drawFocusRing(card.canvas, box, 8);
    addHitRegion(card.regions, box, Command::LanguageBox, -1, true);

    // The check box beside the language box, as tall as its label wraps.
    const std::wstring follow = translate("settings.language_follow_format");
    // The label wraps in a width 30 narrower than the check box's own, and the box is never under
    // 28 tall.
    const float followHeight = std::max(28.0f, card.textHeight(follow, TextStyle::Body, r - box.right - 50) + 4);
    const float followTop = box.top + 6;
    drawCheckBox(card.canvas, in, card.regions, {box.right + 20, followTop, r, followTop + followHeight}, follow,
                 Command::FormatsFollowLanguage, page.window.settings.formatFollowsLanguage, true);
    // The note starts 10 below whichever ends lower, the language box or the wrapped check box.
    return card.paragraph(translate("settings.language_note"), TextStyle::Caption,
                          std::max(box.bottom, followTop + followHeight) + 10, l, r, palette::textSecondary);
  };
  return page.fittedCard(top, kLanguageHeight, "settings.language", content).bottom;
}

// Translates the caption and the note, and draws the row across the card between its insets.
float choiceRow(const PagePainter& page, const char* captionKey, const std::vector<std::wstring>& labels, Command id,
                int32_t selected, const char* noteKey, float y) {
  return drawChoiceRow(page.canvas, page.interaction, page.regions, translate(captionKey), labels, id, selected,
                       translate(noteKey), page.left + kCardInset, y, page.right - kCardInset);
}

float paintCompressionCard(const SettingsPainter& page, float top) {
  const Settings& settings = page.window.settings;
  const auto content = [&](const PagePainter& card) {
    // The first row starts at top + 58, and each later row starts 8 below where the previous one
    // returned.
    float y = choiceRow(card, "settings.default_mode", keyLabels({"mode.lightning", "mode.balanced", "mode.compact"}),
                        Command::DefaultMode, settings.mode, "settings.default_mode_note", top + 58);

    // Segment 0 is automatic, labelled with the processor count. The others are kThreadLadder's
    // entries from index 1 on, formatted, so there is one label per ladder entry.
    std::vector<std::wstring> threads = {translateWithArgs(
        "settings.threads_auto", {Arg("count", i18n::formatInteger(static_cast<int64_t>(processorCount())))})};
    for (size_t k = 1; k < kThreadLadder.size(); ++k) threads.push_back(i18n::formatInteger(kThreadLadder[k]));
    y = choiceRow(card, "settings.threads", threads, Command::ThreadsPreset, threadLadderIndex(settings.threads),
                  "settings.threads_note", y + 8);

    // Written out in kMemoryLadder's order (128 MiB to 2 GiB), since the segment index picks both
    // the label and the stored value.
    const std::vector<std::wstring> memory = {megabytesText(128), megabytesText(256), megabytesText(512),
                                              gigabytesText(1), gigabytesText(2)};
    // The row's returned position, 4 higher, is the card content's bottom.
    return choiceRow(card, "settings.memory", memory, Command::MemoryPreset, memoryLadderIndex(settings.memoryBytes),
                     "settings.memory_note", y + 8) -
           4;
  };
  return page.fittedCard(top, kCompressionHeight, "settings.compression_panel", content).bottom;
}

float paintIntegrityCard(const SettingsPainter& page, float top) {
  const Settings& settings = page.window.settings;
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    // In kChunkLadder's order, 256 KiB to 4 MiB, for the same reason as the memory labels.
    const std::vector<std::wstring> sizes = {kilobytesText(256), kilobytesText(512), megabytesText(1), megabytesText(2),
                                             megabytesText(4)};
    float y = choiceRow(card, "settings.block_size", sizes, Command::ChunkPreset, chunkLadderIndex(settings.chunkBytes),
                        "settings.block_size_note", top + 58);
    y += 10;
    // The two check boxes are 28 tall, 36 apart, starting 10 below the block-size row.
    card.checkBox({l, y, r, y + 28}, "settings.verify", Command::DefaultVerify, settings.verify);
    y += 36;
    card.checkBox({l, y, r, y + 28}, "settings.block_hashes", Command::BlockHashes, settings.blockHashes);
    return card.paragraph(translate("settings.integrity_note"), TextStyle::Caption, y + 38, l, r,
                          palette::textSecondary);
  };
  return page.fittedCard(top, kIntegrityHeight, "settings.integrity_panel", content).bottom;
}

float paintExtractionCard(const SettingsPainter& page, float top) {
  const Settings& settings = page.window.settings;
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    float y = choiceRow(card, "settings.overwrite",
                        keyLabels({"extract.policy_stop", "extract.policy_skip", "extract.policy_replace"}),
                        Command::DefaultOverwrite, settings.overwrite, "settings.overwrite_note", top + 58);
    y += 10;
    card.checkBox({l, y, r, y + 28}, "settings.restore_timestamps", Command::RestoreTimes, settings.restoreTimestamps);
    y += 36;
    card.checkBox({l, y, r, y + 28}, "settings.restore_attributes", Command::RestoreAttributes,
                  settings.restoreAttributes);
    // The content ends at the bottom of the second check box; this card has no closing note.
    return y + 28;
  };
  return page.fittedCard(top, kExtractionHeight, "settings.extraction_panel", content).bottom;
}

// The caption key for a package state, with not installed for any value it does not name.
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

float paintExplorerCard(const SettingsPainter& page, float top) {
  const SettingsPageState& state = page.settingsPage;
  const uint8_t package = state.integration.package.state;
  // Only state 3 counts as unsupported. The menu counts as present when installed or when an
  // update is required.
  const bool supported = package != kPackageUnsupported;
  const bool present = package == kPackageInstalled || package == kPackageUpdateRequired;
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    float y = card.paragraph(translate(packageStatusKey(package)), TextStyle::BodyStrong, top + 48, l, r,
                             present ? palette::brandRed : palette::textSecondary);
    // Why a Windows has no short menu is said once, right under the state: the note takes the place
    // of the detail line, which says the same, and the switches below get no note of their own.
    const std::wstring detail =
        supported ? state.integration.package.message : translate("settings.explorer_note_unsupported");
    // Whatever the detail's length, the switches start no higher than top + 132.
    y = std::max(top + 132, card.paragraph(detail, TextStyle::Caption, y + 8, l, r, palette::textSecondary) + 12);
    // Switch 0 is the whole menu. Its check box is enabled when the package is supported, and the
    // four below it only when that switch is also on.
    const bool menuOn = explorerMenuSwitchShown(state.integration.menuSettings, 0);
    card.checkBox({l, y, r, y + 28}, "settings.explorer_show_menu", Command::MenuSwitchEnabled, menuOn, supported);
    static constexpr const char* kSwitchKeys[] = {"settings.explorer_compress", "settings.explorer_extract_here",
                                                  "settings.explorer_extract_to_folder", "settings.explorer_test"};
    y += 38;
    for (size_t k = 0; k < std::size(kSwitchKeys); ++k, y += 34) {
      // The four sub-switch commands follow MenuSwitchEnabled in order. Check box k shows switch k
      // + 1.
      card.checkBox({l + 26, y, r, y + 26}, kSwitchKeys[k], commandAfter(Command::MenuSwitchEnabled, 1 + k),
                    explorerMenuSwitchShown(state.integration.menuSettings, k + 1), supported && menuOn);
    }
    if (supported) {
      y = card.paragraph(translate("settings.explorer_note_supported"), TextStyle::Caption, y + 6, l, r,
                         palette::textSecondary);
    }
    // The button row starts at least at top + 382 and 14 below the last content.
    const float by = std::max(top + 382, y + 14);
    // buttonFrom returns the button's right edge, and each next button starts 12 after it. Install
    // is enabled when supported, Remove only when present, and Check always.
    float x =
        card.buttonFrom(l, by, by + 38, 200, present ? "settings.explorer_reinstall" : "settings.explorer_install",
                        Command::InstallExplorerMenu, ButtonStyle::Primary, supported);
    x = card.buttonFrom(x + 12, by, by + 38, 196, "settings.explorer_remove", Command::RemoveExplorerMenu,
                        ButtonStyle::Secondary, present);
    card.buttonFrom(x + 12, by, by + 38, 150, "settings.explorer_check", Command::CheckIntegration,
                    ButtonStyle::Secondary);
    return by + 38;
  };
  return page.fittedCard(top, kExplorerHeight, "settings.explorer_panel", content).bottom;
}

// Removal stays offered while anything of this program is left in the registry, even after
// another program took ".zeb": otherwise our verbs could never be cleaned up from here.
float paintClassicCard(const SettingsPainter& page, float top) {
  const AssociationState& association = page.settingsPage.integration.association;
  // The state line and the re-register label follow only whether the extension points here.
  // Removal also looks at the entries left behind.
  const bool registered = association.extensionPointsHere;
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    float y =
        card.paragraph(translate(registered ? "settings.classic_registered" : "settings.classic_not_registered"),
                       TextStyle::Body, top + 50, l, r, registered ? palette::textPrimary : palette::textSecondary);
    y = card.paragraph(translate("settings.classic_note"), TextStyle::Caption, y + 8, l, r, palette::textSecondary);
    // The button row sits 56 above the card's nominal bottom, or 14 below the note when it wraps
    // further.
    const float by = std::max(top + kClassicHeight - 56, y + 14);
    const float registerRight =
        card.buttonFrom(l, by, by + 38, 204, registered ? "settings.classic_reregister" : "settings.classic_register",
                        Command::RegisterAssociation, ButtonStyle::Primary);
    const float removeRight =
        card.buttonFrom(registerRight + 12, by, by + 38, 162, "settings.classic_remove", Command::UnregisterAssociation,
                        ButtonStyle::Secondary, registered || association.entriesPresent);
    if (!association.openCommand.empty()) {
      // A command line, shortened in the middle to the room beside the buttons.
      const Rect line{removeRight + 16, by + 12, std::max(r, removeRight + 16), by + 34};
      card.text(fitText(card.canvas, association.openCommand, TextStyle::Caption, std::max(line.width(), 0.0f)),
                TextStyle::Caption, line, palette::textSecondary);
    }
    return by + 38;
  };
  return page.fittedCard(top, kClassicHeight, "settings.classic_panel", content).bottom;
}

// The note across the card; under it the settings file's path and the buttons beside it.
float paintStorageCard(const SettingsPainter& page, float top) {
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    const float noteBottom =
        card.paragraph(translate("settings.storage_note"), TextStyle::Body, top + 52, l, r, palette::textSecondary);
    // The path line and the buttons share one row, at least 12 below the note.
    const float by = std::max(top + kStorageHeight - 56, noteBottom + 12);
    // Laid out from the card's right edge leftwards: reset, then open folder 12 before it. The
    // path gets what remains, up to 12 short of the open-folder button.
    const float resetLeft = r - card.widthFor("settings.reset", Icon::None, 118);
    const float openLeft = resetLeft - 12 - card.widthFor("settings.open_folder", Icon::Folder, 154);
    const float pathRight = openLeft - 12;
    const std::wstring path = settingsPath();
    // An empty path shows the missing-storage text, and the open-folder button is then disabled.
    const std::wstring shown = path.empty()
                                   ? translate("settings.storage_missing")
                                   : fitText(card.canvas, path, TextStyle::Caption, std::max(pathRight - l, 0.0f));
    card.text(shown, TextStyle::Caption, {l, by + 10, pathRight, by + 34}, palette::textSecondary);
    card.button({openLeft, by, resetLeft - 12, by + 38}, "settings.open_folder", Command::OpenSettingsFolder,
                ButtonStyle::Secondary, !path.empty(), Icon::Folder);
    card.button({resetLeft, by, r, by + 38}, "settings.reset", Command::ResetSettings, ButtonStyle::Secondary);
    return by + 38;
  };
  return page.fittedCard(top, kStorageHeight, "settings.storage_panel", content).bottom;
}

float paintAboutCard(const SettingsPainter& page, float top) {
  const auto content = [&](const PagePainter& card) {
    const float l = card.left + kCardInset, r = card.right - kCardInset;
    // The button sits at the right edge, and the version line and note wrap 20 short of it.
    const float buttonLeft = r - card.widthFor("settings.about_button", Icon::None, 178);
    const std::wstring version = versionText();
    // An empty version text shows the no-version caption instead of the name and version.
    const std::wstring line =
        version.empty() ? translate("settings.about_no_version") : translate("app.name") + L" " + version;
    const float lineBottom =
        card.paragraph(line, TextStyle::BodyStrong, top + 52, l, buttonLeft - 20, palette::textPrimary);
    const float noteBottom = card.paragraph(translate("settings.about_note"), TextStyle::Caption, lineBottom + 4, l,
                                            buttonLeft - 20, palette::textSecondary);
    // When the note runs low, the button moves down so its bottom meets the note's bottom.
    // Otherwise it stays 60 above the card's nominal bottom.
    const float by = std::max(top + kAboutHeight - 60, noteBottom - 38);
    card.button({buttonLeft, by, r, by + 38}, "settings.about_button", Command::ShowAbout, ButtonStyle::Secondary);
    return std::max(noteBottom, by + 38);
  };
  return page.fittedCard(top, kAboutHeight, "settings.about", content).bottom;
}

}  // namespace

// The fallbacks 0, 2 and 3 are the ladder entries for automatic threads, 536870912 bytes and
// 2097152 bytes.
int32_t threadLadderIndex(uint32_t threads) { return ladderIndex(kThreadLadder, threads, 0); }
int32_t memoryLadderIndex(uint64_t bytes) { return ladderIndex(kMemoryLadder, bytes, 2); }
int32_t chunkLadderIndex(uint32_t bytes) { return ladderIndex(kChunkLadder, bytes, 3); }

// The count is formatted by formatInteger and put into the unit text's {count}.
std::wstring kilobytesText(int64_t n) { return translateWithArgs("unit.kb", {Arg("count", i18n::formatInteger(n))}); }
std::wstring megabytesText(int64_t n) { return translateWithArgs("unit.mb", {Arg("count", i18n::formatInteger(n))}); }
std::wstring gigabytesText(int64_t n) { return translateWithArgs("unit.gb", {Arg("count", i18n::formatInteger(n))}); }

bool explorerMenuSwitchShown(const shell::MenuSettings& switches, size_t index) {
  // An index at or past kMenuSwitchCount is false without reaching menuSwitch.
  return index < kMenuSwitchCount && menuSwitch(switches, index);
}

float drawChoiceRow(Canvas& canvas, const Interaction& interaction, HitRegions& regions, const std::wstring& caption,
                    std::span<const std::wstring> labels, Command id, int32_t selected, const std::wstring& note,
                    float x, float y, float right) {
  // A caption or a note that wraps pushes what follows it down.
  const float wrapWidth = std::max(right - x, 1.0f);
  // The caption's box is at least 24 tall, and the segments start at least 28 below `y` and 4
  // below the wrapped caption.
  const float captionBottom = y + canvas.measureText(caption, TextStyle::BodyStrong, wrapWidth).height;
  canvas.drawText(caption, TextStyle::BodyStrong, {x, y, right, std::max(y + 24, captionBottom + 2)},
                  palette::textPrimary, TextAlign::Leading);
  const float top = std::max(y + 28, captionBottom + 4);
  // Equal segments, widened together when a longer translation would not fit on one line.
  float widest = 0;
  for (const std::wstring& label : labels) {
    widest = std::max(widest, std::ceil(textWidth(canvas, label, TextStyle::BodyStrong)));
  }
  // Example: five labels whose widest is 90 need (90 + 24) × 5 = 570, above 520. The row takes 570
  // when the column has room and the column's width otherwise. Labels no wider than 80 keep 520.
  const float needed = (widest + kSegmentLabelRoom) * static_cast<float>(labels.size());
  const float width = std::clamp(right - x, 0.0f, std::max(kSegmentsWidth, needed));
  // An empty label list gives zero-width segments and no division by zero.
  const float segment = labels.empty() ? 0 : width / static_cast<float>(labels.size());
  for (size_t k = 0; k < labels.size(); ++k) {
    const float segmentLeft = x + segment * static_cast<float>(k);
    const auto index = static_cast<int32_t>(k);
    // Each segment carries `id` with its index as the argument, is selected when its index equals
    // `selected`, and is told whether it is first or last in the row.
    drawListRow(canvas, interaction, regions, {segmentLeft, top, segmentLeft + segment, top + kSettingsSegmentHeight},
                labels[k], id, index == selected, k == 0, k + 1 == labels.size(), index);
  }
  // The note starts 6 below the segments. Without a note, that point is where the next row may
  // start.
  const float noteTop = top + kSettingsSegmentHeight + 6;
  if (note.empty()) return noteTop;
  const float noteBottom = noteTop + canvas.measureText(note, TextStyle::Caption, wrapWidth).height;
  canvas.drawText(note, TextStyle::Caption, {x, noteTop, right, noteBottom + 2}, palette::textSecondary,
                  TextAlign::Leading);
  // A note claims at least 24, however short its text.
  return std::max(noteTop + 24, noteBottom + 4);
}

float paintSettingsPage(Canvas& canvas, const IconSet& icons, const WindowState& window,
                        const SettingsPageState& settingsPage, Rect page, HitRegions& regions, Rect& languageBox) {
  // The column follows the window's scroll offset and is never narrower than
  // kSettingsMinimumWidth.
  const PageColumn column = pageColumn(page, window.scrollOffset, kSettingsMinimumWidth);
  const SettingsPainter painter{{canvas, icons, window, regions, window.interaction(), column.left, column.right},
                                settingsPage};
  const float y0 =
      paintPageHeading(canvas, column.left, column.right, column.top, "settings.title", "settings.subtitle");

  // The cards are stacked in a fixed order, each kCardGap below the bottom the previous returned.
  // Only the language card writes back a rectangle.
  float bottom = paintLanguageCard(painter, y0 + 94, languageBox);
  bottom = paintCompressionCard(painter, bottom + kCardGap);
  bottom = paintIntegrityCard(painter, bottom + kCardGap);
  bottom = paintExtractionCard(painter, bottom + kCardGap);
  bottom = paintExplorerCard(painter, bottom + kCardGap);
  bottom = paintClassicCard(painter, bottom + kCardGap);
  bottom = paintStorageCard(painter, bottom + kCardGap);
  bottom = paintAboutCard(painter, bottom + kCardGap);
  // The content height is measured from the heading's bottom, with 48 added beyond the last card.
  return bottom + 24 - y0 + 24;
}

}  // namespace tolzeb::ui
