// What the support page's two buttons do, and what it forgets when it is left.
#include "ui/app/pages/support/support_page.h"

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

float SupportPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                         HitRegions& regions) {
  return paintSupportPage(canvas, icons, window, state_, page, regions, qr_);
}

void SupportPage::onCommand(Command id, int32_t /*argument*/) {
  // The host system may be missing; both link commands then report failure instead of acting.
  WindowHost* windowSystem = host_.system();
  switch (id) {
    case Command::ShowSupport:
      return host_.showPage(Page::Support);
    case Command::OpenDonationPage:
      // A page opened in the browser needs no line. Only a failure is told, as an error.
      if (windowSystem && windowSystem->openWebAddress(kDonationAddress)) return;
      return tell("support.browser_failed", true);
    case Command::CopySupportLink:
      // Copying reports either way: success as a plain line, failure as an error.
      if (windowSystem && windowSystem->writeClipboardText(kDonationAddress)) return tell("support.copied", false);
      return tell("dialog.clipboard_failed", true);
    default:
      return;
  }
}

// Clearing both fields removes the result line, so it is not seen again when the page is next
// shown.
void SupportPage::left() {
  state_.message.clear();
  state_.messageIsError = false;
}

// The flag is set before the text, and the page is repainted so the line appears at once.
void SupportPage::tell(const char* key, bool isError) {
  state_.messageIsError = isError;
  state_.message = i18n::translate(key);
  host_.repaint();
}

}  // namespace tolzeb::ui
