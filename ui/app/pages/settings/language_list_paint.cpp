/*
 * Places and paints the language drop-down over a dimmed page area. Rows are taken from the
 * language table in a window that starts at list.firstRow. The current language is tinted, and
 * languages with no catalogue are muted and get no region. A thin thumb shows the window's place
 * in the table. Regions are added last to first in depth: the rows, then the box, then the whole
 * area, which closes the list.
 */
#include "ui/app/pages/settings/language_list.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "ui/app/shared/command_ids.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::translate;

constexpr float kListWidth = 360;
constexpr float kListHeight = 434;
constexpr float kListMargin = 12;
constexpr float kListRowHeight = 38;
constexpr float kListPadding = 8;

constexpr Color kListScrim = rgb(24, 25, 31, 0.18f);
constexpr Color kListIndicator = rgb(24, 25, 31, 0.22f);
constexpr Color kMutedText = palette::textDisabled;

}  // namespace

// The box goes below the field with a 6 DIP gap. If that crosses the margin at the area's bottom,
// it flips above the field. If that crosses the top margin too, it sits against the bottom margin,
// but never above the top margin. For example, with an area from 0 to 600 and a field from 270 to
// 300: 306+434 > 588, and 270-6-434 = -170 < 12, so the top is max(154, 12) = 154.
Rect languageListBox(Rect languageBox, Rect area) {
  float top = languageBox.bottom + 6;
  if (top + kListHeight > area.bottom - kListMargin) {
    top = languageBox.top - 6 - kListHeight;
    if (top < area.top + kListMargin) {
      top = std::max(area.bottom - kListMargin - kListHeight, area.top + kListMargin);
    }
  }
  float left = languageBox.left;
  // The box is shifted left the same way when it would cross the right margin, but never past the
  // left margin.
  if (left + kListWidth > area.right - kListMargin) {
    left = std::max(area.right - kListMargin - kListWidth, area.left + kListMargin);
  }
  return {left, top, left + kListWidth, top + kListHeight};
}

void paintLanguageList(Canvas& canvas, const IconSet&, const LanguageListState& list, const Interaction& interaction,
                       Rect languageBox, Rect area, HitRegions& regions) {
  canvas.fillRect(area, kListScrim);
  const Rect box = languageListBox(languageBox, area);
  canvas.fillRoundedRect(box, 12, palette::white);
  canvas.drawRoundedRect(box, 12, palette::divider, 1);

  // The clip is one DIP inside the box, so row fills and the thumb stay within the rounded border.
  canvas.pushClip(box.grown(-1));
  const std::span<const i18n::LanguageInfo> table = i18n::languageTable();
  const std::wstring currentTag = i18n::currentLanguageTag();
  // A stale or out-of-range firstRow is clamped, so the window never starts before the table or
  // past its last full page.
  const int32_t firstRow = std::clamp(list.firstRow, 0, kLanguageListLastFirstRow);
  for (int k = 0; k < kLanguageListVisibleRows; ++k) {
    const int32_t index = firstRow + k;
    // A table shorter than the window simply ends the rows early.
    if (index >= static_cast<int32_t>(table.size())) break;
    const i18n::LanguageInfo& language = table[static_cast<size_t>(index)];
    const float top = box.top + kListPadding + kListRowHeight * static_cast<float>(k);
    const Rect row{box.left + kListPadding, top, box.right - kListPadding, top + kListRowHeight};

    const bool current = currentTag == language.tag;
    const bool untranslated = !i18n::catalogueExists(language.tag);
    const bool hovered = interaction.hoverId == Command::PickLanguage && interaction.hoverIndex == index;
    const bool highlighted = list.row == index;
    // The current language keeps its tint even when it has no catalogue. Other untranslated rows
    // get no hover fill and no highlight ring.
    if (current) {
      canvas.fillRoundedRect(row, 8, palette::brandTint);
    } else if (!untranslated && (hovered || highlighted)) {
      canvas.fillRoundedRect(row, 8, palette::hoverOverlay);
    }
    if (highlighted && !untranslated) canvas.drawRoundedRect(row, 8, palette::brandRed, 1.5f);

    const Color nameColor = current ? palette::brandRed : untranslated ? kMutedText : palette::textPrimary;
    const std::wstring note =
        untranslated ? translate("settings.language_untranslated_row") : std::wstring(language.englishName);
    // The note keeps one line (it is at least the old 116 DIPs); the native name takes the rest.
    const float noteLeft = row.right - 12 - std::max(116.0f, std::ceil(textWidth(canvas, note, TextStyle::Caption)) + 2);
    // A row holds one line: a name longer than its room is shortened.
    drawCentredText(
        canvas, fitSentence(canvas, language.nativeName, TextStyle::BodyStrong, noteLeft - 2 - (row.left + 14)),
        TextStyle::BodyStrong, {row.left + 14, row.top, noteLeft - 2, row.bottom}, nameColor, TextAlign::Leading);
    drawCentredText(canvas, note, TextStyle::Caption, {noteLeft, row.top, row.right - 12, row.bottom}, kMutedText,
                    TextAlign::Trailing);
    if (!untranslated) addHitRegion(regions, row, Command::PickLanguage, index, true);
  }

  const float trackTop = box.top + kListPadding;
  const float trackLength = box.height() - 2 * kListPadding;
  // The thumb is proportional to the visible share of the table, with a floor of 28 DIPs. For
  // example, with 10 of 40 rows visible and a track of 418, it is 104.5 long.
  const float thumbLength = std::max(trackLength * kLanguageListVisibleRows / static_cast<float>(table.size()), 28.0f);
  const float thumbTop =
      trackTop + static_cast<float>(firstRow) / kLanguageListLastFirstRow * (trackLength - thumbLength);
  canvas.fillRoundedRect({box.right - 7, thumbTop, box.right - 3, thumbTop + thumbLength}, 2, kListIndicator);
  canvas.popClip();

  // Clicks on the box between or beside rows land on this command-less region, so they do not
  // close the list.
  addHitRegion(regions, box, Command::None, -1, false);
  addHitRegion(regions, area, Command::CloseLanguageList, -1, false);
}

}  // namespace tolzeb::ui
