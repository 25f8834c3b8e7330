// Labels in the longest of the 28 translations: each page is painted in the language whose text
// of the label measures widest, and a label whose place holds one line must be laid out on one
// line there, measured as the program measures text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "label_fit_screens.h"
#include "label_measure.h"
#include "page_paint_fixture.h"
#include "text_layout_audit.h"
#include "ui/app/pages/history/history_page.h"
#include "ui/app/pages/home/home_page.h"
#include "ui/app/pages/settings/language_list.h"
#include "ui/app/pages/settings/language_list_rows.h"
#include "ui/app/pages/viewer/preview_pane.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/window/frame.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/format.h"
#include "ui/foundation/history.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui::testing {
namespace {

// Records what is drawn and measures with the program's own measurement. The same texts are
// measured again and again across screens and languages, so each answer is kept.
class MeasuredRecording : public RecordingCanvas {
 public:
  explicit MeasuredRecording(Canvas& measure) : measure_(measure) {}
  Size measureText(std::wstring_view text, TextStyle style, float maxWidth) override {
    std::wstring key(text);
    key += wchar_t(0x1);
    key += wchar_t(style);
    uint32_t widthBits;
    static_assert(sizeof widthBits == sizeof maxWidth);
    std::memcpy(&widthBits, &maxWidth, sizeof widthBits);
    key += wchar_t(widthBits >> 16);
    key += wchar_t(widthBits & 0xFFFF);
    const auto known = measured_.find(key);
    if (known != measured_.end()) return known->second;
    const Size size = measure_.measureText(text, style, maxWidth);
    measured_.emplace(std::move(key), size);
    return size;
  }

 private:
  Canvas& measure_;
  std::unordered_map<std::wstring, Size> measured_;
};

// The pages as the labels are seen: a listing with three entries ticked, a history with one
// archive that is gone, the language list open (a Scene of label_fit_screens.h).
void listedViewer(Scene& scene) {
  ViewerState& viewer = scene.window.pages().viewer.state();
  viewer.archive = L"/tmp/a.zeb";
  viewer.listed = true;
  viewer.kind = ArchiveKind::zeb;
  for (const wchar_t* path : {L"src/", L"src/main.cpp", L"src/tone-440.wav", L"readme.txt"}) {
    ListedEntry e;
    e.path = path;
    e.isDirectory = path[std::wcslen(path) - 1] == L'/';
    e.size = 18;
    e.modified = 133000000000000000ull;
    viewer.entries.push_back(e);
  }
  viewer.ticked = {0, 1, 1, 1};
  rebuildViewerRows(viewer);
}
void missingArchive(Scene& scene) {
  scene.history.entries().push_back(pastArchive(L"/data/photos.zeb", 4 << 20, 10 << 20, 2, true));
  scene.state.historyView = &scene.history;
}

// A text entry shown in a pane of the smallest width a pane has beside the viewer.
void previewedText(Scene& scene) {
  scene.state.page = Page::Viewer;
  ViewerState& viewer = scene.window.pages().viewer.state();
  viewer.selectedRow = 0;
  PreviewResult& r = viewer.preview;
  r.state = PreviewState::Ready;
  r.kind = PreviewKind::Text;
  r.entryName = L"docs/readme.txt";
  r.entrySize = 18;
  r.text = L"hello";
  r.lineCount = 1;
  r.encodingName = L"UTF-8";
}
float paintPreviewPane(Canvas& canvas, const IconSet& icons, Scene& scene, Rect, HitRegions& regions) {
  drawPreviewPane(canvas, icons, scene.window.pages().viewer.state(), scene.state.interaction(),
                  {800, 122, 800 + 280, 800}, regions);
  return 0;
}

// A page painted from a scene's window.
using ScenePainter = float (*)(Canvas&, const IconSet&, Scene&, Rect, HitRegions&);
float paintViewerOf(Canvas& c, const IconSet& i, Scene& s, Rect p, HitRegions& r) {
  return paintViewerPage(c, i, s.state, s.window.pages().viewer.state(), p, r);
}
float paintHomeOf(Canvas& c, const IconSet& i, Scene& s, Rect p, HitRegions& r) {
  return paintHomePage(c, i, s.state, p, r);
}
float paintHistoryOf(Canvas& c, const IconSet& i, Scene& s, Rect p, HitRegions& r) {
  return paintHistoryPage(c, i, s.state, p, r);
}

struct LabelCase {
  const char* name;
  void (*setup)(Scene&);
  ScenePainter painter;
  std::function<std::wstring()> label;  // in the current language
  TextStyle style;
  // A sentence shortened to fit: drawn as its start and an ellipsis, never cut in the middle.
  bool fitted = false;
};

std::function<std::wstring()> key(const char* name) {
  return [name] { return i18n::translate(name); };
}

const std::vector<LabelCase>& cases() {
  static const std::vector<LabelCase> table = {
      {"viewer hide preview", listedViewer, paintViewerOf, key("viewer.hide_preview"), TextStyle::BodyStrong},
      {"viewer select all", listedViewer, paintViewerOf, key("viewer.select_all"), TextStyle::BodyStrong},
      {"viewer clear selection", listedViewer, paintViewerOf, key("viewer.clear_selection"), TextStyle::BodyStrong},
      {"viewer extract selected", listedViewer, paintViewerOf,
       [] { return i18n::formatCount(i18n::CountedKey("viewer.extract_selected_count"), 3); }, TextStyle::BodyStrong},
      {"viewer extract all", listedViewer, paintViewerOf, key("viewer.extract_all"), TextStyle::BodyStrong},
      {"viewer verify", listedViewer, paintViewerOf, key("viewer.verify"), TextStyle::BodyStrong},
      {"viewer entries heading", listedViewer, paintViewerOf, key("viewer.entries_panel"), TextStyle::SectionTitle},
      {"viewer size with unit", listedViewer, paintViewerOf, [] { return formatBytes(18); }, TextStyle::Body},
      {"preview extract", previewedText, paintPreviewPane, key("preview.extract"), TextStyle::BodyStrong},
      {"home view all", missingArchive, paintHomeOf, key("action.view_all"), TextStyle::BodyStrong},
      {"home missing archive", missingArchive, paintHomeOf, key("history.missing"), TextStyle::Caption, true},
      {"history clear", missingArchive, paintHistoryOf, key("history.clear"), TextStyle::BodyStrong},
      {"history missing archive", missingArchive, paintHistoryOf, key("history.missing"), TextStyle::Caption, true},
      {"history date", missingArchive, paintHistoryOf, [] { return formatTimestamp(133000000000000000ull); },
       TextStyle::Body},
  };
  return table;
}

class LabelFit : public ::testing::Test {
 protected:
  std::unique_ptr<Canvas> measure = programTextMeasure();
  MeasuredRecording canvas{*measure};
  IconSet icons;
  HitRegions regions;
  i18n::testing::ProgramFolder programFolder;

  float oneLineWidth(const std::wstring& text, TextStyle style) { return measure->measureText(text, style, 100000).width; }

  // The language whose text of the label measures widest, set as the current one.
  std::unique_ptr<i18n::testing::StateGuard> longestLanguage(const LabelCase& c, std::wstring& tag) {
    float widest = -1;
    for (const i18n::LanguageInfo& row : i18n::languageTable()) {
      i18n::testing::StateGuard guard{i18n::loadCatalog(row.tag), i18n::loadCatalog(L"en-US"), &row};
      const float width = oneLineWidth(c.label(), c.style);
      if (width > widest) {
        widest = width;
        tag = row.tag;
      }
    }
    return std::make_unique<i18n::testing::StateGuard>(i18n::loadCatalog(tag), i18n::loadCatalog(L"en-US"),
                                                      i18n::findLanguage(tag));
  }

  const DrawCall* drawn(const std::wstring& label, bool fitted) const {
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind != DrawCall::Kind::Text) continue;
      if (call.text == label) return &call;
      const size_t start = call.text.size() - 1;
      if (fitted && start > 0 && call.text.back() == L'\u2026' && label.compare(0, start, call.text, 0, start) == 0)
        return &call;
    }
    return nullptr;
  }
};

TEST_F(LabelFit, OneLineLabelsKeepOneLineInTheirLongestTranslation) {
  for (const LabelCase& c : cases()) {
    std::wstring tag;
    const auto language = longestLanguage(c, tag);
    SCOPED_TRACE(std::string(c.name) + " in " + std::string(tag.begin(), tag.end()));
    Scene scene;
    c.setup(scene);
    canvas.clearCalls();
    regions.clear();
    c.painter(canvas, icons, scene, kPageArea, regions);
    const std::wstring label = c.label();
    const DrawCall* call = drawn(label, c.fitted);
    ASSERT_NE(call, nullptr) << "the label is not drawn";
    const float oneLine = measure->measureText(call->text, c.style, 100000).height;
    EXPECT_LE(measure->measureText(call->text, c.style, call->rect.width()).height, oneLine + 0.5f)
        << "wraps in its place of " << call->rect.width() << " DIPs";
  }
}

// The heading of the entries card and the buttons beside it share a line only while they keep
// clear of each other.
// Both at the window's first size and at its smallest (940 x 604), with the preview pane beside
// the page as the frame places it.
TEST_F(LabelFit, TheEntriesHeadingIsNeverUnderTheButtons) {
  for (const Size client : {Size{1172, 800}, Size{940 - 32, 604 - 16}}) {
    for (const i18n::LanguageInfo& row : i18n::languageTable()) {
      SCOPED_TRACE(std::string(row.tag, row.tag + std::wcslen(row.tag)));
      i18n::testing::StateGuard guard{i18n::loadCatalog(row.tag), i18n::loadCatalog(L"en-US"), &row};
      Scene scene;
      listedViewer(scene);
      ViewerState& viewer = scene.window.pages().viewer.state();
      viewer.paneShown = true;
      const float paneLeft = client.width - previewPaneWidth(viewer.paneWidth, client.width - kRailWidth);
      // 8 DIPs of splitter; the page runs on below the window, as if scrolled, so the rows are drawn.
      const Rect page{kRailWidth, kPageTop, paneLeft - 8, client.height + 600};
      canvas.clearCalls();
      regions.clear();
      paintViewerPage(canvas, icons, scene.state, viewer, page, regions);
      const DrawCall* heading = drawn(i18n::translate("viewer.entries_panel"), false);
      ASSERT_NE(heading, nullptr);
      const float headingRight = heading->rect.left + oneLineWidth(heading->text, TextStyle::SectionTitle);
      for (const Command command : {Command::TogglePreviewPane, Command::TickAllShown, Command::ClearTicks}) {
        const HitRegion* button = nullptr;
        for (const HitRegion& r : regions)
          if (r.command == command) button = &r;
        ASSERT_NE(button, nullptr);
        const bool besideIt = button->rect().top < heading->rect.bottom;
        if (besideIt) {
          EXPECT_GE(button->rect().left, headingRight) << "a button covers the heading";
        }
      }
      // A short folder name keeps its name at this width.
      EXPECT_NE(drawn(L"src/", false), nullptr) << "the folder name is shortened";
    }
  }
}

// The four cards of the home page hold their titles and bodies whole in every language: a body is
// never drawn past the clip that keeps it off the chevron.
TEST_F(LabelFit, HomeCardsHoldTheirTextsInEveryLanguage) {
  for (const i18n::LanguageInfo& row : i18n::languageTable()) {
    SCOPED_TRACE(std::string(row.tag, row.tag + std::wcslen(row.tag)));
    i18n::testing::StateGuard guard{i18n::loadCatalog(row.tag), i18n::loadCatalog(L"en-US"), &row};
    Scene scene;
    canvas.clearCalls();
    regions.clear();
    paintHomePage(canvas, icons, scene.state, kPageArea, regions);
    size_t bodies = 0;
    const std::vector<DrawCall>& calls = canvas.calls();
    for (size_t i = 1; i < calls.size(); ++i) {
      if (calls[i].kind != DrawCall::Kind::Text || calls[i - 1].kind != DrawCall::Kind::PushClip) continue;
      if (calls[i].style != TextStyle::Body || calls[i].align != TextAlign::Centre) continue;
      ++bodies;
      EXPECT_LE(calls[i].rect.bottom, calls[i - 1].rect.bottom + 0.5f) << "a card's body is cut";
    }
    EXPECT_EQ(bodies, 4u);
  }
}

// Scrolled to its end, the home page shows the bottom edges of its lowest cards and the 24 DIPs every
// page keeps under them: at either size and in every language, however far the cards above grew.
TEST_F(LabelFit, TheHomePageEndsTwentyFourBelowItsLowestCards) {
  const auto& screens = everyScreen();
  const auto home = std::find_if(screens.begin(), screens.end(), [](const Screen& screen) {
    return std::strcmp(screen.name, "home with history") == 0;
  });
  ASSERT_NE(home, screens.end());
  for (const Size client : {kSmallestClient, kFirstClient}) {
    const Rect page{kRailWidth, kPageTop, client.width, client.height};
    for (const i18n::LanguageInfo& row : i18n::languageTable()) {
      SCOPED_TRACE(std::string(row.tag, row.tag + std::wcslen(row.tag)) + " at " + std::to_string(int(client.width)));
      i18n::testing::StateGuard guard{i18n::loadCatalog(row.tag), i18n::loadCatalog(L"en-US"), &row};
      Scene scene;
      home->setup(scene);
      canvas.clearCalls();
      regions.clear();
      const float height = paintHomePage(canvas, icons, scene.state, page, regions);
      float lowest = 0;
      for (const DrawCall& call : canvas.calls())
        if (call.kind == DrawCall::Kind::DrawRoundedRect) lowest = std::max(lowest, call.rect.bottom);
      EXPECT_FLOAT_EQ(page.top + height, lowest + 24);
    }
  }
}

// The language list names each language in English on one line beside its own name.
TEST_F(LabelFit, LanguageListEnglishNamesKeepOneLine) {
  const Rect area{86, 122, 1172, 800};
  const Rect languageBox{600, 300, 900, 340};
  for (int32_t first = 0; first <= kLanguageListLastFirstRow; first += kLanguageListVisibleRows) {
    PageState state;
    LanguageListState list;
    list.firstRow = first;
    canvas.clearCalls();
    regions.clear();
    paintLanguageList(canvas, icons, list, state.interaction(), languageBox, area, regions);
    for (const i18n::LanguageInfo& row : i18n::languageTable()) {
      const DrawCall* call = drawn(row.englishName, false);
      if (!call || call->style != TextStyle::Caption) continue;
      SCOPED_TRACE(std::string(row.tag, row.tag + std::wcslen(row.tag)));
      EXPECT_LE(measure->measureText(call->text, TextStyle::Caption, call->rect.width()).height,
                measure->measureText(call->text, TextStyle::Caption, 100000).height + 0.5f);
    }
  }
}

// Every screen, at the window's smallest and first sizes, in each of the 28 languages, reads
// whole: no word wider than its place, no text cut, out of its card or control, over a divider or
// over another text, and one line in a control of one line.
TEST_F(LabelFit, EveryScreenReadsWholeAtEitherSizeInEveryLanguage) {
  std::string faults;
  for (const Size client : {kSmallestClient, kFirstClient}) {
    for (const i18n::LanguageInfo& row : i18n::languageTable()) {
      i18n::testing::StateGuard guard{i18n::loadCatalog(row.tag), i18n::loadCatalog(L"en-US"), &row};
      for (const Screen& screen : everyScreen()) {
        Scene scene;
        screen.setup(scene);
        canvas.clearCalls();
        regions.clear();
        screen.paint(canvas, icons, scene, client, regions);
        const std::vector<TextLayoutFault> found = textLayoutFaults(canvas.calls(), canvas);
        if (found.empty()) continue;
        faults += std::string(row.tag, row.tag + std::wcslen(row.tag)) + ", " + screen.name + ", " +
                  std::to_string(int(client.width)) + " x " + std::to_string(int(client.height)) + ":\n" +
                  describeFaults(found);
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
}  // namespace tolzeb::ui::testing
