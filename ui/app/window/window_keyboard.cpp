// The keyboard: the language list's own keys, Ctrl+P, the editing keys of the focused text field,
// typed and pasted characters, and Tab focus with the focused control scrolled into view.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/secure_bytes.h"
#include "ui/app/pages/viewer/viewer_page.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {
namespace {

constexpr wchar_t kSelectAllCharacter = 1;  // Ctrl+A
constexpr wchar_t kPasteCharacter = 22;     // Ctrl+V
constexpr wchar_t kFirstPrintable = 32;
// The focused control keeps this much room to the page area's edges when Tab scrolls to it.
constexpr float kFocusMargin = 16;

bool held(const WindowHost* host, unsigned key) { return host && host->keyDown(key); }

}  // namespace

TextField* AppWindow::focusedTextField() {
  PageView* page = pageOf(pageState.focusId);
  return page ? page->textField(pageState.focusId) : nullptr;
}

bool AppWindow::onKeyDown(unsigned virtualKey) {
  if (PageView* overlaid = pages_.withOverlay()) {
    // An open overlay takes every key.
    overlaid->overlayKey(virtualKey);
    return true;
  }

  const bool shift = held(host_.get(), keys::kShift);
  if (TextField* field = focusedTextField()) {
    const Command fieldId = pageState.focusId;
    switch (virtualKey) {
      case keys::kBackspace:
      case keys::kDelete: {
        const bool changed = virtualKey == keys::kBackspace ? field->backspace() : field->deleteForward();
        if (changed) afterTextDeleted(fieldId);
        requestRepaint();
        return true;
      }
      case keys::kLeft:
      case keys::kRight:
      case keys::kHome:
      case keys::kEnd: {
        bool moved = false;
        if (virtualKey == keys::kLeft) moved = field->moveCaret(-1, shift);
        if (virtualKey == keys::kRight) moved = field->moveCaret(+1, shift);
        if (virtualKey == keys::kHome) moved = field->moveToStart(shift);
        if (virtualKey == keys::kEnd) moved = field->moveToEnd(shift);
        if (moved) requestRepaint();
        return true;
      }
      case keys::kEnter:
      case keys::kEscape:
        if (PageView* page = pageOf(fieldId); page && page->fieldKey(fieldId, virtualKey)) return true;
        break;
      default:
        break;
    }
  }

  // The page shown takes its own keys (shortcuts, the keys of its focused list) first.
  if (PageView* shown = pages_.find(pageState.page); shown && shown->onKey(virtualKey, held(host_.get(), keys::kControl)))
    return true;

  switch (virtualKey) {
    case keys::kTab:
      if (cueOnFirstTab_ && !pageState.showFocus && pageState.focusId != Command::None) {
        // The focus a page gave its first control unseen: the first Tab shows it there.
        pageState.showFocus = true;
        cueOnFirstTab_ = false;
        requestRepaint();
        return true;
      }
      moveFocus(shift ? -1 : +1);
      return true;
    case keys::kEnter:
    case keys::kSpace:
      if (pageState.focusId == Command::None) return false;
      onCommand(pageState.focusId, pageState.focusIndex);
      return true;
    case keys::kEscape:
      if (pages_.viewer.stopPreview()) return true;
      if (pageState.queue.panelShown) {
        // A running task's panel can only be sent to the background; an ended one is dismissed.
        onCommand(tasks.busy() ? Command::HidePanel : Command::ClosePanel, -1);
        return true;
      }
      if (!pageState.showFocus) return false;
      pageState.showFocus = false;
      requestRepaint();
      return true;
    case keys::kPageUp:
      scrollByPage(-1);
      return true;
    case keys::kPageDown:
      scrollByPage(+1);
      return true;
    default:
      return false;
  }
}

bool AppWindow::onChar(wchar_t character) {
  TextField* field = focusedTextField();
  if (!field) return false;
  const Command fieldId = pageState.focusId;

  if (character == kSelectAllCharacter) {
    field->anchor = 0;
    field->caret = field->text.size();
    requestRepaint();
    return true;
  }
  if (character == kPasteCharacter) {
    std::wstring pasted;
    if (host_ && host_->readClipboardText(pasted)) field->insert(pasted, kTextFieldLimit);
    // The clipboard may hold a password: the copy is wiped to its whole capacity before it goes.
    pasted.resize(pasted.capacity());
    secureZero(pasted.data(), pasted.size() * sizeof(wchar_t));
    afterTextInput(fieldId, true);
    requestRepaint();
    return true;
  }
  // Control characters (Ctrl+C, Enter, Tab, Escape, Backspace among them) are keys, not text.
  if (character < kFirstPrintable) return true;

  if (!field->insert(std::wstring_view(&character, 1), kTextFieldLimit)) return true;
  afterTextInput(fieldId, false);
  requestRepaint();
  return true;
}

void AppWindow::afterTextInput(Command fieldId, bool pasted) {
  if (PageView* page = pageOf(fieldId)) page->textEdited(fieldId, pasted ? TextEdit::Pasted : TextEdit::Typed);
}

void AppWindow::afterTextDeleted(Command fieldId) {
  if (PageView* page = pageOf(fieldId)) page->textEdited(fieldId, TextEdit::Deleted);
}

void AppWindow::moveFocus(int direction) {
  std::vector<const HitRegion*> focusable;
  for (const HitRegion& region : hitRegions) {
    if (region.focusable) focusable.push_back(&region);
  }
  if (focusable.empty()) return;

  // A control is its command and its argument: each row of a run of one command is a stop of its own.
  const int count = int(focusable.size());
  int next = direction > 0 ? 0 : count - 1;
  for (int i = 0; i < count; ++i) {
    const HitRegion& region = *focusable[size_t(i)];
    if (region.command == pageState.focusId && region.argument == pageState.focusIndex) {
      next = i + direction;
      break;
    }
  }
  if (next < 0) next = count - 1;
  if (next >= count) next = 0;

  const HitRegion target = *focusable[size_t(next)];
  focus(target.command, target.argument, true);
  // The title bar, the rail and the toolbar never scroll.
  if (target.left >= kRailWidth && target.bottom > kPageTop) scrollIntoView(target.rect());
  requestRepaint();
}

void AppWindow::focus(Command command, int32_t index, bool showCue) {
  pageState.focusId = command;
  pageState.focusIndex = index;
  pageState.showFocus = showCue;
  // An explicit focus replaces the one a page would give its first control.
  focusPageOnPaint_ = false;
  cueOnFirstTab_ = false;
  requestRepaint();
}

void AppWindow::scrollIntoView(Rect region) {
  const float viewport = frameLayout.viewportHeight;
  if (viewport <= 0) return;

  const float height = region.bottom - region.top;
  float offset = scrollOffset_;
  if (height >= viewport) {
    offset += region.top - kPageTop;
  } else {
    const float margin = std::min(kFocusMargin, std::max(0.0f, (viewport - height) / 2));
    if (region.top < kPageTop + margin) {
      offset -= kPageTop + margin - region.top;
    } else if (region.bottom > kPageTop + viewport - margin) {
      offset += region.bottom - (kPageTop + viewport - margin);
    }
  }
  offset = std::clamp(offset, 0.0f, maxScroll());
  if (offset != scrollOffset_) setScrollOffset(offset);
}

}  // namespace tolzeb::ui
