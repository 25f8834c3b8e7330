// The column every page lays itself out in.
#include "ui/app/shared/page_painters.h"

#include <algorithm>

#include "ui/foundation/deferred_canvas.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

constexpr float kColumnInset = 28;
constexpr float kColumnTop = 24;
// The least height a title takes; paintPageHeading moves the page down only by what a taller title
// needs beyond it.
constexpr float kTitleHeight = 52;
constexpr float kSubtitleLine = 26;
// A width at which the subtitle stays on one line, so measuring at it gives the height of one line
// in the current script and style.
constexpr float kOneLineWidth = 100000;
// Below a card's last line of content.
constexpr float kCardBottomMargin = 12;
// Between a row of buttons and a caption beside or under it.
constexpr float kCaptionGap = 16;
// Between a row's bottom and a caption moved onto lines under it.
constexpr float kCaptionUnderGap = 8;
// A caption beside buttons needs at least this much room, else it goes under them.
constexpr float kNarrowestCaption = 180;

}  // namespace

PageColumn pageColumn(Rect page, float scrollOffset, float minimumWidth) {
  PageColumn column;
  column.left = page.left + kColumnInset;
  // A page narrower than the minimum keeps the column at `minimumWidth`, running past the page's
  // right edge: a page 86 to 300 wide with a minimum of 400 gets a column from 114 to 514.
  column.right = std::max(page.right - kColumnInset, column.left + minimumWidth);
  column.top = page.top + kColumnTop - scrollOffset;
  return column;
}

void PagePainter::text(const std::wstring& shown, TextStyle style, Rect rect, Color color) const {
  canvas.drawText(shown, style, rect, color, TextAlign::Leading);
}

void PagePainter::note(const char* key, Rect rect, Color color) const {
  text(i18n::translate(key), TextStyle::Caption, rect, color);
}

Rect PagePainter::card(float top, float height, const char* titleKey) const {
  const Rect rect{left, top, right, top + height};
  drawCard(canvas, rect, i18n::translate(titleKey));
  return rect;
}

Rect PagePainter::fittedCard(float top, float minimumHeight, const char* titleKey,
                             const std::function<float(const PagePainter&)>& content) const {
  // The content is drawn into a deferred canvas first, so its bottom is known before the card is
  // drawn; replaying after the card puts the content on top of it.
  DeferredCanvas deferred(canvas);
  const PagePainter inner{deferred, icons, window, regions, interaction, left, right};
  const float contentBottom = content(inner);
  // Content ending at 330 in a card from 200 gives a height of 330 + 12 - 200 = 142, kept when the
  // minimum is 120.
  const Rect rect = card(top, std::max(minimumHeight, contentBottom + kCardBottomMargin - top), titleKey);
  deferred.replay();
  return rect;
}

float PagePainter::textHeight(const std::wstring& shown, TextStyle style, float width) const {
  // A column squeezed to zero or negative width is still measured at 1.
  return canvas.measureText(shown, style, std::max(width, 1.0f)).height;
}

float PagePainter::paragraph(const std::wstring& shown, TextStyle style, float top, float from, float to,
                             Color color) const {
  // Empty text takes no room: the next item starts at the same top.
  if (shown.empty()) return top;
  const float bottom = top + textHeight(shown, style, to - from);
  // The drawn box is 2 taller than the measured text; the returned bottom is the measured one.
  text(shown, style, {from, top, to, bottom + 2}, color);
  return bottom;
}

float PagePainter::afterButtons(const std::wstring& shown, TextStyle style, float x, float rowTop, float rowBottom,
                                Color color, float inset) const {
  if (shown.empty()) return rowBottom;
  const float from = x + kCaptionGap, to = right - inset;
  // Beside the buttons only when there are at least 180 of room and the wrapped text is no taller
  // than the row. With x = 300, right = 700 and inset 22, the room runs from 316 to 678, 362 wide,
  // so a 20-tall caption beside a 36-tall row fits.
  if (to - from >= kNarrowestCaption && textHeight(shown, style, to - from) <= rowBottom - rowTop) {
    drawCentredText(canvas, shown, style, {from, rowTop, to, rowBottom}, color, TextAlign::Leading);
    return rowBottom;
  }
  // Under the row it starts 8 below it and from the column's left plus the inset, so it can wrap
  // wider than the room beside the buttons.
  return paragraph(shown, style, rowBottom + kCaptionUnderGap, left + inset, to, color);
}

void PagePainter::button(Rect rect, const char* labelKey, Command command, ButtonStyle style, bool enabled,
                         Icon icon) const {
  drawButton(canvas, icons, interaction, regions, rect, i18n::translate(labelKey), command, style, icon, enabled);
}

void PagePainter::checkBox(Rect rect, const char* labelKey, Command command, bool checked, bool enabled) const {
  drawCheckBox(canvas, interaction, regions, rect, i18n::translate(labelKey), command, checked, enabled);
}

float PagePainter::widthFor(const char* labelKey, Icon icon, float minimum) const {
  return buttonWidthFor(canvas, i18n::translate(labelKey), icon, minimum);
}

float PagePainter::buttonFrom(float x, float top, float bottom, float minimum, const char* labelKey, Command command,
                              ButtonStyle style, bool enabled, Icon icon) const {
  const float buttonRight = x + widthFor(labelKey, icon, minimum);
  button({x, top, buttonRight, bottom}, labelKey, command, style, enabled, icon);
  return buttonRight;
}

float PagePainter::buttonTo(float x, float top, float bottom, float minimum, const char* labelKey, Command command,
                            ButtonStyle style, bool enabled, Icon icon) const {
  // The width is taken leftward from `x`, so a longer label moves the left edge and keeps the
  // right edge fixed.
  const float buttonLeft = x - widthFor(labelKey, icon, minimum);
  button({buttonLeft, top, x, bottom}, labelKey, command, style, enabled, icon);
  return buttonLeft;
}

float paintPageHeading(Canvas& canvas, float left, float right, float top, const char* titleKey,
                       const char* subtitleKey) {
  const float width = std::max(right - left, 1.0f);
  // A title in a script with taller lines, or one that wraps in a narrow column, takes the room
  // it needs; everything under it moves down by as much.
  const std::wstring title = i18n::translate(titleKey);
  // The measured title gets 2 more; a title that measures 58 takes 60, one that measures 40 keeps
  // 52.
  const float titleHeight = std::max(kTitleHeight, canvas.measureText(title, TextStyle::PageTitle, width).height + 2);
  canvas.drawText(title, TextStyle::PageTitle, {left, top, right, top + titleHeight}, palette::textPrimary,
                  TextAlign::Leading);
  const std::wstring subtitle = i18n::translate(subtitleKey);
  // Only the lines a wrap adds move the page down; one line keeps its fixed place.
  const float wrapped = canvas.measureText(subtitle, TextStyle::Subtitle, width).height;
  const float oneLine = canvas.measureText(subtitle, TextStyle::Subtitle, kOneLineWidth).height;
  // A subtitle measuring 40 wrapped and 20 on one line adds 20, and its box grows from 26 to 46.
  const float added = std::max(0.0f, wrapped - oneLine);
  const float subtitleTop = top + titleHeight;
  canvas.drawText(subtitle, TextStyle::Subtitle, {left, subtitleTop, right, subtitleTop + kSubtitleLine + added},
                  palette::textSecondary, TextAlign::Leading);
  // The growth of the heading, not its bottom: a 60-tall title with 20 added returns top + 28, so
  // callers keep their fixed offsets and add only this.
  return top + (titleHeight - kTitleHeight) + added;
}

}  // namespace tolzeb::ui
