// What the window draws again when little changed: the home page's load figures draw the resource
// monitor's rows alone; a page shown, a size or a language draws the whole window.
#include <set>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "ui/app/pages/home/home_page.h"
#include "ui/app/shared/frame_geometry.h"
#include "ui/foundation/partial_paint.h"

namespace tolzeb::ui::testing {
namespace {

class WindowPartialPaint : public AppWindowTest {
 protected:
  // One paint as the Windows host does it: the frame recorded, then drawn where it changed.
  Rect paintFrame(Size client = kClientSize) {
    canvas.clearCalls();
    window.paint(canvas, icons, client);
    window.paintDone();
    drawn.clearCalls();
    const FrameScene scene{client, window.dpi, i18n::currentLanguageTag(), int(window.state().page)};
    return painter.paint(canvas.takeCalls(), scene, drawn);
  }
  std::vector<std::wstring> textsDrawn() const {
    std::vector<std::wstring> texts;
    for (const DrawCall& call : drawn.calls())
      if (call.kind == DrawCall::Kind::Text) texts.push_back(call.text);
    return texts;
  }
  void setLoad(double cpu, uint32_t memory) {
    window.state().load.valid = true;
    window.state().load.cpuPercent = cpu;
    window.state().load.memoryLoadPercent = memory;
  }

  PartialPainter painter;
  RecordingCanvas drawn;
};

bool contains(Rect outer, Rect inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

const Rect kWholeWindow{0, 0, kClientSize.width, kClientSize.height};

TEST_F(WindowPartialPaint, NewLoadFiguresDrawOnlyTheirRowsOfTheResourceMonitor) {
  // A window tall enough to show the monitor without scrolling.
  const Size tall{kClientSize.width, 1100};
  const Rect monitor = homeBlocks({kRailWidth, kPageTop, tall.width, tall.height}, 0).monitor;
  // The cards above may grow the page and push the monitor down, never sideways.
  const Rect monitorColumn{monitor.left, monitor.top, monitor.right, tall.height};
  setLoad(12, 40);
  ASSERT_EQ(paintFrame(tall), (Rect{0, 0, tall.width, tall.height}));

  // The figures are drawn again, and beside them at most the card's other words, whose glyphs may
  // reach into the rows.
  struct Step {
    const char* what;
    double cpu;
    uint32_t memory;
    std::vector<std::wstring> figures;
  };
  const std::set<std::wstring> cardWords{i18n::translate("home.resource_monitor"), i18n::translate("home.cpu"),
                                         i18n::translate("home.memory")};
  const Step steps[] = {
      {"the processor's figure", 57, 40, {L"57%"}},
      {"the memory's figure", 57, 41, {L"41%"}},
      {"both", 3, 90, {L"3%", L"90%"}},
  };
  float lastHeight = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    setLoad(step.cpu, step.memory);
    const Rect area = paintFrame(tall);
    EXPECT_TRUE(contains(monitorColumn, area))
        << area.left << "," << area.top << " " << area.right << "," << area.bottom;
    std::vector<std::wstring> figures;
    for (const std::wstring& text : textsDrawn()) {
      if (cardWords.count(text) == 0) figures.push_back(text);
    }
    EXPECT_EQ(figures, step.figures);
    lastHeight = area.bottom - area.top;
  }
  EXPECT_GT(lastHeight, 40) << "two rows changed: the area holds both";

  // The same figures again, as the beat finds them on an idle machine: nothing is drawn.
  EXPECT_EQ(paintFrame(tall).right, 0);
  EXPECT_TRUE(drawn.calls().empty());
}

TEST_F(WindowPartialPaint, LoadFiguresBelowThePagesEndDrawNothing) {
  // At the window's first size the monitor lies under the page's end until it is scrolled there.
  setLoad(12, 40);
  ASSERT_EQ(paintFrame(), kWholeWindow);
  setLoad(57, 41);
  EXPECT_EQ(paintFrame().right, 0);
  EXPECT_TRUE(drawn.calls().empty());
}

TEST_F(WindowPartialPaint, APageShownASizeOrALanguageDrawsTheWholeWindow) {
  setLoad(12, 40);
  ASSERT_EQ(paintFrame(), kWholeWindow);
  window.onCommand(Command::ShowTasks, -1);
  EXPECT_EQ(paintFrame(), kWholeWindow) << "the tasks page";
  window.onCommand(Command::ShowHome, -1);
  EXPECT_EQ(paintFrame(), kWholeWindow) << "home again";
  const Size smaller{kClientSize.width - 100, kClientSize.height - 50};
  EXPECT_EQ(paintFrame(smaller), (Rect{0, 0, smaller.width, smaller.height})) << "a smaller window";
  i18n::initialise(L"sv-SE");
  EXPECT_EQ(paintFrame(smaller), (Rect{0, 0, smaller.width, smaller.height})) << "Swedish";
}

}  // namespace
}  // namespace tolzeb::ui::testing
