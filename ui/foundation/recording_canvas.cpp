/*
 * Records each drawing request as a DrawCall, compares two recorded calls, and replays a call onto
 * another canvas. Each RecordingCanvas method appends one call through record() and fills only the
 * fields its kind uses, so the rest keep their defaults. drawsTheSame depends on those defaults
 * when it compares fields a kind never sets. drawCall maps each kind back to the one Canvas method
 * that made it, so replaying a recorded list in order repeats the painter's calls. measureText
 * draws nothing and works out a size from fixed per-size metrics.
 */
#include "ui/foundation/recording_canvas.h"

#include <algorithm>
#include <cmath>

namespace tolzeb::ui {

bool drawsTheSame(const DrawCall& a, const DrawCall& b) {
  // rect and color are compared for every kind, including Line and Ellipse, which never set rect;
  // their rects stay default and so compare equal.
  if (a.kind != b.kind || !(a.rect == b.rect) || !(a.color == b.color)) return false;
  switch (a.kind) {
    case DrawCall::Kind::Text:
      return a.text == b.text && a.style == b.style && a.align == b.align;
    case DrawCall::Kind::FillRect:
    case DrawCall::Kind::PushClip:
    case DrawCall::Kind::PopClip:
    case DrawCall::Kind::ProgramIcon:
      return true;
    case DrawCall::Kind::FillRoundedRect:
      return a.radius == b.radius;
    case DrawCall::Kind::DrawRoundedRect:
      return a.radius == b.radius && a.strokeWidth == b.strokeWidth;
    case DrawCall::Kind::Line:
      return a.from == b.from && a.to == b.to && a.strokeWidth == b.strokeWidth;
    case DrawCall::Kind::Ellipse:
      return a.from == b.from && a.radius == b.radius;
    case DrawCall::Kind::Icon:
      // icons is compared as a pointer: two calls match only when both are drawn from the same
      // IconSet object.
      return a.icon == b.icon && a.icons == b.icons && a.size == b.size;
    case DrawCall::Kind::Pixels:
      // pixels, the bitmap's address, is not compared; a different key is what marks new pixels.
      return a.key == b.key && a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight &&
             a.pixelStride == b.pixelStride;
  }
  return false;
}

void drawCall(Canvas& target, const DrawCall& call) {
  switch (call.kind) {
    case DrawCall::Kind::Text:
      target.drawText(call.text, call.style, call.rect, call.color, call.align);
      break;
    case DrawCall::Kind::FillRect:
      target.fillRect(call.rect, call.color);
      break;
    case DrawCall::Kind::FillRoundedRect:
      target.fillRoundedRect(call.rect, call.radius, call.color);
      break;
    case DrawCall::Kind::DrawRoundedRect:
      target.drawRoundedRect(call.rect, call.radius, call.color, call.strokeWidth);
      break;
    case DrawCall::Kind::Line:
      target.drawLine(call.from, call.to, call.color, call.strokeWidth);
      break;
    case DrawCall::Kind::Ellipse:
      target.fillEllipse(call.from, call.radius, call.color);
      break;
    case DrawCall::Kind::PushClip:
      target.pushClip(call.rect);
      break;
    case DrawCall::Kind::PopClip:
      target.popClip();
      break;
    case DrawCall::Kind::Icon:
      target.drawIcon(*call.icons, call.icon, call.rect, call.color, call.size);
      break;
    case DrawCall::Kind::Pixels:
      target.drawPixels(call.rect, call.key, call.pixels, call.pixelWidth, call.pixelHeight, call.pixelStride);
      break;
    case DrawCall::Kind::ProgramIcon:
      target.drawProgramIcon(call.rect);
      break;
  }
}

DrawCall& RecordingCanvas::record(DrawCall::Kind kind) {
  // The returned reference points into calls_, and the next record may reallocate the vector, so
  // each caller fills its fields before it records again.
  DrawCall& call = calls_.emplace_back();
  call.kind = kind;
  return call;
}

void RecordingCanvas::drawText(std::wstring_view text, TextStyle style, Rect layout, Color color, TextAlign align) {
  // Empty text or an unknown style records nothing, and measureText returns 0 by 0 for the same
  // inputs.
  if (text.empty() || !isTextStyle(style)) return;
  DrawCall& call = record(DrawCall::Kind::Text);
  call.text = text;
  call.style = style;
  call.rect = layout;
  call.color = color;
  call.align = align;
}

Size RecordingCanvas::measureText(std::wstring_view text, TextStyle style, float maxWidth) {
  if (text.empty() || !isTextStyle(style)) return {};
  const float size = textStyleSpec(style).size;
  // Each line break starts a line, as the real renderer's layout does; each paragraph wraps alone.
  float widest = 0;
  float lines = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(L'\n', start), text.size());
    const float width = static_cast<float>(end - start) * size * kAdvancePerSize;
    const bool wraps = maxWidth > 0 && width > maxWidth;
    lines += wraps ? std::ceil(width / maxWidth) : 1;
    widest = std::max(widest, wraps ? maxWidth : width);
    start = end + 1;
  }
  return {widest, lines * size * kLineHeightPerSize};
}

void RecordingCanvas::fillRect(Rect rect, Color color) {
  DrawCall& call = record(DrawCall::Kind::FillRect);
  call.rect = rect;
  call.color = color;
}

void RecordingCanvas::fillRoundedRect(Rect rect, float radius, Color color) {
  DrawCall& call = record(DrawCall::Kind::FillRoundedRect);
  call.rect = rect;
  call.radius = radius;
  call.color = color;
}

void RecordingCanvas::drawRoundedRect(Rect rect, float radius, Color color, float strokeWidth) {
  DrawCall& call = record(DrawCall::Kind::DrawRoundedRect);
  call.rect = rect;
  call.radius = radius;
  call.color = color;
  call.strokeWidth = strokeWidth;
}

void RecordingCanvas::drawLine(Point from, Point to, Color color, float width) {
  DrawCall& call = record(DrawCall::Kind::Line);
  call.from = from;
  call.to = to;
  call.color = color;
  call.strokeWidth = width;
}

void RecordingCanvas::fillEllipse(Point centre, float radius, Color color) {
  DrawCall& call = record(DrawCall::Kind::Ellipse);
  call.from = centre;
  call.radius = radius;
  call.color = color;
}

void RecordingCanvas::pushClip(Rect rect) { record(DrawCall::Kind::PushClip).rect = rect; }

void RecordingCanvas::popClip() { record(DrawCall::Kind::PopClip); }

void RecordingCanvas::drawIcon(const IconSet& icons, Icon icon, Rect rect, Color color, float size) {
  if (!isIcon(icon)) return;
  DrawCall& call = record(DrawCall::Kind::Icon);
  call.icon = icon;
  call.icons = &icons;
  call.rect = rect;
  call.color = color;
  call.size = size;
}

bool RecordingCanvas::drawPixels(Rect destination, uint64_t key, const void* pixels, unsigned width, unsigned height,
                                 unsigned stride) {
  // These are the same inputs Renderer::drawPixels refuses: nothing is recorded and false is
  // returned.
  if (key == 0 || pixels == nullptr || width == 0 || height == 0) return false;
  DrawCall& call = record(DrawCall::Kind::Pixels);
  call.rect = destination;
  call.key = key;
  call.pixels = pixels;
  call.pixelWidth = width;
  call.pixelHeight = height;
  call.pixelStride = stride;
  return true;
}

bool RecordingCanvas::drawProgramIcon(Rect rect) {
  // When the icon is marked unavailable, nothing is recorded and false is returned, so a caller's
  // path for a missing icon runs.
  if (!programIconAvailable_) return false;
  record(DrawCall::Kind::ProgramIcon).rect = rect;
  return true;
}

}  // namespace tolzeb::ui
