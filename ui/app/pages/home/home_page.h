// The home page: a greeting, the banner, four shortcut cards, the latest archives of the history,
// a summary of the history's figures and the system's processor and memory load. It keeps no
// state of its own; its cards' commands run on the pages they lead to. Below the class, the block
// painters paintHomePage calls in order.
#pragma once

#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/shared/window_state.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"

namespace tolzeb::ui {

class HomePage final : public PageView {
 public:
  explicit HomePage(PageHost& host) : host_(host) {}

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // ShowHome.
  void onCommand(Command id, int32_t argument) override;
  // The recent archives are looked for on disk again.
  void shown() override;

 private:
  PageHost& host_;
};

// The whole page in `page`; returns its content height.
float paintHomePage(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions);

// The six blocks of the page, in drawing order.
struct HomeBlocks {
  Rect greeting;
  Rect banner;
  Rect cards;
  Rect recent;
  Rect summary;
  Rect monitor;
};
HomeBlocks homeBlocks(Rect page, float scrollOffset);

// "home.greeting_morning" for hours 0 to 11, "home.greeting_afternoon" for 12 to 17, else
// "home.greeting_evening".
const char* homeGreetingKey(int localHour);

// Each draws one block into its rectangle; a block too small for its content is left out.
void paintHomeGreeting(Canvas& canvas, Rect block, int localHour);
void paintHomeBanner(Canvas& canvas, const IconSet& icons, Rect block);
void paintHomeCards(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect block, HitRegions& regions);
void paintRecentArchives(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect block,
                         HitRegions& regions);
void paintStatusSummary(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect block);
void paintResourceMonitor(Canvas& canvas, const WindowState& window, Rect block);

}  // namespace tolzeb::ui
