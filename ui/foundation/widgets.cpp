/*
 * Draws the program's controls straight onto a Canvas, each call painting one control from its
 * arguments and the shared Interaction. Hover, press and focus are matched by Command and, where
 * given, a row index. Most calls then add a hit region under that Command so a click can be traced
 * back to the control. Shared helpers keep controls consistent: textWidth measures one unwrapped
 * line, drawCentredText centres text vertically and drawFocusRing outlines the focused control.
 * fitText and fitSentence shorten over-wide text through mostUnitsThatFit, a halving search over
 * how many units to keep.
 */
#include "ui/foundation/widgets.h"

#include <algorithm>
#include <cmath>

#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

constexpr float kButtonRadius = 8;
// A layout width no label reaches, so textWidth measures text as a single unwrapped line.
constexpr float kUnboundedWidth = 100000;
constexpr size_t kEllipsisTailUnits = 24;
// fitText's search starts at 2 × (4 + 1) = 10 kept units, five on each side of its ellipsis.
constexpr size_t kMinimumElisionSide = 4;
// Equal to the knob's radius, so the knob stays inside the control at 0 and 1; sliderValueAt maps
// back with the same inset.
constexpr float kSliderInset = 11;
constexpr wchar_t kMaskBullet = 0x2022;

// The most units, from `low` to `high`, whose shortened text fits in `maxWidth`; 0 when none does.
// The width grows with the units kept, so the answer is found by halving, in a few measurements
// even for long texts (every measurement is a text layout, which a paint cannot afford by the
// hundred).
template <typename Shortened>
size_t mostUnitsThatFit(Canvas& canvas, TextStyle style, float maxWidth, size_t low, size_t high,
                        const Shortened& shortened) {
  // best holds the largest kept measured to fit. It stays 0 when none fits or when low already
  // exceeds high, as with fitText on a 10-unit text, whose range is 10 to 9.
  size_t best = 0;
  while (low <= high) {
    const size_t kept = low + (high - low) / 2;
    if (textWidth(canvas, shortened(kept), style) <= maxWidth) {
      best = kept;
      low = kept + 1;
    } else {
      // Both callers start low at 1 or more, so kept is never 0 here and kept - 1 does not wrap.
      high = kept - 1;
    }
  }
  return best;
}

}  // namespace

float textWidth(Canvas& canvas, std::wstring_view text, TextStyle style) {
  return canvas.measureText(text, style, kUnboundedWidth).width;
}

bool wrapsWithin(Canvas& canvas, std::wstring_view text, TextStyle style, float width) {
  // A measured line may exceed width by up to one space's width and still count as fitting.
  const float hanging = textWidth(canvas, L" ", style);
  return canvas.measureText(text, style, width).width <= width + hanging;
}

void drawCentredText(Canvas& canvas, std::wstring_view text, TextStyle style, Rect rect, Color color, TextAlign align) {
  if (text.empty()) return;
  // Measured at the rect's width, so wrapped text gives its full height; a 20-high text in a
  // 40-high rect then starts 10 down.
  const float height = canvas.measureText(text, style, rect.width()).height;
  const float top = rect.top + (rect.height() - height) / 2;
  canvas.drawText(text, style, {rect.left, top, rect.right, top + height + 2}, color, align);
}

void drawFocusRing(Canvas& canvas, Rect rect, float radius) {
  canvas.drawRoundedRect(rect.grown(2), radius + 2, palette::textPrimary, 2);
}

void drawButton(Canvas& canvas, const IconSet& icons, const Interaction& interaction, HitRegions& regions, Rect rect,
                std::wstring_view label, Command command, ButtonStyle style, Icon icon, bool enabled,
                int32_t argument) {
  // A button drawn once per row passes its row as argument and lights only when hoverIndex
  // matches; an argument below zero matches any index.
  const bool hovered =
      enabled && interaction.hoverId == command && (argument < 0 || interaction.hoverIndex == argument);
  const bool pressed = enabled && interaction.pressedId == command;

  Color fill = palette::white;
  Color labelColor = palette::textPrimary;
  switch (style) {
    case ButtonStyle::Primary:
      fill = pressed ? palette::brandPressed : hovered ? palette::captionHover : palette::brandRed;
      labelColor = palette::white;
      break;
    case ButtonStyle::Secondary:
      break;
    case ButtonStyle::Quiet:
      fill = hovered ? palette::hoverOverlay : palette::transparent;
      break;
  }
  // Disabled overrides both style and state: a primary button gets the disabled fill, the others
  // plain white, and every label turns textDisabled.
  if (!enabled) {
    fill = style == ButtonStyle::Primary ? palette::disabledFill : palette::white;
    labelColor = palette::textDisabled;
  }

  canvas.fillRoundedRect(rect, kButtonRadius, fill);
  if (style == ButtonStyle::Secondary) {
    if (hovered) canvas.fillRoundedRect(rect, kButtonRadius, palette::hoverOverlay);
    canvas.drawRoundedRect(rect, kButtonRadius, enabled ? palette::divider : palette::dividerDisabled, 1);
  }

  float labelLeft = rect.left + 14;
  TextAlign align = TextAlign::Centre;
  // With an icon, the icon fills 12 to 34 from the left edge and the label starts at 38, aligned
  // to the leading side instead of centred.
  if (icon != Icon::None) {
    canvas.drawIcon(icons, icon, {rect.left + 12, rect.top, rect.left + 34, rect.bottom}, labelColor, 18);
    labelLeft = rect.left + 38;
    align = TextAlign::Leading;
  }
  drawCentredText(canvas, label, TextStyle::BodyStrong, {labelLeft, rect.top, rect.right - 12, rect.bottom}, labelColor,
                  align);

  // A disabled button draws no focus ring and, through addButtonRegion, adds no hit region, so it
  // takes no clicks.
  if (enabled && interaction.focuses(command, argument)) drawFocusRing(canvas, rect, kButtonRadius);
  addButtonRegion(regions, rect, command, enabled, argument);
}

void addButtonRegion(HitRegions& regions, Rect rect, Command command, bool enabled, int32_t argument) {
  if (enabled) addHitRegion(regions, rect, command, argument, true);
}

float buttonWidthFor(Canvas& canvas, std::wstring_view label, Icon icon, float minimum) {
  // The label's room in drawButton: 14 before it (38 with an icon) and 12 after; the extra 2
  // keep a rounded-up measure from wrapping the last word.
  const float padding = icon == Icon::None ? 14 + 12 : 38 + 12;
  return std::max(minimum, std::ceil(textWidth(canvas, label, TextStyle::BodyStrong)) + padding + 2);
}

void drawCheckBox(Canvas& canvas, const Interaction& interaction, HitRegions& regions, Rect rect,
                  std::wstring_view label, Command command, bool checked, bool enabled) {
  const float cy = rect.centreY();
  const Rect box{rect.left, cy - 10, rect.left + 20, cy + 10};
  if (checked) {
    canvas.fillRoundedRect(box, 5, enabled ? palette::brandRed : palette::divider);
  } else if (!enabled) {
    // Filled, so that a box that cannot be ticked never looks like one waiting for a click.
    canvas.fillRoundedRect(box, 5, palette::divider);
  } else {
    canvas.fillRoundedRect(box, 5, palette::white);
    canvas.drawRoundedRect(box, 5, palette::divider, 1.4f);
    if (enabled && interaction.hoverId == command) {
      canvas.fillRoundedRect(box, 5, palette::hoverOverlay);
    }
  }
  if (checked) {
    const Point bend{box.left + 8.5f, cy + 3.8f};
    canvas.drawLine({box.left + 5, cy}, bend, palette::white, 2);
    canvas.drawLine(bend, {box.left + 15, cy - 4.2f}, palette::white, 2);
  }
  drawCentredText(canvas, label, TextStyle::Body, {rect.left + 30, rect.top, rect.right, rect.bottom},
                  enabled ? palette::textPrimary : palette::textSecondary, TextAlign::Leading);

  // A disabled box adds neither focus ring nor hit region, so clicks cannot toggle it.
  if (!enabled) return;
  if (interaction.focuses(command)) drawFocusRing(canvas, box, 5);
  addHitRegion(regions, rect, command, -1, true);
}

std::wstring fitText(Canvas& canvas, const std::wstring& text, TextStyle style, float maxWidth) {
  if (text.empty() || textWidth(canvas, text, style) <= maxWidth) return text;
  const size_t length = text.size();
  // Keeping k units: the first ceil(k/2) and the last floor(k/2).
  const auto candidate = [&](size_t kept) {
    // Kept 11 from a 40-unit text gives the first 6 units, "..." and the last 5, 14 units in all.
    return text.substr(0, (kept + 1) / 2) + L"..." + text.substr(length - kept / 2);
  };
  // The range ends at length - 1 because the whole text is already known not to fit.
  const size_t best = mostUnitsThatFit(canvas, style, maxWidth, 2 * (kMinimumElisionSide + 1), length - 1, candidate);
  if (best != 0) return candidate(best);
  // When no middle cut fits, or the text is 10 units or shorter, only the tail is kept: "..." and
  // at most the last 24 units, with no further measurement.
  const size_t kept = std::min(length, kEllipsisTailUnits);
  return L"..." + text.substr(length - kept);
}

std::wstring fitSentence(Canvas& canvas, const std::wstring& text, TextStyle style, float maxWidth) {
  if (text.empty() || textWidth(canvas, text, style) <= maxWidth) return text;
  // Its start and an ellipsis; a start that would end inside a surrogate pair gives up that pair's
  // first unit.
  const auto candidate = [&](size_t kept) {
    // The check sits inside the candidate, so the width measured during the search is that of the
    // text returned. For units a, b, D83D, DE00, kept 3 ends on the high surrogate D83D and drops
    // to 2, giving "ab…".
    if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
    return text.substr(0, kept) + L"\u2026";
  };
  // When not even one unit fits, the search gives 0 and only the ellipsis is returned; a one-unit
  // text that is too wide has an empty range of 1 to 0 and gives the same.
  return candidate(mostUnitsThatFit(canvas, style, maxWidth, 1, text.size() - 1, candidate));
}

void drawCard(Canvas& canvas, Rect rect, std::wstring_view title) {
  canvas.fillRoundedRect(rect, 12, palette::white);
  canvas.drawRoundedRect(rect, 12, palette::divider, 1);
  canvas.drawText(title, TextStyle::SectionTitle, {rect.left + 22, rect.top + 16, rect.right - 22, rect.top + 50},
                  palette::textPrimary, TextAlign::Leading);
}

void drawPathBox(Canvas& canvas, Rect rect, const std::wstring& path, std::wstring_view placeholder) {
  canvas.fillRoundedRect(rect, 8, palette::fieldFill);
  canvas.drawRoundedRect(rect, 8, palette::divider, 1);
  const Rect area{rect.left + 14, rect.top, rect.right - 14, rect.bottom};
  if (!path.empty()) {
    // A path is cut in the middle, so both its start and its end stay visible; 28 is the 14 of
    // padding on each side, the same width as area.
    const std::wstring shown = fitText(canvas, path, TextStyle::Body, rect.width() - 28);
    drawCentredText(canvas, shown, TextStyle::Body, area, palette::textPrimary, TextAlign::Leading);
  } else {
    drawCentredText(canvas, fitSentence(canvas, std::wstring(placeholder), TextStyle::Body, area.width()),
                    TextStyle::Body, area, palette::textSecondary, TextAlign::Leading);
  }
}

void drawListRow(Canvas& canvas, const Interaction& interaction, HitRegions& regions, Rect rect,
                 std::wstring_view label, Command command, bool selected, bool first, bool last, int32_t argument) {
  const bool hovered = interaction.hoverId == command && interaction.hoverIndex == argument;
  Rect r = rect;
  // Each edge that meets a neighbour gives up 4, leaving a gap between adjacent rows, while the
  // first row's left edge and the last row's right edge stay flush.
  if (!first) r.left += 4;
  if (!last) r.right -= 4;
  Color labelColor = palette::textPrimary;
  if (selected) {
    canvas.fillRoundedRect(r, 8, palette::brandRed);
    labelColor = palette::white;
  } else {
    canvas.fillRoundedRect(r, 8, palette::white);
    if (hovered) canvas.fillRoundedRect(r, 8, palette::hoverOverlay);
    canvas.drawRoundedRect(r, 8, palette::divider, 1);
  }
  drawCentredText(canvas, label, TextStyle::BodyStrong, r, labelColor, TextAlign::Centre);
  if (interaction.focuses(command, argument)) drawFocusRing(canvas, r, 8);
  addHitRegion(regions, r, command, argument, true);
}

void drawSlider(Canvas& canvas, const Interaction& interaction, HitRegions& regions, Rect rect, double value,
                Command command, std::wstring_view /*label*/, bool enabled) {
  const float v = static_cast<float>(std::clamp(value, 0.0, 1.0));
  const float cy = rect.centreY();
  // With value 0.5 on a 222-wide rect at left 0, the track runs from 11 to 211 and the knob
  // centres on 111.
  const Rect track{rect.left + kSliderInset, cy - 3, rect.right - kSliderInset, cy + 3};
  canvas.fillRoundedRect(track, 3, enabled ? palette::track : palette::trackDisabled);
  const float x = track.left + track.width() * v;
  if (x > track.left + 1) {
    canvas.fillRoundedRect({track.left, track.top, x, track.bottom}, 3,
                           enabled ? palette::brandRed : palette::trackFillDisabled);
  }

  const bool active = enabled && (interaction.pressedId == command || interaction.hoverId == command);
  const Rect knob{x - 11, cy - 11, x + 11, cy + 11};
  canvas.fillRoundedRect(knob, 11, palette::white);
  if (enabled) {
    canvas.drawRoundedRect(knob, 11, active ? palette::brandRed : palette::divider, active ? 2.2f : 1.6f);
    canvas.fillRoundedRect(knob.grown(-6), 11, palette::brandRed);
  } else {
    canvas.drawRoundedRect(knob, 11, palette::knobDisabled, 1.6f);
  }

  if (interaction.focuses(command)) drawFocusRing(canvas, rect, 11);
  if (enabled) addHitRegion(regions, rect, command, -1, true);
}

double sliderValueAt(const HitRegion& region, float x) {
  const double start = region.left + kSliderInset;
  const double end = region.right - kSliderInset;
  if (start >= end) return 0;
  // The inverse of drawSlider's knob position: x = 111 in a region from 0 to 222 gives (111 - 11)
  // / 200 = 0.5. A click left of the track clamps to 0 and one right of it to 1; a region no wider
  // than 22 gives 0.
  return std::clamp((x - start) / (end - start), 0.0, 1.0);
}

void drawTextField(Canvas& canvas, const Interaction& interaction, HitRegions& regions, Rect rect,
                   const TextField& field, Command command, std::wstring_view placeholder) {
  const bool focused = interaction.focusId == command;
  canvas.fillRoundedRect(rect, 8, palette::white);
  if (focused) {
    canvas.drawRoundedRect(rect, 8, palette::brandRed, 1.8f);
  } else {
    canvas.drawRoundedRect(rect, 8, palette::divider, 1.4f);
    if (interaction.hoverId == command) canvas.fillRoundedRect(rect, 8, palette::hoverOverlay);
  }

  // A view, not a copy: an unwiped copy of the text must not be left behind.
  const std::wstring bullets(field.masked ? field.text.size() : 0, kMaskBullet);
  // One bullet per UTF-16 unit of the text, so caret and selection offsets, which count units,
  // index the bullets one for one.
  const std::wstring_view shown = field.masked ? std::wstring_view(bullets) : field.text;
  const Rect area{rect.left + 14, rect.top, rect.right - 14, rect.bottom};
  // Measures a prefix of what is shown, bullets when masked; the selection edges and the caret are
  // both placed with it.
  const auto widthOfFirst = [&](uint64_t units) { return textWidth(canvas, shown.substr(0, units), TextStyle::Body); };
  if (!shown.empty()) {
    canvas.pushClip({rect.left + 2, rect.top, rect.right - 2, rect.bottom});
    if (focused && field.hasSelection()) {
      const float from = area.left + widthOfFirst(field.selectionStart());
      const float to = area.left + widthOfFirst(field.selectionEnd());
      canvas.fillRoundedRect({from, rect.top + 7, to, rect.bottom - 7}, 2, palette::brandTint);
    }
    // One line that runs on past the right edge, where the clip cuts it: laid out in the
    // field's width it would wrap onto lines of its own.
    const Rect line{area.left, area.top,
                    std::max(area.right, area.left + textWidth(canvas, shown, TextStyle::Body) + 1), area.bottom};
    drawCentredText(canvas, shown, TextStyle::Body, line, palette::textPrimary, TextAlign::Leading);
    canvas.popClip();
  } else {
    // A field holds one line: a placeholder longer than the field is shortened, never wrapped.
    drawCentredText(canvas, fitSentence(canvas, std::wstring(placeholder), TextStyle::Body, area.width()),
                    TextStyle::Body, area, palette::textSecondary, TextAlign::Leading);
  }

  if (focused) {
    // The caret offset is clamped to the shown length, so a caret past the end sits after the last
    // unit.
    const float x = area.left + widthOfFirst(std::min<uint64_t>(field.caret, shown.size()));
    canvas.drawLine({x, rect.top + 8}, {x, rect.bottom - 8}, palette::brandRed, 1.6f);
  }
  addHitRegion(regions, rect, command, -1, true);
}

// Paints the box only; no focus ring and no hit region are added here.
void drawTickBox(Canvas& canvas, const Interaction& interaction, Rect rect, Command command, int32_t argument,
                 TickMark mark) {
  const float cy = rect.centreY();
  const Rect box{rect.left, cy - 9, rect.left + 18, cy + 9};
  const Point bend{box.left + 7.6f, cy + 3.4f};
  const auto tick = [&](Color colour) {
    canvas.drawLine({box.left + 4.5f, cy}, bend, colour, 1.9f);
    canvas.drawLine(bend, {box.left + 13.5f, cy - 3.8f}, colour, 1.9f);
  };
  if (mark == TickMark::Ticked) {
    canvas.fillRoundedRect(box, 4, palette::brandRed);
    tick(palette::white);
  } else if (mark == TickMark::Included) {
    // The same tick, outlined rather than filled: picked along with its folder, not on its own.
    canvas.fillRoundedRect(box, 4, palette::white);
    canvas.drawRoundedRect(box, 4, palette::brandRed, 1.4f);
    tick(palette::brandRed);
  } else {
    canvas.fillRoundedRect(box, 4, palette::white);
    canvas.drawRoundedRect(box, 4, palette::divider, 1.4f);
    // Hover shows only on an unmarked box, matched by both command and row index.
    if (interaction.hoverId == command && interaction.hoverIndex == argument) {
      canvas.fillRoundedRect(box, 4, palette::hoverOverlay);
    }
  }
}

}  // namespace tolzeb::ui
