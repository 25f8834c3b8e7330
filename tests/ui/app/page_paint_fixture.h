// One page painted on its own onto a recording canvas, in English, with what the tests ask of
// it: the regions it recorded and the texts, fills and icons it drew.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_print.h"
#include "ui/app/pages/compress/compress_page.h"
#include "ui/app/pages/extract/extract_page.h"
#include "ui/app/pages/history/history_page.h"
#include "ui/app/pages/home/home_page.h"
#include "ui/app/pages/search/search_state.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/support/support_page.h"
#include "ui/app/pages/tools/tools_page.h"
#include "ui/app/pages/viewer/viewer_page.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/window/page_state.h"
// Every page class is declared before a test names a fixture of its own after one of them.
#include "ui/app/window/window_pages.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/history.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui::testing {

// The page area of the window at its first size: right of the rail, under the toolbar.
inline constexpr Rect kPageArea{86, 122, 1172, 800};
// The column of that page area: 28 in from each side, the first line 24 below its top.
inline constexpr float kColumnLeft = 114;
inline constexpr float kColumnRight = 1144;
inline constexpr float kColumnTop = 146;
// The column's edges by short names, for geometry tables.
inline constexpr float L = kColumnLeft;
inline constexpr float R = kColumnRight;

// A recorded archive as the home and history pages list it.
inline HistoryEntry pastArchive(const std::wstring& path, uint64_t archive, uint64_t input, double seconds,
                                bool missing = false) {
  HistoryEntry e;
  e.path = path;
  e.archiveSize = archive;
  e.inputSize = input;
  e.timestamp = 133000000000000000ull;
  e.seconds = seconds;
  e.missing = missing;
  return e;
}

// Every page's state beside the window-wide part, as the page painters are handed them.
struct PaintedState : PageState {
  CompressState compress;
  ExtractState extract;
  SearchState search;
  SettingsPageState settingsPage;
  SupportState support;
  ToolsState tools;
  ViewerState viewer;
};

using PagePainterFunction = float (*)(Canvas&, const IconSet&, const PaintedState&, Rect, HitRegions&);

// The page painters called from the window's whole record, as the window calls them: each is
// handed its own page's part.
inline float paintHome(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintHomePage(c, i, s, p, r);
}
inline float paintHistory(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintHistoryPage(c, i, s, p, r);
}
inline float paintCompress(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintCompressPage(c, i, s, s.compress, p, r);
}
inline float paintExtract(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintExtractPage(c, i, s, s.extract, p, r);
}
inline float paintViewer(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintViewerPage(c, i, s, s.viewer, p, r);
}
inline float paintTools(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintToolsPage(c, i, s, s.tools, p, r);
}
inline float paintTasks(Canvas& c, const IconSet& i, const PaintedState& s, Rect p, HitRegions& r) {
  return paintTasksPage(c, i, s, s.queue, p, r);
}

class PagePaintTest : public ::testing::Test {
 protected:
  explicit PagePaintTest(PagePainterFunction painter) : painter_(painter) {
    for (TextField* field : {&state.compress.password, &state.compress.passwordRepeat, &state.extract.password}) {
      field->masked = true;
    }
  }

  // Paints afresh and returns the content height.
  float paint(Rect page = kPageArea) {
    canvas.clearCalls();
    regions.clear();
    return painter_(canvas, icons, state, page, regions);
  }

  std::vector<Command> commands() const {
    std::vector<Command> ids;
    for (const HitRegion& region : regions) ids.push_back(region.command);
    return ids;
  }
  const HitRegion* region(Command command, int32_t argument = -1) const {
    for (const HitRegion& r : regions) {
      if (r.command == command && r.argument == argument) return &r;
    }
    return nullptr;
  }
  std::optional<DrawCall> text(const std::wstring& wanted) const {
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == DrawCall::Kind::Text && call.text == wanted) return call;
    }
    return std::nullopt;
  }
  bool drewText(const std::wstring& wanted) const { return text(wanted).has_value(); }
  std::vector<DrawCall> callsOf(DrawCall::Kind kind) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  std::vector<DrawCall> iconsOf(Icon icon) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : callsOf(DrawCall::Kind::Icon)) {
      if (call.icon == icon) found.push_back(call);
    }
    return found;
  }
  // Outlined white panels of radius 12: the cards, top to bottom.
  std::vector<Rect> cards() const {
    std::vector<Rect> found;
    for (const DrawCall& call : callsOf(DrawCall::Kind::DrawRoundedRect)) {
      if (call.radius == 12) found.push_back(call.rect);
    }
    return found;
  }

  // How far a subtitle that wraps in a column of `width` moves the rest of the page down.
  float subtitleShift(const char* subtitleKey, float width) {
    const std::wstring subtitle = i18n::translate(subtitleKey);
    return canvas.measureText(subtitle, TextStyle::Subtitle, width).height -
           canvas.measureText(subtitle, TextStyle::Subtitle, 100000).height;
  }

  i18n::testing::ProgramFolder programFolder;
  i18n::testing::StateGuard language{i18n::loadCatalog(L"en-US"), nullptr, &i18n::englishLanguage()};
  RecordingCanvas canvas;
  IconSet icons;
  PaintedState state;
  HitRegions regions;

 private:
  PagePainterFunction painter_;
};

}  // namespace tolzeb::ui::testing
