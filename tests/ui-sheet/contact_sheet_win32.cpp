// Writes PNG sheets to look at: every icon at two sizes, every widget in each of its states,
// once plainly and once with its recorded hit regions outlined, and the task panel's looks in
// every shipped language.
//   ui_contact_sheet <output folder>

#include <cstdio>
#include <string>

#include "sheet_win32.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

constexpr Color kPageBackground = rgb(243, 244, 246);
// The outline colour takes a fourth value of 0.8 beside its red, green and blue, set apart from
// the page background so each recorded region can be told from the widget under it.
constexpr Color kRegionOutline = rgb(0, 90, 255, 0.8f);

// Each icon gets a 64-pixel column, and a width of 20 * 64 makes room for twenty. Top to bottom, a
// column holds its index as a caption (y 2 to 20), the icon at 24 in the text colour (y 20 to 56),
// and the icon at 48 in brand red (y 60 to 124).
bool writeIconSheet(const std::wstring& folder) {
  Sheet sheet(20 * 64, 140);
  if (!sheet.start()) return false;
  Renderer& r = sheet.renderer;
  r.clear(palette::white);
  for (int i = 0; i < kIconCount; ++i) {
    const float left = i * 64.0f;
    r.drawText(std::to_wstring(i), TextStyle::Caption, {left, 2, left + 64, 20},
               palette::textSecondary, TextAlign::Centre);
    r.drawIcon(sheet.icons, static_cast<Icon>(i), {left, 20, left + 64, 56}, palette::textPrimary,
               24);
    r.drawIcon(sheet.icons, static_cast<Icon>(i), {left, 60, left + 64, 124}, palette::brandRed,
               48);
    // The divider sits at left + 63.5 so that a 1-pixel line is centred on the column's last pixel
    // rather than split across two.
    r.drawLine({left + 63.5f, 0}, {left + 63.5f, 140}, palette::divider, 1);
  }
  // endDraw runs first, and the && stops there if it fails, so a sheet whose drawing failed is
  // never saved.
  return r.endDraw() && sheet.target.savePng((folder + L"\\icons.png").c_str());
}

// Lays out every widget in five columns 170 pixels apart. The first four columns use the four
// Interaction values below, and the fifth reuses `focused` with false as the last argument. The
// trace ends at y = 738, which fits the 760-pixel sheet: 16 + 24 = 40, six button rows of 52 reach
// 352, two check-box rows of 40 reach 432, the sliders reach 480, the fields 536 and the list rows
// 588, and the card runs from 588 to 738.
void drawWidgets(Renderer& r, const IconSet& icons, HitRegions& regions) {
  // The widgets only carry a control's id; any values serve.
  constexpr Command kId{1};
  constexpr Command kSegmentId{2};
  constexpr Command kTickId{3};
  constexpr Command kNone{};
  const Interaction none;
  // The states differ only in which positional slots name kId: hovered uses the first, pressed the
  // first and third, and focused the fourth with the flag set.
  const Interaction hovered{kId, -1, kNone, kNone, false};
  const Interaction pressed{kId, -1, kId, kNone, false};
  const Interaction focused{kNone, -1, kNone, kId, true};
  const Interaction states[] = {none, hovered, pressed, focused};
  const wchar_t* stateNames[] = {L"normal", L"hovered", L"pressed", L"focused", L"disabled"};

  float y = 16;
  for (int s = 0; s < 5; ++s) {
    r.drawText(stateNames[s], TextStyle::Caption, {16 + 170.0f * s, y, 180 + 170.0f * s, y + 18},
               palette::textSecondary, TextAlign::Leading);
  }
  y += 24;
  const ButtonStyle styles[] = {ButtonStyle::Primary, ButtonStyle::Secondary, ButtonStyle::Quiet};
  // Three styles times two icon choices make six button rows, each 40 tall with a 12-pixel gap.
  for (ButtonStyle style : styles) {
    for (Icon icon : {Icon::None, Icon::Extract}) {
      for (int s = 0; s < 5; ++s) {
        const float x = 16 + 170.0f * s;
        drawButton(r, icons, s < 4 ? states[s] : focused, regions, {x, y, x + 150, y + 40},
                   L"Extract", kId, style, icon, s < 4);
      }
      y += 52;
    }
  }

  for (bool checked : {false, true}) {
    for (int s = 0; s < 5; ++s) {
      const float x = 16 + 170.0f * s;
      drawCheckBox(r, s < 4 ? states[s] : focused, regions, {x, y, x + 150, y + 32}, L"Verify", kId,
                   checked, s < 4);
    }
    y += 40;
  }

  for (int s = 0; s < 5; ++s) {
    const float x = 16 + 170.0f * s;
    // The value grows by 0.25 a column (0, 0.25, 0.5, 0.75, 1.0), so the disabled column shows a
    // full slider.
    drawSlider(r, s < 4 ? states[s] : focused, regions, {x, y, x + 150, y + 32}, 0.25 * s, kId,
               L"Level", s < 4);
  }
  y += 48;

  // These columns do not follow the state headings: an empty field normal and focused, then a
  // typed field with a selection, a masked field, and the typed field hovered.
  TextField empty;
  TextField typed;
  typed.insert(L"holiday photos", 1024);
  // With caret 8 and anchor 3, characters 3 to 8 of "holiday photos" ("iday ") are selected.
  typed.caret = 8;
  typed.anchor = 3;
  TextField secret;
  secret.insert(L"hunter2", 1024);
  secret.masked = true;
  // Caret and anchor are equal, so nothing is selected and the caret sits after four masked
  // characters.
  secret.caret = secret.anchor = 4;
  const TextField* fields[] = {&empty, &empty, &typed, &secret, &typed};
  const Interaction fieldStates[] = {none, focused, focused, focused, hovered};
  for (int s = 0; s < 5; ++s) {
    const float x = 16 + 170.0f * s;
    drawTextField(r, fieldStates[s], regions, {x, y, x + 150, y + 40}, *fields[s], kId, L"Search");
  }
  y += 56;

  const wchar_t* segments[] = {L"Zip", L"7z", L"Tar", L"Zeb"};
  // All four rows share one Interaction naming kSegmentId with index 2, so only the third row,
  // "Tar", matches it. The boolean arguments single out index 0 and index 3.
  const Interaction rowHover{kSegmentId, 2, kNone, kSegmentId, true};
  for (int i = 0; i < 4; ++i) {
    const float x = 16 + 100.0f * i;
    drawListRow(r, rowHover, regions, {x, y, x + 100, y + 36}, segments[i], kSegmentId, i == 0, i == 0, i == 3, i);
  }
  // Each box's Interaction names kTickId with its own index in the slot `hovered` uses, so every
  // box matches it. drawTickBox takes no HitRegions, so these boxes add no outlines.
  const TickMark marks[] = {TickMark::Ticked, TickMark::Included, TickMark::Clear, TickMark::Clear};
  for (int i = 0; i < 4; ++i) {
    const float x = 440;
    drawTickBox(r, Interaction{kTickId, i, kNone, kNone, false}, {x + 40.0f * i, y, x + 40.0f * i + 30, y + 36},
                kTickId, 3, marks[i]);
  }
  y += 52;

  drawCard(r, {16, y, 416, y + 150}, L"Card title");
  // An empty path with placeholder text, a path far longer than its box, and a short one, side by
  // side.
  drawPathBox(r, {38, y + 56, 394, y + 96}, L"", L"No folder chosen");
  drawPathBox(r, {38, y + 100, 394, y + 140},
              L"C:\\Users\\someone\\Documents\\Archives\\2026\\Holidays\\Mountains\\photos.zeb",
              L"");
  drawPathBox(r, {436, y + 56, 846, y + 96}, L"C:\\short.zeb", L"");
}

// The same drawing serves both sheets. The outlines are drawn after every widget, so they lie on
// top, as 1-pixel rectangles with no rounding. The widest row ends at 16 + 4 * 170 + 150 = 846,
// inside the 870-pixel width.
bool writeWidgetSheet(const std::wstring& folder, bool outlineRegions) {
  Sheet sheet(870, 760);
  if (!sheet.start()) return false;
  Renderer& r = sheet.renderer;
  r.clear(kPageBackground);
  HitRegions regions;
  drawWidgets(r, sheet.icons, regions);
  if (outlineRegions) {
    for (const HitRegion& region : regions) r.drawRoundedRect(region.rect(), 0, kRegionOutline, 1);
  }
  const std::wstring name = outlineRegions ? L"\\widget-regions.png" : L"\\widgets.png";
  return r.endDraw() && sheet.target.savePng((folder + name).c_str());
}

}  // namespace
}  // namespace tolzeb::ui

int wmain(int argc, wchar_t** argv) {
  // A wrong argument count exits with 2, which keeps usage errors apart from a failed sheet (1).
  if (argc != 2) {
    std::fputs("usage: ui_contact_sheet <output folder>\n", stderr);
    return 2;
  }
  // COM is set up on this thread before any sheet is made and released only after the last one is
  // written.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring folder = argv[1];
  // The result is ignored, so an existing folder is fine; a folder that could not be made shows up
  // later as a failed save.
  CreateDirectoryW(folder.c_str(), nullptr);
  // The && chain stops at the first sheet that fails, so the sheets after it are not written.
  const bool ok = tolzeb::ui::writeIconSheet(folder) && tolzeb::ui::writeWidgetSheet(folder, false) &&
                  tolzeb::ui::writeWidgetSheet(folder, true) && tolzeb::ui::writeTaskPanelSheets(folder) &&
                  tolzeb::ui::writeWindowSheets(folder);
  CoUninitialize();
  if (!ok) std::fputs("ui_contact_sheet: drawing or writing a sheet failed\n", stderr);
  return ok ? 0 : 1;
}
