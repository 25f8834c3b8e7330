// The support page: a call for an optional donation, the link as text, as a QR code and as two
// buttons (open it in the browser, copy it), and the line under the buttons after one was used,
// which goes when the page is left. Below the class, the parts its painter is made of.
#pragma once

#include <string_view>

#include "ui/app/pages/support/support_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/shared/window_state.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"
#include "ui/foundation/qr_code.h"

namespace tolzeb::ui {

class IconSet;

// The donation page shown, encoded and copied by the support page.
inline constexpr const wchar_t* kDonationAddress = L"https://tolzeb.org/donate";

// The donation link's symbol at level M, encoded on first use; an empty result is kept too, so a
// link that cannot be encoded is not tried again at every paint.
struct SupportQrCode {
  QrCode code;
  bool made = false;
};

class SupportPage final : public PageView {
 public:
  explicit SupportPage(PageHost& host) : host_(host) {}

  SupportState& state() { return state_; }

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // ShowSupport, OpenDonationPage and CopySupportLink.
  void onCommand(Command id, int32_t argument) override;
  void left() override;

 private:
  // The result line under the buttons.
  void tell(const char* key, bool isError);

  PageHost& host_;
  SupportState state_;
  SupportQrCode qr_;  // made at the first paint, kept for the window's life
};

const QrCode& supportQrCode(SupportQrCode& cache);

// Side of one module in DIPs: a whole number of device pixels (at least one), so that the symbol
// is about 210 DIPs wide at `dpi`; 0 for an invalid code or a DPI of 0 or less.
float qrModuleSize(const QrCode& code, float dpi);

// The text wrapped to `width` at (x, y), drawn 2 DIPs higher than it measures; returns its height.
float drawTextBlock(Canvas& canvas, std::wstring_view text, TextStyle style, float x, float y, float width,
                    Color color);

// Each takes the column (left, right) and a top, and returns the top of what follows.
float paintSupportLinkPanel(Canvas& canvas, const IconSet& icons, const WindowState& window,
                            const SupportState& support, const QrCode& code, float left, float right, float top,
                            HitRegions& regions);
float paintSupportBenefits(Canvas& canvas, float left, float right, float top);
// The whole page in `page`; returns its content height.
float paintSupportPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const SupportState& support,
                       Rect page, HitRegions& regions, SupportQrCode& qr);

}  // namespace tolzeb::ui
