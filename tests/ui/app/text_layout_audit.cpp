#include "text_layout_audit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tolzeb::ui::testing {
namespace {

constexpr float kOneLine = 100000;
constexpr float kSlack = 0.5f;
// A card's text keeps this far inside its outline; a control's label may come closer.
constexpr float kCardInset = 3;
constexpr float kControlInset = 1;
// Rounded rectangles of these radii are the boxes texts stand in: cards and panels, and the
// controls of one line (buttons, fields, path boxes, segments and rows), at most this high.
constexpr float kCardRadius = 12;
constexpr float kControlRadius = 8;
constexpr float kControlHeightMost = 56;

struct Box {
  float left, top, right, bottom;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool inside(const Box& outer, float margin) const {
    return left >= outer.left + margin - kSlack && right <= outer.right - margin + kSlack &&
           top >= outer.top + margin - kSlack && bottom <= outer.bottom - margin + kSlack;
  }
};

Box boxOf(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

std::optional<Box> intersection(const Box& a, const Box& b) {
  const Box c{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  if (c.right <= c.left || c.bottom <= c.top) return std::nullopt;
  return c;
}

struct Container {
  Box box;
  bool control;
  size_t order;  // index of the call that drew it
};

// An opaque fill: what was drawn before it is hidden where it lies. The fill of a control hides
// nothing that should be seen: a page's text under a button is a fault, not an overlay.
struct Cover {
  Box box;
  size_t order;
  bool control;
};

struct PlacedText {
  const DrawCall* call;
  size_t order;
  Box ink;      // where the laid-out text lies
  Box visible;  // the part of it inside the clips
  bool hidden;  // wholly clipped away
};

std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(value));
  return text;
}

std::string boxText(const Box& b) {
  return "[" + number(b.left) + ", " + number(b.top) + ", " + number(b.right) + ", " + number(b.bottom) + "]";
}

bool sameColour(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Thai is written without spaces between words; Windows breaks its lines at word ends found by a
// dictionary, Wine's DirectWrite nowhere. Under Wine its lines would run on past any box, so a
// Thai text is taken to fill at most its box across.
bool thaiScript(const std::wstring& text) {
  for (wchar_t c : text)
    if (c >= 0x0E00 && c <= 0x0E7F) return true;
  return false;
}

class Audit {
 public:
  Audit(const std::vector<DrawCall>& calls, Canvas& measure) : calls_(calls), measure_(measure) {}

  std::vector<TextLayoutFault> run() {
    std::vector<Box> clips;
    for (size_t i = 0; i < calls_.size(); ++i) {
      const DrawCall& call = calls_[i];
      switch (call.kind) {
        case DrawCall::Kind::PushClip: {
          Box clip = boxOf(call.rect);
          if (!clips.empty()) clip = intersection(clips.back(), clip).value_or(Box{0, 0, 0, 0});
          clips.push_back(clip);
          break;
        }
        case DrawCall::Kind::PopClip:
          if (!clips.empty()) clips.pop_back();
          break;
        case DrawCall::Kind::FillRect:
          if (call.color.a >= 1) covers_.push_back({boxOf(call.rect), i, false});
          break;
        case DrawCall::Kind::FillRoundedRect:
          if (call.color.a >= 1) covers_.push_back({boxOf(call.rect), i, controlShape(call)});
          noteContainer(call, i);
          break;
        case DrawCall::Kind::DrawRoundedRect:
          noteContainer(call, i);
          break;
        case DrawCall::Kind::Text:
          place(call, i, clips.empty() ? std::nullopt : std::optional<Box>(clips.back()));
          break;
        default:
          break;
      }
    }
    controlsInCards();
    crossings();
    overlaps();
    textsUnderControls();
    return std::move(faults_);
  }

 private:
  void fault(const DrawCall& call, std::string what) { faults_.push_back({std::move(what), call.text}); }

  static bool controlShape(const DrawCall& call) {
    return call.radius == kControlRadius && call.rect.bottom - call.rect.top <= kControlHeightMost;
  }

  void noteContainer(const DrawCall& call, size_t order) {
    const Box box = boxOf(call.rect);
    if (call.radius == kCardRadius) {
      containers_.push_back({box, false, order});
    } else if (controlShape(call)) {
      containers_.push_back({box, true, order});
    }
  }

  // Whether an opaque fill drawn after `c` and before the call `order` hides it at (x, y), as an
  // overlay hides the page under it.
  bool hiddenAt(const Container& c, float x, float y, size_t order) const {
    for (const Cover& cover : covers_) {
      if (cover.order > c.order && cover.order < order && cover.box.contains(x, y)) return true;
    }
    return false;
  }

  // The smallest card or control drawn before the text that holds the middle of its first line,
  // and not hidden there by an overlay drawn since.
  const Container* containerOf(float x, float y, size_t order) const {
    const Container* best = nullptr;
    for (const Container& c : containers_) {
      if (c.order >= order || !c.box.contains(x, y) || hiddenAt(c, x, y, order)) continue;
      if (!best || c.box.width() * c.box.height() < best->box.width() * best->box.height()) best = &c;
    }
    return best;
  }

  void place(const DrawCall& call, size_t order, std::optional<Box> clip) {
    const Box box = boxOf(call.rect);
    if (box.width() <= 0) {
      fault(call, "has no room: its box is " + boxText(box));
      return;
    }
    Size laid = measure_.measureText(call.text, call.style, box.width());
    const Size oneLine = measure_.measureText(call.text, call.style, kOneLine);
    const float lineHeight = measure_.measureText(L"X", call.style, kOneLine).height;
    // A space left hanging at the end of a wrapped line may reach past the box, unseen; a word, or
    // a run the renderer does not break, may not.
    const float hanging = measure_.measureText(L" ", call.style, kOneLine).width;
    if (thaiScript(call.text) || laid.width <= box.width() + hanging + kSlack) {
      laid.width = std::min(laid.width, box.width());
    } else {
      fault(call, "runs " + number(laid.width) + " wide in a box " + number(box.width()) + " wide");
    }

    float left = box.left;
    if (call.align == TextAlign::Centre) left = (box.left + box.right - laid.width) / 2;
    if (call.align == TextAlign::Trailing) left = box.right - laid.width;
    const Box ink{left, box.top, left + laid.width, box.top + laid.height};

    if (laid.height > box.height() + kSlack) {
      fault(call,
            "needs " + number(laid.height) + " of height in a box " + number(box.height()) + " high " + boxText(box));
    }

    PlacedText placed{&call, order, ink, ink, false};
    if (clip) {
      if (!ink.inside(*clip, 0)) fault(call, "is cut by the clip " + boxText(*clip) + ": it lies at " + boxText(ink));
      const std::optional<Box> visible = intersection(ink, *clip);
      placed.hidden = !visible;
      if (visible) placed.visible = *visible;
    }
    texts_.push_back(placed);

    const float firstLineMiddle = box.top + std::min(lineHeight, laid.height) / 2;
    const Container* container = containerOf((ink.left + ink.right) / 2, firstLineMiddle, order);
    if (!container) return;
    const float inset = container->control ? kControlInset : kCardInset;
    if (!ink.inside(container->box, inset)) {
      fault(call, std::string("leaves the ") + (container->control ? "control " : "card ") + boxText(container->box) +
                      " it stands in: it lies at " + boxText(ink));
    }
    if (container->control && laid.height > oneLine.height + kSlack) {
      fault(call,
            "takes " + number(laid.height / lineHeight) + " lines in a control of one line " + boxText(container->box));
    }
  }

  // A button, field or segment stays inside the card it stands in.
  void controlsInCards() {
    for (const Container& control : containers_) {
      if (!control.control) continue;
      const float x = (control.box.left + control.box.right) / 2, y = (control.box.top + control.box.bottom) / 2;
      const Container* card = nullptr;
      for (const Container& c : containers_) {
        if (c.control || c.order >= control.order || !c.box.contains(x, y) || hiddenAt(c, x, y, control.order))
          continue;
        if (!card || c.box.width() * c.box.height() < card->box.width() * card->box.height()) card = &c;
      }
      if (card && !control.box.inside(card->box, 0)) {
        faults_.push_back({"a control at " + boxText(control.box) + " leaves its card " + boxText(card->box), L""});
      }
    }
  }

  void crossings() {
    for (const DrawCall& line : calls_) {
      if (line.kind != DrawCall::Kind::Line) continue;
      const bool upright = std::fabs(line.from.x - line.to.x) < kSlack;
      const bool level = std::fabs(line.from.y - line.to.y) < kSlack;
      if (!upright && !level) continue;
      for (const PlacedText& t : texts_) {
        if (t.hidden || sameColour(line.color, t.call->color)) continue;  // an underline belongs to its text
        const Box& ink = t.visible;
        bool crosses = false;
        if (upright) {
          const float top = std::min(line.from.y, line.to.y), bottom = std::max(line.from.y, line.to.y);
          crosses = line.from.x > ink.left + kSlack && line.from.x < ink.right - kSlack &&
                    std::min(bottom, ink.bottom) - std::max(top, ink.top) > 1;
        } else {
          const float left = std::min(line.from.x, line.to.x), right = std::max(line.from.x, line.to.x);
          crosses = line.from.y > ink.top + kSlack && line.from.y < ink.bottom - kSlack &&
                    std::min(right, ink.right) - std::max(left, ink.left) > 1;
        }
        if (crosses) {
          fault(*t.call, "is crossed by a divider from (" + number(line.from.x) + ", " + number(line.from.y) +
                             ") to (" + number(line.to.x) + ", " + number(line.to.y) + "): it lies at " + boxText(ink));
        }
      }
    }
  }

  // Whether a fill drawn after the first text and before the second hides the first one there, as
  // an overlay hides the page under it.
  bool coveredBetween(const Box& area, size_t first, size_t second, bool controlsToo = true) const {
    for (const Cover& cover : covers_) {
      if ((controlsToo || !cover.control) && cover.order > first && cover.order < second && area.inside(cover.box, 0)) {
        return true;
      }
    }
    return false;
  }

  // A button, field or segment drawn over a text that no overlay hid first: the text is cut.
  void textsUnderControls() {
    for (const PlacedText& t : texts_) {
      if (t.hidden) continue;
      for (const Cover& control : covers_) {
        if (!control.control || control.order < t.order) continue;
        const std::optional<Box> shared = intersection(t.visible, control.box);
        if (shared && shared->width() > 1 && shared->height() > 1 &&
            !coveredBetween(*shared, t.order, control.order, false)) {
          fault(*t.call, "lies under a control drawn over it at " + boxText(control.box));
          break;
        }
      }
    }
  }

  void overlaps() {
    for (size_t i = 0; i < texts_.size(); ++i) {
      for (size_t j = i + 1; j < texts_.size(); ++j) {
        const PlacedText& a = texts_[i];
        const PlacedText& b = texts_[j];
        if (a.hidden || b.hidden) continue;
        const std::optional<Box> shared = intersection(a.visible, b.visible);
        if (shared && shared->width() > 1 && shared->height() > 1 && !coveredBetween(*shared, a.order, b.order)) {
          std::string other(b.call->text.begin(), b.call->text.end());
          for (char& c : other)
            if (static_cast<unsigned char>(c) > 0x7E) c = '?';
          fault(*a.call, "lies over another text (\"" + other + "\") at " + boxText(*shared));
        }
      }
    }
  }

  const std::vector<DrawCall>& calls_;
  Canvas& measure_;
  std::vector<Container> containers_;
  std::vector<Cover> covers_;
  std::vector<PlacedText> texts_;
  std::vector<TextLayoutFault> faults_;
};

std::string utf8(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = uint16_t(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(text[++i]) - 0xDC00);
    }
    if (c < 0x80) {
      out.push_back(c == '\n' ? ' ' : char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::vector<TextLayoutFault> textLayoutFaults(const std::vector<DrawCall>& calls, Canvas& measure) {
  return Audit(calls, measure).run();
}

std::string describeFaults(const std::vector<TextLayoutFault>& faults) {
  std::string out;
  for (const TextLayoutFault& f : faults) out += "  \"" + utf8(f.text) + "\" " + f.what + "\n";
  return out;
}

}  // namespace tolzeb::ui::testing
