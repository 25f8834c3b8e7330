#include "ui/foundation/deferred_canvas.h"

namespace tolzeb::ui {

void DeferredCanvas::replay() {
  for (const DrawCall& call : calls()) {
    switch (call.kind) {
      case DrawCall::Kind::Text:
        target_.drawText(call.text, call.style, call.rect, call.color, call.align);
        break;
      case DrawCall::Kind::FillRect:
        target_.fillRect(call.rect, call.color);
        break;
      case DrawCall::Kind::FillRoundedRect:
        target_.fillRoundedRect(call.rect, call.radius, call.color);
        break;
      case DrawCall::Kind::DrawRoundedRect:
        target_.drawRoundedRect(call.rect, call.radius, call.color, call.strokeWidth);
        break;
      case DrawCall::Kind::Line:
        target_.drawLine(call.from, call.to, call.color, call.strokeWidth);
        break;
      case DrawCall::Kind::Ellipse:
        target_.fillEllipse(call.from, call.radius, call.color);
        break;
      case DrawCall::Kind::PushClip:
        target_.pushClip(call.rect);
        break;
      case DrawCall::Kind::PopClip:
        target_.popClip();
        break;
      case DrawCall::Kind::Icon:
        target_.drawIcon(*call.icons, call.icon, call.rect, call.color, call.size);
        break;
      case DrawCall::Kind::Pixels:
        target_.drawPixels(call.rect, call.key, call.pixels, call.pixelWidth, call.pixelHeight, call.pixelStride);
        break;
      case DrawCall::Kind::ProgramIcon:
        target_.drawProgramIcon(call.rect);
        break;
    }
  }
  clearCalls();
}

}  // namespace tolzeb::ui
