// Pages under labels longer than the English ones: each button grows to hold its label on one line
// and keeps clear of what stands beside it; a subtitle that wraps moves the page down instead of
// running into it; choice segments widen together until their labels fit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "page_paint_fixture.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/tasks/task_types.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

using testing::kColumnLeft;
using testing::kColumnRight;
using testing::kPageArea;
using testing::PagePainterFunction;
using testing::PaintedState;

// Far longer than the English texts, as some translations are.
constexpr std::string_view kLongLabels = R"json({
  "compress": {
    "add_files": "Weitere Dateien zum neuen Archiv hinzufuegen",
    "add_folder": "Einen ganzen Ordner zum Archiv hinzufuegen",
    "choose": "Speicherort fuer das Archiv waehlen",
    "start": "Komprimierung jetzt sofort starten"
  },
  "extract": {
    "choose": "Eine andere Datei auswaehlen",
    "browse": "Den ganzen Inhalt durchsuchen",
    "extract_all_instead": "Stattdessen alles extrahieren",
    "start": "Extrahieren jetzt sofort starten"
  },
  "tools": {
    "choose": "Ein anderes Archiv auswaehlen",
    "verify": "Pruefsummen jetzt vollstaendig pruefen",
    "test": "Alles testweise entpacken",
    "browse": "Den ganzen Inhalt durchsuchen",
    "split": "In mehrere Teile aufteilen",
    "merge": "Teile wieder zusammenfuegen",
    "scan": "Nach beschaedigten Stellen suchen",
    "repair": "Jetzt vollstaendig reparieren",
    "duplicates_find": "Doppelte Dateien jetzt finden",
    "compare_button": "Mit einem Ordner vergleichen"
  },
  "action": { "hold": "Alle laufenden Aufgaben anhalten" },
  "tasks": {
    "clear_finished": "Abgeschlossene Aufgaben entfernen",
    "subtitle": "Alles, was gerade komprimiert, entpackt oder geprueft wird, und alles, was darauf wartet, in der Reihenfolge, in der es an die Reihe kommt, mit seinem Fortschritt und seiner Restzeit."
  },
  "settings": { "threads_auto": "Automatisch ({count})"
}
})json";

// Each setup fills only the part of a fresh PaintedState that its page reads. The rest stays
// default-constructed, because paintWith builds a new state for every paint.
void compressWithSources(PaintedState& state) { state.compress.sources = {L"/data/report.docx"}; }
// This is a listed archive of 10 entries with 3 of them selected. partialSelectionLine formats
// exactly these two numbers, so its text can be found among the drawn calls.
void extractWithSelection(PaintedState& state) {
  state.extract.archive = L"/in/photos.zeb";
  state.extract.destination = L"/in/photos";
  state.extract.listed = true;
  state.extract.entryCount = 10;
  state.extract.selection = {L"a.txt", L"b.txt", L"c.txt"};
}
void toolsListed(PaintedState& state) {
  state.tools.archive = L"/in/photos.zeb";
  state.tools.listed = true;
  state.tools.kind = ArchiveKind::zeb;
}
// Leaves the tools state empty, so the "tools choose" case expects the tools.no_archive text to
// stand left of its button.
void toolsEmpty(PaintedState&) {}
// One running and one finished entry. The two tasks cases look for both the hold and the
// clear_finished buttons under this queue.
void tasksWithWork(PaintedState& state) {
  TaskEntry running;
  running.state = TaskState::Running;
  TaskEntry done;
  done.state = TaskState::Done;
  state.queue.entries = {running, done};
}
// The archive is set but not listed, and it carries an info message. Both the "extract choose" and
// "extract start" cases paint from this state.
void extractUnlisted(PaintedState& state) {
  state.extract.archive = L"/in/broken.zeb";
  state.extract.infoMessage = L"Not an archive";
}

// text() matches whole strings only, so this must build the very line the extract page draws: 3
// selected out of "10", as extractWithSelection sets them.
std::wstring partialSelectionLine() {
  return i18n::formatCount(i18n::CountedKey("extract.partial_selection"), 3, {i18n::Arg("total", L"10")});
}
// Translates at call time, so the neighbour lambdas in kCases return the text of whichever
// catalogue is current when they run, which is the long one inside the test loop.
std::wstring keyText(const char* key) { return i18n::translate(key); }

// One button to check: how to paint its page, the key of its label, and what must stay clear of it
// on either side.
struct LabelCase {
  const char* name;
  PagePainterFunction painter;
  void (*setup)(PaintedState&);
  const char* labelKey;
  // Picks the inset buttonOf subtracts before the label: 38 with an icon, 14 without.
  bool hasIcon;
  // What stands left of the button (its text ends before the button) and right of it (its text or
  // region starts after the button); empty or 0 when nothing does.
  std::wstring (*leftNeighbour)();
  std::wstring (*rightNeighbour)();
  // Command::None skips the check. Any other command must have a recorded region (argument -1)
  // whose left edge is at or right of the button's right edge.
  Command rightRegion;
};

// Each row reads: name, painter, setup, label key, icon, left neighbour, right neighbour, right
// region.
const LabelCase kCases[] = {
    {"compress add files", testing::paintCompress, compressWithSources, "compress.add_files", true, nullptr,
     [] { return keyText("compress.add_folder"); }, Command::None},
    {"compress add folder", testing::paintCompress, compressWithSources, "compress.add_folder", true,
     [] { return keyText("compress.add_files"); }, nullptr, Command::ClearSources},
    {"compress choose", testing::paintCompress, compressWithSources, "compress.choose", false,
     [] { return keyText("compress.no_destination"); }, nullptr, Command::None},
    {"compress start", testing::paintCompress, compressWithSources, "compress.start", true, nullptr,
     [] { return keyText("compress.need_destination"); }, Command::None},
    {"extract choose", testing::paintExtract, extractUnlisted, "extract.choose", false, nullptr, nullptr,
     Command::None},
    {"extract browse", testing::paintExtract, extractWithSelection, "extract.browse", false,
     [] { return keyText("extract.extract_all_instead"); }, nullptr, Command::None},
    {"extract all instead", testing::paintExtract, extractWithSelection, "extract.extract_all_instead", false,
     partialSelectionLine, [] { return keyText("extract.browse"); }, Command::None},
    {"extract start", testing::paintExtract, extractUnlisted, "extract.start", true, nullptr,
     [] { return keyText("extract.need_destination"); }, Command::None},
    {"tools choose", testing::paintTools, toolsEmpty, "tools.choose", false, [] { return keyText("tools.no_archive"); },
     nullptr, Command::None},
    {"tools verify", testing::paintTools, toolsListed, "tools.verify", false, nullptr,
     [] { return keyText("tools.test"); }, Command::None},
    {"tools test", testing::paintTools, toolsListed, "tools.test", false, [] { return keyText("tools.verify"); },
     [] { return keyText("tools.browse"); }, Command::None},
    {"tools browse", testing::paintTools, toolsListed, "tools.browse", true, [] { return keyText("tools.test"); },
     nullptr, Command::None},
    {"tools split", testing::paintTools, toolsListed, "tools.split", false, nullptr,
     [] { return keyText("tools.merge"); }, Command::None},
    {"tools merge", testing::paintTools, toolsListed, "tools.merge", true, [] { return keyText("tools.split"); },
     [] { return keyText("tools.merge_note"); }, Command::None},
    {"tools scan", testing::paintTools, toolsListed, "tools.scan", false, nullptr,
     [] { return keyText("tools.repair"); }, Command::None},
    {"tools repair", testing::paintTools, toolsListed, "tools.repair", false, [] { return keyText("tools.scan"); },
     nullptr, Command::None},
    {"tools duplicates", testing::paintTools, toolsListed, "tools.duplicates_find", false, nullptr, nullptr,
     Command::None},
    {"tools compare", testing::paintTools, toolsListed, "tools.compare_button", true, nullptr, nullptr, Command::None},
    {"tasks hold", testing::paintTasks, tasksWithWork, "action.hold", false, nullptr,
     [] { return keyText("tasks.clear_finished"); }, Command::None},
    {"tasks clear", testing::paintTasks, tasksWithWork, "tasks.clear_finished", false,
     [] { return keyText("action.hold"); }, nullptr, Command::None},
};

class PageButtonLabels : public testing::PagePaintTest {
 protected:
  // Each test here paints through paintWith with a case's own painter. The painter handed to the
  // base is only what paint() would use.
  PageButtonLabels() : PagePaintTest(testing::paintCompress) {}

  // Clearing the calls and regions first means text() and region() can see only this paint, not
  // the one before it.
  void paintWith(const LabelCase& c) {
    canvas.clearCalls();
    regions.clear();
    PaintedState fresh;
    c.setup(fresh);
    c.painter(canvas, icons, fresh, kPageArea, regions);
  }
  // The button around its label: the label starts 14 in (38 after an icon) and ends 12 before the
  // right edge.
  std::optional<Rect> buttonOf(const LabelCase& c) const {
    // Finds the first text call whose string equals the translated label. nullopt means the label
    // was not drawn at all.
    const std::optional<DrawCall> label = text(i18n::translate(c.labelKey));
    if (!label) return std::nullopt;
    // For example, a label drawn from 200 to 400 without an icon gives a button from 186 to 412.
    // Top and bottom are the label's own, so only the horizontal edges stand for the button.
    return Rect{label->rect.left - (c.hasIcon ? 38 : 14), label->rect.top, label->rect.right + 12, label->rect.bottom};
  }
};

TEST_F(PageButtonLabels, LongLabelsWidenTheirButtonsWithoutOverlap) {
  for (const LabelCase& c : kCases) {
    SCOPED_TRACE(c.name);
    paintWith(c);
    // Measured before the long catalogue is installed, so this is the button under the fixture's
    // English catalogue.
    const std::optional<Rect> english = buttonOf(c);
    ASSERT_TRUE(english);

    // The guard is local to the loop body. It ends with each iteration, so the next case's English
    // paint runs after it is gone.
    i18n::testing::StateGuard longer{i18n::testing::catalogFromJson(L"de-DE", kLongLabels), i18n::loadCatalog(L"en-US"),
                                     &i18n::englishLanguage()};
    paintWith(c);
    const std::wstring label = i18n::translate(c.labelKey);
    const std::optional<DrawCall> drawn = text(label);
    ASSERT_TRUE(drawn);
    // A width of 100000 leaves the text room to stay on one line. A drawn label narrower than this
    // width has been wrapped.
    const float oneLine = canvas.measureText(label, TextStyle::BodyStrong, 100000).width;
    EXPECT_GE(drawn->rect.width(), oneLine) << "the label wraps inside its button";
    const Rect button = *buttonOf(c);
    // Strictly wider, because every long label in kLongLabels is longer than its English text.
    EXPECT_GT(button.width(), english->width());
    EXPECT_GE(button.left, kColumnLeft);
    EXPECT_LE(button.right, kColumnRight);
    if (c.leftNeighbour) {
      const std::optional<DrawCall> left = text(c.leftNeighbour());
      ASSERT_TRUE(left);
      // The button must keep at least 8 units of space before it, counted from where the left
      // neighbour's text ends.
      EXPECT_LE(left->rect.right, button.left - 8) << "runs into the neighbour on the left";
    }
    if (c.rightNeighbour) {
      const std::optional<DrawCall> right = text(c.rightNeighbour());
      ASSERT_TRUE(right);
      EXPECT_GE(right->rect.left, button.right + 8) << "runs into the neighbour on the right";
    }
    if (c.rightRegion != Command::None) {
      ASSERT_NE(region(c.rightRegion), nullptr);
      // Unlike the text neighbours, a region only has to start at or after the button's right
      // edge; no 8-unit gap is asked of it.
      EXPECT_GE(region(c.rightRegion)->rect().left, button.right);
    }
  }
}

TEST_F(PageButtonLabels, AWrappedSubtitleMovesThePageDown) {
  // No neighbours are needed here. This case only supplies the painter, the setup and the hold
  // button to measure against.
  const LabelCase tasks{"tasks", testing::paintTasks, tasksWithWork, "action.hold", false, nullptr,
                        nullptr, Command::None};
  paintWith(tasks);
  // The space between the bottom of the subtitle and the top of the hold button under English,
  // kept as the smallest space allowed later.
  const float englishGap = buttonOf(tasks)->top - text(keyText("tasks.subtitle"))->rect.bottom;

  i18n::testing::StateGuard longer{i18n::testing::catalogFromJson(L"de-DE", kLongLabels), i18n::loadCatalog(L"en-US"),
                                   &i18n::englishLanguage()};
  paintWith(tasks);
  const std::wstring subtitle = keyText("tasks.subtitle");
  // The expected height when the subtitle wraps across the full column, 1144 − 114 = 1030 units
  // wide.
  const float wrapped = canvas.measureText(subtitle, TextStyle::Subtitle, kColumnRight - kColumnLeft).height;
  const Rect drawn = text(subtitle)->rect;
  EXPECT_GE(drawn.height(), wrapped) << "the subtitle is clipped";
  // A subtitle that wraps onto more lines must push the buttons down by at least its extra height,
  // so the gap never shrinks.
  EXPECT_GE(buttonOf(tasks)->top - drawn.bottom, englishGap) << "the buttons run into the subtitle";
}

// The settings page's choice rows: equal segments, as wide as the longest label needs.
TEST_F(PageButtonLabels, ChoiceSegmentsWidenUntilTheirLabelsFit) {
  i18n::testing::StateGuard longer{i18n::testing::catalogFromJson(L"de-DE", kLongLabels), i18n::loadCatalog(L"en-US"),
                                   &i18n::englishLanguage()};
  // The labels are passed in directly, so this test reads no keys from the catalogue; "Automatisch
  // (16)" is the longest of them.
  const std::vector<std::wstring> labels = {L"Automatisch (16)", L"1", L"2", L"4", L"8", L"16"};
  // The row runs from 136 to 1122, which leaves 986 units for the segments.
  const float x = kColumnLeft + 22;
  drawChoiceRow(canvas, Interaction{}, regions, L"Threads", labels, Command::ThreadsPreset, 0, L"", x, 300,
                kColumnRight - 22);
  // One hit region is recorded for each segment, in label order.
  ASSERT_EQ(regions.size(), labels.size());
  // Taken from the second segment, on the rule that all segments share one width.
  const float segment = regions[1].rect().width();
  for (const std::wstring& label : labels) {
    const std::optional<DrawCall> drawn = text(label);
    ASSERT_TRUE(drawn);
    EXPECT_GE(drawn->rect.width(), canvas.measureText(label, TextStyle::BodyStrong, 100000).width) << "wraps";
  }
  // Six equal segments together must still be wider than 520, so widening the labels never narrows
  // the row.
  EXPECT_GT(segment * float(labels.size()), 520) << "the row keeps its English width";
  // However wide the segments grow, the last one ends inside the row's right limit of 1122.
  EXPECT_LE(regions.back().rect().right, kColumnRight - 22);
}

}  // namespace
}  // namespace tolzeb::ui
