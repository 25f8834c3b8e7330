// The tools page: one chosen archive and the operations that are neither compressing nor
// extracting, each in its own card, with the results of the last duplicate search and comparison.
// Notes that wrap to more lines than their card allows make the card taller rather than running
// into the controls below them.
#include "ui/app/pages/tools_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/app/window/command_ids.h"
#include "ui/app/window/page_painters.h"
#include "ui/app/pages/settings_page.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;

// Passed to pageColumn as the narrowest column the fixed card layouts below are drawn for.
constexpr float kToolsMinimumWidth = 420;
// 2^20; a part of 25 MiB is 26,214,400 bytes in splitPartsText.
constexpr uint64_t kMebibyte = 1048576;
// The duplicates card lists at most eight groups, and its fixed height allows 46 for each one
// shown.
constexpr size_t kDuplicateRowsShown = 8;
// The compare card lists at most ten rows, and its height allows 26 for each one shown.
constexpr size_t kCompareRowsShown = 10;

// A printf format of plain ASCII figures; the wide text is widened unit by unit, so no wide C
// function is needed.
template <typename... Values>
std::wstring formatShort(const char* format, Values... values) {
  // 160 bytes holds each format on this page: a version pair, an eight-digit hex value or one
  // 64-bit count.
  char buffer[160];
  // snprintf returns the untruncated length, which may exceed the buffer, and always terminates
  // what it writes.
  const int written = std::snprintf(buffer, sizeof buffer, format, values...);
  // A negative result is an encoding error and gives an empty value.
  if (written < 0) return {};
  // The copy is capped at 159 so a truncated result copies only the chars written. Each char is
  // widened unchanged, which is exact only for ASCII.
  return std::wstring(buffer, buffer + std::min<size_t>(size_t(written), sizeof buffer - 1));
}

// What every card painter needs: where to draw, the column and the page's state.
struct ToolsPainter : PagePainter {
  // A reference: a ToolsPainter lives only during the paintToolsPage call that builds it.
  const ToolsState& tools;
};

// Counts above INT64_MAX are clamped there, so they are never passed on as negative numbers.
int64_t countOf(uint64_t value) { return int64_t(std::min<uint64_t>(value, INT64_MAX)); }
std::wstring grouped(uint64_t value) { return i18n::formatInteger(countOf(value)); }

// How much more than `room` the text needs at `width`.
float overflow(const ToolsPainter& page, const std::wstring& text, TextStyle style, float width, float room) {
  // measureText wraps the text to `width`; only its height beyond `room` is returned, and 0 when
  // it fits. For example, 66 of text in 44 of room returns 22.
  return std::max(0.0f, page.canvas.measureText(text, style, width).height - room);
}

// Scan and repair are enabled for any listed ".zeb".
bool repairable(const ToolsState& tools) { return tools.listed && tools.kind == ArchiveKind::zeb; }

// A fixed 180-high card. The 22 used throughout is the card's inset on both sides.
float paintToolsArchiveCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const ToolsState& tools = page.tools;
  page.card(t, 180, "tools.archive_panel");
  // The choose button is right-aligned, with its width from widthFor given 138. The path box ends
  // 12 to its left.
  const float chooseLeft = r - 22 - page.widthFor("tools.choose", Icon::None, 138);
  drawPathBox(page.canvas, {l + 22, t + 56, chooseLeft - 12, t + 98}, tools.archive, translate("tools.no_archive"));
  page.button({chooseLeft, t + 56, r - 22, t + 98}, "tools.choose", Command::ChooseToolsArchive, ButtonStyle::Secondary,
              true);
  const float y0 = t + 110;
  // buttonFrom returns the right edge it drew to; each next button starts 12 further on. All three
  // need a listed archive.
  float x = page.buttonFrom(l + 22, y0, y0 + 44, 184, "tools.verify", Command::ToolsVerify, ButtonStyle::Primary,
                            tools.listed);
  x = page.buttonFrom(x + 12, y0, y0 + 44, 164, "tools.test", Command::ToolsTestBlocks, ButtonStyle::Secondary,
                      tools.listed);
  x = page.buttonFrom(x + 12, y0, y0 + 44, 198, "tools.browse", Command::BrowseToolsArchive, ButtonStyle::Secondary,
                      tools.listed, Icon::Folder);
  // The status rectangle starts 18 past the last button, is 28 high inside the 44 row, and does
  // not wrap.
  const Rect status{x + 18, y0 + 10, r - 22, y0 + 38};
  // A message outranks the status key; toolsStatusKey returns null whenever a message is set.
  if (!tools.message.empty()) {
    page.text(tools.message, TextStyle::Body, status, palette::brandRed);
  } else if (const char* key = toolsStatusKey(tools)) {
    // A locked archive's status is drawn in the primary colour.
    page.text(translate(key), TextStyle::Body, status, tools.locked ? palette::textPrimary : palette::textSecondary);
  }
  return t + 180;
}

// A fixed 116-high card, which paintToolsPage draws only for a locked, unlisted archive.
float paintToolsPasswordCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  page.card(t, 116, "tools.password_panel");
  drawTextField(page.canvas, page.interaction, page.regions, {l + 22, t + 56, l + 442, t + 98}, page.tools.password,
                Command::ToolsPassword, translate("tools.password_placeholder"));
  // The Enter hint starts 16 past the field's right edge at l + 442.
  page.text(translate("tools.press_enter"), TextStyle::Caption, {l + 458, t + 68, r - 22, t + 90},
            palette::textSecondary);
  return t + 116;
}

// A card that holds only a caption and a note from `noteTop`, `bottomMargin` above its bottom.
float paintNoteCard(const ToolsPainter& page, float t, float height, const char* titleKey, const char* noteKey,
                    float noteTop, float bottomMargin) {
  // The card grows by exactly as much as the note overflows its room.
  const float l = page.left, r = page.right;
  const std::wstring note = translate(noteKey);
  // The width r - l - 44 is the text width between the two 22 insets, and the room is what the
  // note's top and the bottom margin leave. For example, the checks card has 116 - 50 - 14 = 52 of
  // room.
  height += overflow(page, note, TextStyle::Body, r - l - 44, height - noteTop - bottomMargin);
  page.card(t, height, titleKey);
  // The note's rectangle ends bottomMargin above the grown bottom, so it always ends where its
  // measured height needs.
  page.text(note, TextStyle::Body, {l + 22, t + noteTop, r - 22, t + height - bottomMargin}, palette::textSecondary);
  return t + height;
}

// The label fits in one 24-high line up to l + 256, and the value starts at l + 268; neither grows
// the row.
void drawDetailRow(const ToolsPainter& page, const char* labelKey, const std::wstring& value, float y) {
  const float l = page.left, r = page.right;
  page.text(translate(labelKey), TextStyle::Body, {l + 22, y, l + 256, y + 24}, palette::textSecondary);
  page.text(value, TextStyle::BodyStrong, {l + 268, y, r - 22, y + 24}, palette::textPrimary);
}

float paintDetailsCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const ToolsState& tools = page.tools;
  // The facts are valid only while listed; otherwise a 120-high card holds one centred line.
  if (!tools.listed) {
    page.card(t, 120, "tools.details_panel");
    drawCentredText(page.canvas, translate("tools.nothing_read"), TextStyle::Body, {l + 22, t + 56, r - 22, t + 104},
                    palette::textSecondary, TextAlign::Centre);
    return t + 120;
  }
  page.card(t, 300, "tools.details_panel");
  // Files and folders are worded through translatePlural, with counts clamped to INT64_MAX;
  // entries are a grouped figure.
  const std::wstring entries = i18n::translateWithArgs(
      "tools.detail_entries_value",
      {Arg("entries", grouped(tools.entryCount)),
       Arg("files", i18n::translatePlural("count.files", int64_t(std::min<uint64_t>(tools.fileCount, INT64_MAX)))),
       Arg("directories", i18n::translatePlural("tools.count_directories",
                                                int64_t(std::min<uint64_t>(tools.folderCount, INT64_MAX))))});
  // The eight rows are built before drawing, with each label key next to its formatted value.
  const struct {
    const char* label;
    std::wstring value;
  } rows[] = {
      {"tools.detail_version", formatShort("%u.%u", unsigned(tools.formatMajor), unsigned(tools.formatMinor))},
      {"tools.detail_flags", formatShort("0x%08X", unsigned(tools.headerFlags))},
      {"tools.detail_block_size", formatBytes(tools.chunkSize)},
      {"tools.detail_blocks", formatShort("%llu", static_cast<unsigned long long>(tools.chunkCount))},
      {"tools.detail_entries", entries},
      {"tools.detail_archive_size", formatBytes(tools.archiveBytes)},
      {"tools.detail_payload", formatBytes(tools.inputBytes)},
      {"tools.detail_ratio",
       i18n::translateWithArgs("tools.detail_ratio_value",
                               {Arg("ratio", compressionRatioText(tools.archiveBytes, tools.inputBytes))})},
  };
  // A fixed step of 28: eight rows from t + 58 end by t + 282, inside the 300-high card.
  float y = t + 58;
  for (const auto& row : rows) {
    drawDetailRow(page, row.label, row.value, y);
    y += 28;
  }
  return t + 300;
}

// The end of the slider; the parts line starts 18 after it.
float sliderEnd(float l, float r) { return std::min(l + 700, r - 300); }

float paintSplitCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const ToolsState& tools = page.tools;
  Canvas& canvas = page.canvas;
  // The note has 44 of room from t + 50 to t + 94; its overflow becomes `extra`.
  const std::wstring note = translate("tools.split_note");
  const float extra = overflow(page, note, TextStyle::Body, r - l - 44, 44);
  // extra adds to the card's height and moves every control below the note down by the same
  // amount.
  const float height = 262 + extra;
  // The Split and Merge row sits 60 to 18 above this bottom, so it moves with extra too.
  const float b = t + height;
  page.card(t, height, "tools.split_panel");
  page.text(note, TextStyle::Body, {l + 22, t + 50, r - 22, t + 94 + extra}, palette::textSecondary);

  const float u = t + extra;  // the card's top for the rows under the note
  // Four 110-wide presets. A preset is marked only when it equals splitPartMiB exactly, and its
  // index travels with PartSizePreset.
  for (size_t i = 0; i < kPartSizePresetsMiB.size(); ++i) {
    const float x = l + 22 + 110 * float(i);
    drawListRow(canvas, page.interaction, page.regions, {x, u + 100, x + 110, u + 140},
                megabytesText(kPartSizePresetsMiB[i]), Command::PartSizePreset,
                kPartSizePresetsMiB[i] == tools.splitPartMiB, i == 0, i + 1 == kPartSizePresetsMiB.size(), int32_t(i));
  }
  const std::wstring orText = translate("tools.or");
  // "or" sits at a fixed l + 472 and is at least 28 wide; the field follows 8 past it.
  const float orWidth = std::max(textWidth(canvas, orText, TextStyle::Body) + 2, 28.0f);
  const float orLeft = l + 472;
  page.text(orText, TextStyle::Body, {orLeft, u + 108, orLeft + orWidth, u + 132}, palette::textSecondary);
  const float fieldLeft = orLeft + orWidth + 8;
  drawTextField(canvas, page.interaction, page.regions, {fieldLeft, u + 100, fieldLeft + 92, u + 140},
                tools.splitPartText, Command::SplitPartText, translate("tools.part_size_placeholder"));
  const std::wstring unit = translate("tools.megabytes");
  const float unitLeft = fieldLeft + 92 + 8;
  // The unit label is at least 38 wide but stops at r - 22. The max on the next line keeps its
  // rectangle from turning inside out.
  const float unitRight = std::min(unitLeft + std::max(textWidth(canvas, unit, TextStyle::Body) + 2, 38.0f), r - 22);
  page.text(unit, TextStyle::Body, {unitLeft, u + 108, std::max(unitRight, unitLeft), u + 132}, palette::textPrimary);

  // The slider reaches at least l + 260. In a 420-wide column r - 300 is l + 120, so the max
  // applies.
  const float end = sliderEnd(l, r);
  drawSlider(canvas, page.interaction, page.regions, {l + 22, u + 156, std::max(end, l + 260), u + 190},
             splitSliderValue(tools.splitPartMiB), Command::SplitPartSlider, translate("tools.part_size"), true);
  // The parts line starts 18 past the slider's end, and at least at l + 280 when the slider was
  // widened.
  page.text(splitPartsText(tools), TextStyle::BodyStrong, {std::max(end + 18, l + 280), u + 161, r - 22, u + 187},
            tools.listed ? palette::textPrimary : palette::textSecondary);

  // Split needs only a chosen path, listed or not, and Merge is always enabled.
  const float splitRight = page.buttonFrom(l + 22, b - 60, b - 18, 158, "tools.split", Command::Split,
                                           ButtonStyle::Primary, !tools.archive.empty());
  const float mergeRight = page.buttonFrom(splitRight + 12, b - 60, b - 18, 198, "tools.merge", Command::MergeParts,
                                           ButtonStyle::Secondary, true, Icon::Folder);
  // The merge note starts 16 past Merge as one caption line that ends 22 above the bottom.
  page.text(translate("tools.merge_note"), TextStyle::Caption, {mergeRight + 16, b - 48, r - 22, b - 22},
            palette::textSecondary);
  return b;
}

float paintRepairCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const std::wstring note = translate("tools.repair_note");
  // The note has 60 of room: from t + 50 to b - 76 in the 186 base, 186 - 76 - 50 = 60. Its
  // overflow adds to the height.
  const float height = 186 + overflow(page, note, TextStyle::Body, r - l - 44, 60);
  const float b = t + height;
  page.card(t, height, "tools.repair_panel");
  // The note's rectangle ends 16 above the button row at b - 60, whatever the overflow.
  page.text(note, TextStyle::Body, {l + 22, t + 50, r - 22, b - 76}, palette::textSecondary);
  // Both buttons share the flag from repairable: any listed ".zeb".
  const bool enabled = repairable(page.tools);
  const float scanRight =
      page.buttonFrom(l + 22, b - 60, b - 18, 178, "tools.scan", Command::Scan, ButtonStyle::Secondary, enabled);
  const float repairRight = page.buttonFrom(scanRight + 12, b - 60, b - 18, 168, "tools.repair", Command::Repair,
                                            ButtonStyle::Primary, enabled);
  // The hint is one caption line past the Repair button; its key comes from repairHintKey.
  page.text(translate(repairHintKey(page.tools)), TextStyle::Caption, {repairRight + 16, b - 48, r - 22, b - 22},
            palette::textSecondary);
  return b;
}

// Paths fitted as one line; the widget elides in the middle, so both ends of the list stay visible.
std::wstring joinedPaths(const std::vector<std::wstring>& paths) {
  // Paths are joined with a middle dot padded by three spaces on each side; an empty list gives an
  // empty string.
  const std::wstring separator = std::wstring(L"   ") + wchar_t(0x00B7) + L"   ";
  std::wstring joined;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) joined += separator;
    joined += paths[i];
  }
  return joined;
}

float paintDuplicatesCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const ToolsState& tools = page.tools;
  const DuplicateReport& report = tools.duplicates;
  // Until a result is shown, the card is a note card whose note starts at 56 with 16 below it.
  if (!tools.duplicatesShown) {
    const float b = paintNoteCard(page, t, 126, "tools.duplicates_panel", "tools.duplicates_note", 56, 16);
    // The button is drawn after paintNoteCard, so it sits over the card's top-right corner.
    page.buttonTo(r - 22, t + 14, t + 50, 184, "tools.duplicates_find", Command::FindDuplicates, ButtonStyle::Secondary,
                  tools.listed);
    return b;
  }
  const size_t shown = std::min(report.groups.size(), kDuplicateRowsShown);
  // The height is fixed: 160 plus 46 per shown row. For example, 8 rows give 528.
  const float height = 126 + 34 + 46 * float(shown);
  page.card(t, height, "tools.duplicates_panel");
  page.buttonTo(r - 22, t + 14, t + 50, 184, "tools.duplicates_find", Command::FindDuplicates, ButtonStyle::Secondary,
                tools.listed);
  // An empty report shows one line under the button and keeps the card's full height.
  if (report.groups.empty()) {
    page.text(translate("tools.duplicates_none"), TextStyle::Body, {l + 22, t + 56, r - 22, t + 82},
              palette::textPrimary);
    return t + height;
  }
  // The group count is worded with its plural form. The copies are a grouped figure and the
  // reclaimable size is formatted as bytes.
  const std::wstring summary = i18n::translateWithArgs(
      "tools.duplicates_summary",
      {Arg("groups", i18n::translatePlural("count.groups", int64_t(report.groups.size()))),
       Arg("copies", grouped(report.redundantCopies)), Arg("size", formatBytes(report.reclaimableBytes))});
  page.text(summary, TextStyle::BodyStrong, {l + 22, t + 56, r - 22, t + 82}, palette::textPrimary);
  float y = t + 96;
  // A fixed step of 46 per group matches the height's per-row allowance.
  for (size_t i = 0; i < shown; ++i, y += 46) {
    const DuplicateGroup& group = report.groups[i];
    // The size and copy count are in red, clipped to the 160 label column.
    page.text(i18n::translateWithArgs("tools.duplicates_group", {Arg("size", formatBytes(group.size)),
                                                                 Arg("count", grouped(group.paths.size()))}),
              TextStyle::BodyStrong, {l + 22, y, l + 160, y + 22}, palette::brandRed);
    // The joined paths are shortened to one line of the space from l + 170 to r - 22.
    page.text(fitText(page.canvas, joinedPaths(group.paths), TextStyle::Caption, r - 22 - (l + 170)),
              TextStyle::Caption, {l + 170, y, r - 22, y + 40}, palette::textSecondary);
  }
  // The leftover count goes at the y after the last row, inside the 34 that the height reserves
  // past the rows.
  if (report.groups.size() > shown) {
    page.text(i18n::translatePlural("tools.duplicates_more", countOf(report.groups.size() - shown)),
              TextStyle::Caption, {l + 22, y, r - 22, y + 22}, palette::textSecondary);
  }
  return t + height;
}

float paintCompareCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const ToolsState& tools = page.tools;
  const CompareResult& result = tools.comparison;
  // Until a comparison is shown, the card is a note card with the button drawn over it, as for
  // duplicates.
  if (!tools.comparisonShown) {
    const float b = paintNoteCard(page, t, 126, "tools.compare_panel", "tools.compare_note", 56, 16);
    page.buttonTo(r - 22, t + 14, t + 50, 208, "tools.compare_button", Command::CompareWithFolder,
                  ButtonStyle::Secondary, tools.listed, Icon::Folder);
    return b;
  }
  const size_t shown = std::min(result.rows.size(), kCompareRowsShown);
  // 160 plus 26 per shown row; ten rows give 420.
  const float height = 126 + 34 + 26 * float(shown);
  page.card(t, height, "tools.compare_panel");
  page.buttonTo(r - 22, t + 14, t + 50, 208, "tools.compare_button", Command::CompareWithFolder, ButtonStyle::Secondary,
                tools.listed, Icon::Folder);
  const std::wstring summary = i18n::translateWithArgs(
      "tools.compare_summary",
      {Arg("same", grouped(result.identical)), Arg("differing", grouped(result.different)),
       Arg("onlyArchive", grouped(result.onlyInArchive)), Arg("onlyFolder", grouped(result.onlyInFolder))});
  // The summary turns red when any row exists, that is, when anything differs.
  page.text(summary, TextStyle::BodyStrong, {l + 22, t + 56, r - 22, t + 82},
            result.rows.empty() ? palette::textPrimary : palette::brandRed);
  float y = t + 96;
  // A fixed 26 step, each row one 22-high line.
  for (size_t i = 0; i < shown; ++i, y += 26) {
    const CompareRow& row = result.rows[i];
    // The row's kind label comes from differenceKey, and its path is fitted to one line.
    page.text(translate(differenceKey(row.kind)), TextStyle::Caption, {l + 22, y, l + 160, y + 22}, palette::brandRed);
    page.text(fitText(page.canvas, row.path, TextStyle::Caption, r - 22 - (l + 170)), TextStyle::Caption,
              {l + 170, y, r - 22, y + 22}, palette::textSecondary);
  }
  // rows.size() > shown, so the subtraction passed to countOf is positive.
  if (result.rows.size() > shown) {
    page.text(i18n::translatePlural("tools.compare_more", countOf(result.rows.size() - shown)),
              TextStyle::Caption, {l + 22, y, r - 22, y + 22}, palette::textSecondary);
  }
  return t + height;
}

}  // namespace

std::wstring compressionRatioText(uint64_t archiveBytes, uint64_t inputBytes) {
  // With an empty payload the ratio is 0; otherwise a 40 MiB archive of 100 MiB shows "40.0".
  const double percent = inputBytes == 0 ? 0.0 : double(archiveBytes) * 100.0 / double(inputBytes);
  return i18n::translateWithArgs("unit.percent", {Arg("count", i18n::formatDecimal(percent, 1))});
}

std::wstring splitPartsText(const ToolsState& tools) {
  // Nothing is counted until listed, nor for an empty archive.
  if (!tools.listed || tools.archiveBytes == 0) return translate("tools.parts_pick_one");
  // The clamp keeps the divisor nonzero; 4096 MiB is 2^32 bytes, well inside uint64_t.
  const uint64_t partBytes = uint64_t(std::clamp<uint32_t>(tools.splitPartMiB, 1, kLargestPartMiB)) * kMebibyte;
  // This rounds up: 60 MiB in 25 MiB parts is 2 remainder 10, so 3 parts.
  const uint64_t parts = tools.archiveBytes / partBytes + (tools.archiveBytes % partBytes != 0 ? 1 : 0);
  // More than one part shows the count and the part size; a single part shows the archive's size.
  if (parts > 1) {
    return i18n::translateWithArgs(
        "tools.parts_many",
        {Arg("parts", i18n::translatePlural("count.parts", int64_t(parts))), Arg("size", grouped(tools.splitPartMiB))});
  }
  return i18n::translateWithArgs("tools.parts_one", {Arg("size", formatBytes(tools.archiveBytes))});
}

double splitSliderValue(uint32_t partMiB) {
  // 1 MiB maps to 0 and 4096 MiB to 1; 25 MiB gives log2(25) / 12 ≈ 0.387.
  return std::log2(double(std::clamp<uint32_t>(partMiB, 1, kLargestPartMiB))) / 12.0;
}

const char* toolsStatusKey(const ToolsState& tools) {
  // A message or a listing takes the status line.
  if (!tools.message.empty() || tools.listed) return nullptr;
  return tools.locked ? "tools.locked" : "tools.pick_one";
}

const char* repairHintKey(const ToolsState& tools) {
  // Unlisted asks for an archive; a listed ".zeb" gets the repair hint and any other kind the
  // unsupported one.
  if (!tools.listed) return "tools.pick_one";
  return tools.kind == ArchiveKind::zeb ? "tools.repair_hint" : "tools.repair_unsupported";
}

const char* differenceKey(uint8_t kind) {
  // kind is a CompareRow kind; any value not named here falls to the content label.
  switch (kind) {
    case CompareRow::OnlyInArchive:
      return "tools.difference_only_archive";
    case CompareRow::OnlyInFolder:
      return "tools.difference_only_folder";
    case CompareRow::SizeDiffers:
      return "tools.difference_size";
    case CompareRow::TimeDiffers:
      return "tools.difference_time";
    default:
      return "tools.difference_content";
  }
}

float paintToolsPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ToolsState& tools,
                     Rect page, HitRegions& regions) {
  // The column comes from the page rectangle, the scroll offset and the minimum width.
  const PageColumn column = pageColumn(page, window.scrollOffset, kToolsMinimumWidth);
  // One painter for every card: the PagePainter base with the column's edges, then the state.
  const ToolsPainter painter{{canvas, icons, window, regions, window.interaction(), column.left, column.right}, tools};
  const float y0 = paintPageHeading(canvas, column.left, column.right, column.top, "tools.title", "tools.subtitle");

  // Cards start 94 below the heading's y. Each card returns its bottom, and the next starts
  // kCardGap below it.
  float bottom = paintToolsArchiveCard(painter, y0 + 94);
  // The password card appears only while the archive is locked and not yet listed.
  if (tools.locked && !tools.listed) bottom = paintToolsPasswordCard(painter, bottom + kCardGap);
  // The checks note starts at 50 and the command-line note at 44, each with 14 of bottom margin
  // before it grows.
  bottom = paintNoteCard(painter, bottom + kCardGap, 116, "tools.checks_panel", "tools.checks_note", 50, 14);
  bottom = paintDetailsCard(painter, bottom + kCardGap);
  bottom = paintSplitCard(painter, bottom + kCardGap);
  bottom = paintRepairCard(painter, bottom + kCardGap);
  bottom = paintDuplicatesCard(painter, bottom + kCardGap);
  bottom = paintCompareCard(painter, bottom + kCardGap);
  bottom = paintNoteCard(painter, bottom + kCardGap, 96, "tools.cli_panel", "tools.cli_note", 44, 14);
  // The height is bottom - y0 + 48: the cards plus 24 below the last one and 24 more.
  return bottom + 24 - y0 + 24;
}

}  // namespace tolzeb::ui
