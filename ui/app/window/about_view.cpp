// The about window's look and behaviour: one painter for the layout pass and the drawing pass, so
// that the window's height always fits what is drawn.
#include "ui/app/window/about_view.h"

#include <algorithm>
#include <cmath>

#include "ui/app/shared/window_host.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

constexpr float kMargin = 28;
constexpr float kTextWidth = 424;
constexpr float kTextRight = kMargin + kTextWidth;
constexpr float kFooterHeight = 74;

// Edges count as inside on all four sides, so a point on a control's border hits that control.
bool insideRect(const Rect& rect, float x, float y) {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// Only ASCII A–Z in `text` are lowered, so `word` must be lower case. For example, "DaRk" matches
// L"dark", but "darker" fails because the loop stops at 4 while the text holds 6 characters.
bool equalsIgnoringCase(const std::wstring& text, const wchar_t* word) {
  size_t i = 0;
  for (; i < text.size() && word[i] != 0; ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    if (c != word[i]) return false;
  }
  return i == text.size() && word[i] == 0;
}

}  // namespace

// The colours are listed in AboutPalette's field order. The light palette gives accent and link
// the same value, so there the link keeps its colour when hovered or pressed.
AboutPalette aboutPalette(bool dark) {
  if (dark) {
    return {rgb(0x1B, 0x1C, 0x20), rgb(0x25, 0x27, 0x2C),     rgb(0xF2, 0xF3, 0xF5),
            rgb(0xB6, 0xBB, 0xC3), rgb(0x3A, 0x3D, 0x44),     rgb(0xFF, 0x5A, 0x68),
            rgb(0xFF, 0x8A, 0x94), rgb(255, 255, 255, 0.12f), rgb(0, 0, 0, 0.20f)};
  }
  return {rgb(0xFF, 0xFF, 0xFF), rgb(0xF4, 0xF5, 0xF7),     rgb(0x18, 0x19, 0x1F),
          rgb(0x66, 0x6C, 0x75), rgb(0xD8, 0xDC, 0xE3),     rgb(0xC8, 0x00, 0x18),
          rgb(0xC8, 0x00, 0x18), rgb(255, 255, 255, 0.12f), rgb(0, 0, 0, 0.16f)};
}

// The environment wins only when it is exactly "dark" or "light". Any other short value, such as
// "auto", falls through to the system value.
bool aboutDarkTheme(const std::optional<std::wstring>& environmentValue, std::optional<uint32_t> appsUseLightTheme) {
  // The environment is read into 16 characters; a longer value does not fit and counts as none.
  if (environmentValue && !environmentValue->empty() && environmentValue->size() < 16) {
    if (equalsIgnoringCase(*environmentValue, L"dark")) return true;
    if (equalsIgnoringCase(*environmentValue, L"light")) return false;
  }
  // A missing system value, or any non-zero one, gives the light theme.
  return appsUseLightTheme && *appsUseLightTheme == 0;
}

// The measured height is returned whether or not anything is drawn, so the layout pass and the
// drawing pass advance y by the same amounts.
float drawWrappedText(Canvas& canvas, std::wstring_view text, TextStyle style, float x, float y, float width,
                      Color color, bool draw) {
  const float height = canvas.measureText(text, style, width).height;
  if (draw) canvas.drawText(text, style, {x, y, x + width, y + height + 2}, color, TextAlign::Leading);
  return height;
}

// Only the header (icon, name, version) is skipped outright in a layout pass; its space is
// reserved by starting y at 112. The link and OK rectangles are set in both passes, so hitTest is
// correct after a layout pass alone.
float AboutView::paint(Canvas& canvas, const IconSet& icons, bool draw) {
  const AboutPalette& p = palette;
  if (draw) {
    const Rect iconBox{kMargin, 26, 92, 90};
    // When the program icon cannot be drawn, the archive icon is drawn in the accent colour
    // instead.
    if (!canvas.drawProgramIcon(iconBox)) canvas.drawIcon(icons, Icon::Archive, iconBox, p.accent, 46.08f);
    canvas.drawText(i18n::translate("app.name"), TextStyle::Metric, {110, 28, kTextRight, 62}, p.text,
                    TextAlign::Leading);
    const std::wstring versionLine = version.empty() ? i18n::translate("about.version_unavailable")
                                                     : i18n::translateWithArgs("about.version", {{"version", version}});
    canvas.drawText(versionLine, TextStyle::Caption, {110, 64, kTextRight, 84}, p.secondary, TextAlign::Leading);
  }

  // The header's boxes end at 90, so the headline starts 22 DIPs below them.
  float y = 112;
  y += drawWrappedText(canvas, i18n::translate("about.headline"), TextStyle::Headline, kMargin, y, kTextWidth, p.text,
                       draw);
  y += 8;
  y += drawWrappedText(canvas, i18n::translate("about.slogan"), TextStyle::Subtitle, kMargin, y, kTextWidth, p.accent,
                       draw);
  y += 22;
  if (draw) canvas.drawLine({kMargin, y}, {kTextRight, y}, p.rule, 1);

  y += 20;
  for (const char* key : {"about.point_threads", "about.point_codec", "about.point_encryption"}) {
    y += drawWrappedText(canvas, i18n::translate(key), TextStyle::Body, kMargin, y, kTextWidth, p.secondary, draw);
    y += 10;
  }

  // Measuring at a width of 100000 keeps the address on one line. Its true width bounds the link
  // rectangle and the underline, so a click to the right of the text misses the link.
  const Size address = canvas.measureText(kProductAddress, TextStyle::BodyStrong, 100000);
  y += 10;
  linkRect = {kMargin, y, kMargin + address.width, y + address.height};
  if (draw) {
    const Color linkColour = hover == kAboutLink || pressed == kAboutLink ? p.accent : p.link;
    canvas.drawText(kProductAddress, TextStyle::BodyStrong, {kMargin, y, kTextRight, y + address.height + 2},
                    linkColour, TextAlign::Leading);
    const float underline = y + address.height - 1;
    canvas.drawLine({kMargin, underline}, {kMargin + address.width, underline}, linkColour, 1);
    // focusVisible is set by the keyboard and cleared by a mouse press, so the ring appears only
    // after keyboard navigation.
    if (focus == kAboutLink && focusVisible) {
      const Rect ring{linkRect.left - 4, linkRect.top - 3, linkRect.right + 4, linkRect.bottom + 3};
      canvas.drawRoundedRect(ring, 6, p.text, 2);
    }
  }

  // The footer band begins 24 DIPs below the address and is kFooterHeight high.
  const float footer = y + address.height + 24;
  closeRect = {348, footer + 18, kTextRight, footer + 56};
  if (draw) {
    canvas.fillRect({0, footer, kAboutWidth, footer + kFooterHeight}, p.footer);
    canvas.drawLine({0, footer}, {kAboutWidth, footer}, p.rule, 1);
    drawCentredText(canvas, i18n::translate("about.copyright"), TextStyle::Caption,
                    {kMargin, footer + 18, 336, footer + 56}, p.secondary, TextAlign::Leading);
    canvas.fillRoundedRect(closeRect, 8, p.accent);
    // A pressed button shows only the pressed overlay, even while it is also hovered.
    if (pressed == kAboutOk)
      canvas.fillRoundedRect(closeRect, 8, p.pressedOverlay);
    else if (hover == kAboutOk)
      canvas.fillRoundedRect(closeRect, 8, p.hoverOverlay);
    drawCentredText(canvas, i18n::translate("action.ok"), TextStyle::BodyStrong, closeRect, p.background,
                    TextAlign::Centre);
    if (focus == kAboutOk && focusVisible) canvas.drawRoundedRect(closeRect.grown(2), 10, p.text, 2);
  }

  // The window's client height is derived from this value by aboutClientPixels.
  contentHeight = footer + kFooterHeight;
  return contentHeight;
}

int AboutView::hitTest(float x, float y) const {
  if (insideRect(closeRect, x, y)) return kAboutOk;
  if (insideRect(linkRect, x, y)) return kAboutLink;
  return kAboutNone;
}

// There are only two controls, so Tab and every arrow key simply toggle focus between them and
// show the ring. Enter and Space activate whichever control holds focus. Escape closes regardless
// of focus, and any other key returns an unhandled, empty result.
AboutView::KeyResult AboutView::keyDown(unsigned virtualKey) {
  switch (virtualKey) {
    case keys::kTab:
    case keys::kLeft:
    case keys::kUp:
    case keys::kRight:
    case keys::kDown:
      focus = focus == kAboutLink ? kAboutOk : kAboutLink;
      focusVisible = true;
      return {true, true, AboutAction::None};
    case keys::kEnter:
    case keys::kSpace:
      return {true, false, focus == kAboutLink ? AboutAction::OpenLink : AboutAction::Close};
    case keys::kEscape:
      return {true, false, AboutAction::Close};
    default:
      return {};
  }
}

// A repaint is asked for only when the hovered control changes, not on every move.
bool AboutView::mouseMove(float x, float y) {
  const int now = hitTest(x, y);
  if (now == hover) return false;
  hover = now;
  return true;
}

// A press on neither control leaves focus where it was; a press on a control moves focus there and
// hides the ring.
bool AboutView::mouseDown(float x, float y) {
  pressed = hitTest(x, y);
  if (pressed == kAboutNone) return false;
  focus = pressed;
  focusVisible = false;
  return true;
}

bool AboutView::mouseLeave() {
  if (hover == kAboutNone) return false;
  hover = kAboutNone;
  return true;
}

// pressed is cleared before anything else, so every release ends the press. Pressing OK, dragging
// onto the link and releasing there activates nothing.
AboutAction AboutView::mouseUp(float x, float y) {
  const int hit = hitTest(x, y);
  const int wasPressed = pressed;
  pressed = kAboutNone;
  if (wasPressed == kAboutNone || hit != wasPressed) return AboutAction::None;
  return wasPressed == kAboutLink ? AboutAction::OpenLink : AboutAction::Close;
}

// At 144 dpi the width is 480 × 144 / 96 = 720 pixels, and a content height of 500.3 DIPs gives
// lround(750.45) = 750 pixels.
void aboutClientPixels(float contentHeight, float dpi, int& width, int& height) {
  width = int(std::lround(kAboutWidth * dpi / 96));
  height = int(std::lround(contentHeight * dpi / 96));
}

// Halves use integer division: a 1000-pixel reference and a 401-pixel window give an offset of
// 299. The min is applied before the max, so a window larger than the work area is aligned to the
// work area's left or top edge.
void centredPosition(const PixelRect& reference, int width, int height, const std::optional<PixelRect>& workArea,
                     int& x, int& y) {
  x = reference.left + (reference.width() - width) / 2;
  y = reference.top + (reference.height() - height) / 2;
  if (workArea) {
    x = std::max(workArea->left, std::min(x, workArea->right - width));
    y = std::max(workArea->top, std::min(y, workArea->bottom - height));
  }
}

}  // namespace tolzeb::ui
