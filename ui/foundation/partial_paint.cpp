#include "ui/foundation/partial_paint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolzeb::ui {
namespace {

// Antialiasing reaches into the pixel beyond a shape's edge; one more keeps rounding safe.
constexpr float kEdgeMargin = 2;
// Glyphs overhang their line box (accents stacked above capitals, swashes, italic ends) by less
// than half the font's size.
constexpr float kGlyphOverhangPerSize = 0.5f;

bool isEmpty(Rect r) { return !(r.left < r.right && r.top < r.bottom); }

Rect unite(Rect a, Rect b) {
  if (isEmpty(a)) return b;
  if (isEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect intersect(Rect a, Rect b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool isClip(const DrawCall& call) {
  return call.kind == DrawCall::Kind::PushClip || call.kind == DrawCall::Kind::PopClip;
}

// The clips in force at one point of a frame; the window's whole area when there is none.
class ClipStack {
 public:
  explicit ClipStack(Rect whole) : clips_{whole} {}
  void follow(const DrawCall& call) {
    if (call.kind == DrawCall::Kind::PushClip) clips_.push_back(intersect(clips_.back(), call.rect));
    if (call.kind == DrawCall::Kind::PopClip && clips_.size() > 1) clips_.pop_back();
  }
  Rect shown(Rect reach) const { return intersect(clips_.back(), reach); }

 private:
  std::vector<Rect> clips_;
};

// The area grown outwards to whole pixels of a target at `dpi`, so that a clip on it covers every
// pixel it touches and no edge pixel is blended twice.
Rect toWholePixels(Rect area, float dpi) {
  const float pixelsPerDip = dpi / 96;
  return {std::floor(area.left * pixelsPerDip) / pixelsPerDip, std::floor(area.top * pixelsPerDip) / pixelsPerDip,
          std::ceil(area.right * pixelsPerDip) / pixelsPerDip, std::ceil(area.bottom * pixelsPerDip) / pixelsPerDip};
}

Rect textReach(const DrawCall& call, Canvas& measure) {
  const Rect& layout = call.rect;
  const Size lines = measure.measureText(call.text, call.style, layout.width());
  float left = layout.left;
  if (call.align == TextAlign::Centre) left = (layout.left + layout.right - lines.width) / 2;
  if (call.align == TextAlign::Trailing) left = layout.right - lines.width;
  const Rect box{left, layout.top, left + lines.width, layout.top + lines.height};
  return box.grown(textStyleSpec(call.style).size * kGlyphOverhangPerSize);
}

}  // namespace

bool operator==(const FrameScene& a, const FrameScene& b) {
  return a.client.width == b.client.width && a.client.height == b.client.height && a.dpi == b.dpi &&
         a.language == b.language && a.page == b.page;
}

Rect reachOf(const DrawCall& call, Canvas& measure) {
  switch (call.kind) {
    case DrawCall::Kind::Text:
      return textReach(call, measure);
    case DrawCall::Kind::FillRect:
    case DrawCall::Kind::FillRoundedRect:
    case DrawCall::Kind::DrawRoundedRect:  // its stroke lies inside the rectangle
    case DrawCall::Kind::Pixels:
    case DrawCall::Kind::ProgramIcon:
      return call.rect.grown(kEdgeMargin);
    case DrawCall::Kind::Line: {
      const Rect ends{std::min(call.from.x, call.to.x), std::min(call.from.y, call.to.y),
                      std::max(call.from.x, call.to.x), std::max(call.from.y, call.to.y)};
      return ends.grown(call.strokeWidth / 2 + kEdgeMargin);
    }
    case DrawCall::Kind::Ellipse:
      return Rect{call.from.x, call.from.y, call.from.x, call.from.y}.grown(call.radius + kEdgeMargin);
    case DrawCall::Kind::Icon: {
      // Drawn centred in its box at its own size, which may be larger than the box; strokes
      // reach beyond the figure's grid by a fraction of it.
      const float x = (call.rect.left + call.rect.right) / 2, y = (call.rect.top + call.rect.bottom) / 2;
      const Rect figure = Rect{x, y, x, y}.grown(call.size / 2);
      return unite(call.rect, figure).grown(call.size / 8 + kEdgeMargin);
    }
    case DrawCall::Kind::PushClip:
    case DrawCall::Kind::PopClip:
      return {};
  }
  return {};
}

Rect PartialPainter::keptReach(size_t index, Canvas& measure) {
  if (!reaches_[index]) reaches_[index] = reachOf(calls_[index], measure);
  return *reaches_[index];
}

std::optional<Rect> PartialPainter::changedArea(const std::vector<DrawCall>& frame,
                                                std::vector<std::optional<Rect>>& reaches, Canvas& measure) {
  const Rect whole{0, 0, scene_.client.width, scene_.client.height};
  ClipStack before(whole), now(whole);
  Rect changed{};
  for (size_t i = 0; i < frame.size(); ++i) {
    const DrawCall& was = calls_[i];
    const DrawCall& is = frame[i];
    if (drawsTheSame(was, is)) {
      reaches[i] = reaches_[i];
    } else if (isClip(was) || isClip(is)) {
      // A clip moved: what is drawn under it may show anywhere in either rectangle. A clip that
      // begins or ends elsewhere changes which calls it holds: that frame is drawn whole.
      if (was.kind != is.kind) return std::nullopt;
      changed = unite(changed, unite(before.shown(was.rect), now.shown(is.rect)));
    } else {
      reaches[i] = reachOf(is, measure);
      changed = unite(changed, unite(before.shown(keptReach(i, measure)), now.shown(*reaches[i])));
    }
    before.follow(was);
    now.follow(is);
  }
  return changed;
}

Rect PartialPainter::take(std::vector<DrawCall> frame, const FrameScene& scene, Canvas& measure) {
  const Rect whole{0, 0, scene.client.width, scene.client.height};
  std::vector<std::optional<Rect>> reaches(frame.size());
  std::optional<Rect> changed;
  if (painted_ && scene == scene_ && frame.size() == calls_.size()) changed = changedArea(frame, reaches, measure);
  painted_ = true;
  scene_ = scene;
  calls_ = std::move(frame);
  reaches_ = std::move(reaches);
  whole_ = !changed;
  if (whole_) return whole;
  if (isEmpty(*changed)) return {};
  const Rect area = intersect(toWholePixels(*changed, scene.dpi), whole);
  return isEmpty(area) ? Rect{} : area;
}

void PartialPainter::draw(Rect area, Canvas& target) {
  if (whole_) {
    for (const DrawCall& call : calls_) drawCall(target, call);
    return;
  }
  if (isEmpty(area)) return;
  target.pushClip(area);
  ClipStack clips({0, 0, scene_.client.width, scene_.client.height});
  for (size_t i = 0; i < calls_.size(); ++i) {
    const DrawCall& call = calls_[i];
    clips.follow(call);
    if (isClip(call) || !isEmpty(intersect(clips.shown(keptReach(i, target)), area))) drawCall(target, call);
  }
  target.popClip();
}

Rect PartialPainter::paint(std::vector<DrawCall> frame, const FrameScene& scene, Canvas& target) {
  const Rect area = take(std::move(frame), scene, target);
  draw(area, target);
  return area;
}

}  // namespace tolzeb::ui
