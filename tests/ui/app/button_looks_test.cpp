// One look for one kind of control: a button that stands in a row of bordered buttons is bordered
// too, enabled or not, and the first step of a task is the primary one.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page_paint_fixture.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui {
namespace {

using Kind = DrawCall::Kind;

// The rectangle every case paints its page into, so that the same layout is measured each time.
constexpr Rect kLookPageArea{86, 122, 1172, 800};

// Primary is a filled button, Bordered a fill with an outline on the same rectangle, and
// Borderless a fill alone.
enum class Look { Primary, Bordered, Borderless };

// Turns a look into a word, so that a failed comparison prints "bordered" or "primary" rather than
// an enum value.
const char* lookName(Look look) {
  switch (look) {
    case Look::Primary:
      return "primary";
    case Look::Bordered:
      return "bordered";
    case Look::Borderless:
      return "borderless";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

// The look of the button whose label is `label`, from the fill and outline drawn around it.
std::optional<Look> lookOfButton(const std::vector<DrawCall>& calls, const std::wstring& label) {
  // Finds the first text call with this label, then walks back to the nearest rounded fill of
  // radius 8 that spans the text from left to right. That fill alone decides the look. A label
  // with no such fill behind it falls through to the label's next occurrence, and if none is found
  // the result is nullopt.
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != Kind::Text || calls[i].text != label) continue;
    const Rect text = calls[i].rect;
    // Counts j down from i - 1 to 0; the post-decrement keeps the unsigned index from wrapping
    // below zero.
    for (size_t j = i; j-- > 0;) {
      const DrawCall& fill = calls[j];
      if (fill.kind != Kind::FillRoundedRect || fill.radius != 8) continue;
      if (fill.rect.left > text.left || fill.rect.right < text.right) continue;
      // A disabled primary button is filled with disabledFill, so it counts as primary too.
      if (fill.color == palette::brandRed || fill.color == palette::disabledFill) return Look::Primary;
      // An outline counts only if it lies between the fill and the label in drawing order and has
      // exactly the fill's rectangle.
      for (size_t k = j + 1; k < i; ++k) {
        if (calls[k].kind == Kind::DrawRoundedRect && calls[k].rect == fill.rect) return Look::Bordered;
      }
      return Look::Borderless;
    }
  }
  return std::nullopt;
}

// Fits paintSettingsPage to the shape every case's painter takes: it uses a default page state and
// throws away the language box rectangle.
void settingsPage(Canvas& canvas, const IconSet& icons, testing::PaintedState& state, HitRegions& regions) {
  Rect languageBox;
  const SettingsPageState settingsPage;
  paintSettingsPage(canvas, icons, state, settingsPage, kLookPageArea, regions, languageBox);
}

// Makes the tools page show a listed ".zeb" archive; both tools cases share this setup.
void listedZeb(testing::PaintedState& state) {
  state.tools.archive = L"/data/backup.zeb";
  state.tools.listed = true;
  state.tools.kind = ArchiveKind::zeb;
}

TEST(ButtonLooks, OneLookForOneKindOfControl) {
  // English texts are loaded so that translate(labelKey) gives the very string the painters draw.
  i18n::testing::ProgramFolder programFolder;
  i18n::testing::StateGuard language{i18n::loadCatalog(L"en-US"), nullptr, &i18n::englishLanguage()};
  struct {
    const char* name;
    std::function<void(testing::PaintedState&)> setup;
    std::function<void(Canvas&, const IconSet&, testing::PaintedState&, HitRegions&)> paint;
    const char* labelKey;
    Look look;
  } cases[] = {
      {"settings: reset beside open folder", [](testing::PaintedState&) {}, settingsPage, "settings.reset", Look::Bordered},
      {"settings: a disabled remove beside register", [](testing::PaintedState&) {}, settingsPage, "settings.classic_remove",
       Look::Bordered},
      {"settings: check beside install and remove", [](testing::PaintedState&) {}, settingsPage, "settings.explorer_check",
       Look::Bordered},
      {"extract: extract everything beside browse",
       [](testing::PaintedState& s) {
         // A listed archive of ten entries with one of them selected, which is the state this case
         // expects to show the extract-everything button in.
         s.extract.archive = L"/data/a.zeb";
         s.extract.listed = true;
         s.extract.entryCount = 10;
         s.extract.selection = {L"a"};
       },
       [](Canvas& c, const IconSet& i, testing::PaintedState& s, HitRegions& r) {
         paintExtractPage(c, i, s, s.extract, kLookPageArea, r);
       },
       "extract.extract_all_instead", Look::Bordered},
      {"task panel: run in background beside cancel and hold",
       [](testing::PaintedState& s) {
         // A create task that is running inside a shown panel, so the panel paints its controls
         // for an active task.
         s.queue.panelShown = true;
         s.queue.progress.kind = uint8_t(TaskKind::Create);
         s.queue.progress.active = true;
       },
       [](Canvas& c, const IconSet& i, testing::PaintedState& s, HitRegions& r) {
         paintTaskPanel(c, i, s.queue, s.interaction(), kLookPageArea, r);
       },
       "action.run_in_background", Look::Bordered},
      // Nothing has been scanned yet: scanning, which writes nothing, is the step to take first.
      {"tools: scan first", listedZeb,
       [](Canvas& c, const IconSet& i, testing::PaintedState& s, HitRegions& r) {
         paintToolsPage(c, i, s, s.tools, kLookPageArea, r);
       },
       "tools.scan", Look::Primary},
      {"tools: repair after it", listedZeb,
       [](Canvas& c, const IconSet& i, testing::PaintedState& s, HitRegions& r) {
         paintToolsPage(c, i, s, s.tools, kLookPageArea, r);
       },
       "tools.repair", Look::Bordered},
  };
  // Each case paints on a fresh state, canvas and hit-region set, so nothing one case draws can be
  // found by the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PaintedState state;
    c.setup(state);
    RecordingCanvas canvas;
    IconSet icons;
    HitRegions regions;
    c.paint(canvas, icons, state, regions);
    const std::optional<Look> look = lookOfButton(canvas.calls(), i18n::translate(c.labelKey));
    ASSERT_TRUE(look) << "no button labelled " << c.labelKey;
    // The looks are compared by name, so a failure shows the two words.
    EXPECT_EQ(lookName(*look), std::string(lookName(c.look)));
  }
}

}  // namespace
}  // namespace tolzeb::ui
