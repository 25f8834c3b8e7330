// The painters of the ten pages. Each lays out one column inside `page` (already shifted by the
// scroll offset), records its controls' hit regions and returns its content height, which never
// depends on the scroll offset.
#pragma once

#include <functional>
#include <string>

#include "ui/app/shared/window_state.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {

// Between one card of a page and the next.
inline constexpr float kCardGap = 18;
// A card's content keeps this far in from its left and right edges.
inline constexpr float kCardInset = 22;

// Column bounds of a page: 28 DIPs in from each side, never narrower than `minimumWidth`.
struct PageColumn {
  float left = 0;
  float right = 0;
  float top = 0;  // 24 below the page top, less the scroll offset
};
PageColumn pageColumn(Rect page, float scrollOffset, float minimumWidth);

// The page's title and subtitle from `top`. Returns the top the rest of the page is laid out
// from: `top`, moved down by what a subtitle wrapped onto more lines needs.
float paintPageHeading(Canvas& canvas, float left, float right, float top, const char* titleKey,
                       const char* subtitleKey);

// What a page's cards draw with: the canvas, the window-wide state, the regions and the column's
// edges, with the few drawing steps every card repeats. Labels are catalogue keys.
struct PagePainter {
  Canvas& canvas;
  const IconSet& icons;
  const WindowState& window;
  HitRegions& regions;
  Interaction interaction;
  float left;
  float right;

  float width() const { return right - left; }
  void text(const std::wstring& shown, TextStyle style, Rect rect, Color color) const;
  // A caption line from the catalogue.
  void note(const char* key, Rect rect, Color color = palette::textSecondary) const;
  // A card across the column; returns its box.
  Rect card(float top, float height, const char* titleKey) const;
  // A card across the column as tall as what `content` draws in it, and never less than
  // `minimumHeight`: a longer translation or a narrower window makes the card grow instead of
  // running text into its border. `content` draws with the painter it is given and returns the
  // bottom of what it drew.
  Rect fittedCard(float top, float minimumHeight, const char* titleKey,
                  const std::function<float(const PagePainter&)>& content) const;
  // The height of `shown` wrapped at `width`.
  float textHeight(const std::wstring& shown, TextStyle style, float width) const;
  // `shown` wrapped between `from` and `to` from `top`, as many lines as it takes; returns its
  // bottom.
  float paragraph(const std::wstring& shown, TextStyle style, float top, float from, float to, Color color) const;
  // A caption after a row of buttons that ends at `x`: beside them, centred on the row, when it
  // fits there within the row's height; otherwise on lines of its own under the row, across the
  // column less `inset` on either side (a card's inset inside a card). Returns the bottom of the
  // row, or of the caption under it.
  float afterButtons(const std::wstring& shown, TextStyle style, float x, float rowTop, float rowBottom, Color color,
                     float inset = kCardInset) const;
  void button(Rect rect, const char* labelKey, Command command, ButtonStyle style, bool enabled = true,
              Icon icon = Icon::None) const;
  void checkBox(Rect rect, const char* labelKey, Command command, bool checked, bool enabled = true) const;
  // A button keeps its drawn width unless its label needs more; then it grows away from its anchor.
  float widthFor(const char* labelKey, Icon icon, float minimum) const;
  // A button whose left edge is `x`; returns its right edge.
  float buttonFrom(float x, float top, float bottom, float minimum, const char* labelKey, Command command,
                   ButtonStyle style, bool enabled = true, Icon icon = Icon::None) const;
  // A button whose right edge is `x`; returns its left edge.
  float buttonTo(float x, float top, float bottom, float minimum, const char* labelKey, Command command,
                 ButtonStyle style, bool enabled = true, Icon icon = Icon::None) const;
};

// Each page's painter takes its own page's state and the window-wide part.

}  // namespace tolzeb::ui
