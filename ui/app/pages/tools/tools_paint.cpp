// The tools page: one chosen archive and the operations that are neither compressing nor
// extracting, each in its own card, with the results of the last duplicate search and comparison.
// Notes that wrap to more lines than their card allows make the card taller rather than running
// into the controls below them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/tools/tools_page.h"
#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/tasks/protect_command.h"
#include "ui/app/tasks/task_summaries.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;

// Passed to pageColumn with the page rectangle and scroll offset; it is the narrowest column width
// the cards are laid out for.
constexpr float kToolsMinimumWidth = 420;
// 2^20 bytes. splitPartsText multiplies a part size in MiB by it, so the default 25 MiB part is
// 26,214,400 bytes.
constexpr uint64_t kMebibyte = 1048576;
// At most this many duplicate groups get a row; one caption under the list counts the rest.
// paintDuplicatesCard also uses it to size the card, at 46 per row shown.
constexpr size_t kDuplicateRowsShown = 8;
// At most this many compare rows are listed, the rest counted under them; each shown row adds 26
// to the card's base height.
constexpr size_t kCompareRowsShown = 10;

// A printf format of plain ASCII figures; the wide text is widened unit by unit, so no wide C
// function is needed.
template <typename... Values>
std::wstring formatShort(const char* format, Values... values) {
  // 160 bytes holds every format used on this page: a version pair, an eight-digit hex value or
  // one 64-bit count.
  char buffer[160];
  // snprintf returns the length the full text would have had, which may exceed the buffer; it
  // truncates and still terminates.
  const int written = std::snprintf(buffer, sizeof buffer, format, values...);
  // A negative result is an encoding error; the row then shows an empty value.
  if (written < 0) return {};
  // The copy is capped at 159 characters so a truncated result takes only what was written and
  // never the terminator. Each char becomes one wchar_t unchanged, which keeps ASCII intact.
  return std::wstring(buffer, buffer + std::min<size_t>(size_t(written), sizeof buffer - 1));
}

// What every card painter needs: where to draw, the column and the page's state.
struct ToolsPainter : PagePainter {
  // A reference, so a ToolsPainter is valid only during the paint that builds it; paintToolsPage
  // creates one per paint from a PagePainter and the state.
  const ToolsState& tools;
};

// A number shown as it is, with digit grouping: a measure, a multiplier or a total beside the
// words that count it, never a count of things on its own (formatCount words those).
std::wstring figure(uint64_t value) { return i18n::formatInteger(int64_t(std::min<uint64_t>(value, INT64_MAX))); }

// Returns the card's bottom. fittedCard is given 180 as the card's base height and the lambda's
// returned bottom, so a status or message that wraps makes the card taller.
float paintToolsArchiveCard(const ToolsPainter& page, float t) {
  const ToolsState& tools = page.tools;
  // Draws with the card painter that fittedCard passes in and returns the lowest y drawn, which
  // fittedCard fits the card to.
  const auto content = [&](const PagePainter& card) {
    const float l = card.left, r = card.right;
    // The choose button is right-aligned and its width comes from widthFor on its label with 138
    // given; the path box fills the space to its left with a 12 gap.
    const float chooseLeft = r - kCardInset - card.widthFor("tools.choose", Icon::None, 138);
    drawPathBox(card.canvas, {l + kCardInset, t + 56, chooseLeft - 12, t + 98}, tools.archive,
                translate("tools.no_archive"));
    card.button({chooseLeft, t + 56, r - kCardInset, t + 98}, "tools.choose", Command::ChooseToolsArchive,
                ButtonStyle::Secondary, true);
    // One 44-high row holds the three check buttons and whatever follows them.
    const float y0 = t + 110, y1 = y0 + 44;
    // buttonFrom returns the right edge of the button it drew, so each next button starts 12 to
    // the right of the previous one. All three need a listed archive.
    float x = card.buttonFrom(l + kCardInset, y0, y1, 184, "tools.verify", Command::ToolsVerify, ButtonStyle::Primary,
                              tools.listed);
    x = card.buttonFrom(x + 12, y0, y1, 164, "tools.test", Command::ToolsTestBlocks, ButtonStyle::Secondary,
                        tools.listed);
    x = card.buttonFrom(x + 12, y0, y1, 198, "tools.browse", Command::BrowseToolsArchive, ButtonStyle::Secondary,
                        tools.listed, Icon::Folder);
    // A message outranks the status key. toolsStatusKey returns null whenever a message is set, so
    // the two never show together.
    if (!tools.message.empty()) {
      return card.afterButtons(tools.message, TextStyle::Body, x, y0, y1, palette::brandRed);
    }
    // Null while the archive is listed, so a listed archive shows nothing after the buttons.
    if (const char* key = toolsStatusKey(tools)) {
      return card.afterButtons(translate(key), TextStyle::Body, x, y0, y1,
                               tools.locked ? palette::textPrimary : palette::textSecondary);
    }
    // With nothing beside the buttons, the content ends at the row's bottom.
    return y1;
  };
  return page.fittedCard(t, 180, "tools.archive_panel", content).bottom;
}

// paintToolsPage draws this card only for a locked archive that is not yet listed. The field runs
// to l + 442 and the Enter hint starts right after it.
float paintToolsPasswordCard(const ToolsPainter& page, float t) {
  const auto content = [&](const PagePainter& card) {
    const float l = card.left;
    drawTextField(card.canvas, card.interaction, card.regions, {l + kCardInset, t + 56, l + 442, t + 98},
                  page.tools.password, Command::ToolsPassword, translate("tools.password_placeholder"));
    return card.afterButtons(translate("tools.press_enter"), TextStyle::Caption, l + 442, t + 56, t + 98,
                             palette::textSecondary);
  };
  // The base height is 116; the hint may wrap and grow the card.
  return page.fittedCard(t, 116, "tools.password_panel", content).bottom;
}

// A card that holds only a caption and a note from `noteTop`.
float paintNoteCard(const ToolsPainter& page, float t, float height, const char* titleKey, const char* noteKey,
                    float noteTop) {
  // paragraph returns the bottom of the wrapped note. fittedCard fits the card to that bottom, so
  // a note longer than `height` allows makes the card taller.
  const auto content = [&](const PagePainter& card) {
    return card.paragraph(translate(noteKey), TextStyle::Body, t + noteTop, card.left + kCardInset,
                          card.right - kCardInset, palette::textSecondary);
  };
  return page.fittedCard(t, height, titleKey, content).bottom;
}

// A label and its value side by side; returns the bottom of the taller one.
float drawDetailRow(const PagePainter& page, const char* labelKey, const std::wstring& value, float y) {
  // The label wraps in a column that ends at l + 256, and the value wraps from l + 268 to the
  // inset right edge, so long values never cover the labels.
  const float l = page.left, r = page.right;
  const float label =
      page.paragraph(translate(labelKey), TextStyle::Body, y, l + kCardInset, l + 256, palette::textSecondary);
  return std::max(label,
                  page.paragraph(value, TextStyle::BodyStrong, y, l + 268, r - kCardInset, palette::textPrimary));
}

float paintDetailsCard(const ToolsPainter& page, float t) {
  const float l = page.left, r = page.right;
  const ToolsState& tools = page.tools;
  // The listing's facts are valid only while listed, so an unlisted archive gets a fixed 120-high
  // card with a single centred line.
  if (!tools.listed) {
    page.card(t, 120, "tools.details_panel");
    drawCentredText(page.canvas, translate("tools.nothing_read"), TextStyle::Body, {l + 22, t + 56, r - 22, t + 104},
                    palette::textSecondary, TextAlign::Centre);
    return t + 120;
  }
  // The entry total is a grouped figure, and the file and folder counts are worded with their
  // plural forms through formatCount.
  const std::wstring entries = i18n::translateWithArgs(
      "tools.detail_entries_value",
      {Arg("entries", figure(tools.entryCount)),
       Arg("files", i18n::formatCount(i18n::CountedKey("count.files"), tools.fileCount)),
       Arg("directories", i18n::formatCount(i18n::CountedKey("tools.count_directories"), tools.folderCount))});
  // The labels and values are built once into an array before the lambda, which captures them by
  // reference.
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
  const auto content = [&](const PagePainter& card) {
    // The first row starts 58 below the card's top, under the caption.
    float y = t + 58;
    // Each row moves down at least 28, or to 8 below its taller wrapped column. For example, a
    // value that wraps to y + 46 moves y to y + 54 instead of y + 28.
    for (const auto& row : rows) y = std::max(y + 28, drawDetailRow(card, row.label, row.value, y) + 8);
    // Removes the 8 gap after the last row, so the card's bottom margin is not added twice.
    return y - 8;
  };
  // The base height of 300 holds eight one-line rows; wrapped rows make the card taller.
  return page.fittedCard(t, 300, "tools.details_panel", content).bottom;
}

// The end of the slider; the parts line starts 18 after it.
float sliderEnd(float l, float r) { return std::min(l + 700, r - 300); }

// The split form: presets, typed field and slider all show and set splitPartMiB. The Split and
// Merge buttons go at least 12 below the parts line, which may wrap.
float paintSplitCard(const ToolsPainter& page, float t) {
  const ToolsState& tools = page.tools;
  const auto content = [&](const PagePainter& card) {
    Canvas& canvas = card.canvas;
    const float l = card.left, r = card.right;
    // The note starts at t + 50. Its bottom feeds u, which shifts the rows below once it needs
    // more than two lines.
    const float noteBottom = card.paragraph(translate("tools.split_note"), TextStyle::Body, t + 50, l + kCardInset,
                                            r - kCardInset, palette::textSecondary);
    // The rows under the note keep their places while it takes up to two lines.
    const float u = std::max(t, noteBottom - 90);
    // Four presets, each 110 wide, sit side by side. A preset is marked only when it equals
    // splitPartMiB exactly, so a typed 26 marks none. The two bools flag the first and last of the
    // group, and i travels with PartSizePreset as the preset's index.
    for (size_t i = 0; i < kPartSizePresetsMiB.size(); ++i) {
      const float x = l + kCardInset + 110 * float(i);
      drawListRow(canvas, card.interaction, card.regions, {x, u + 100, x + 110, u + 140},
                  megabytesText(kPartSizePresetsMiB[i]), Command::PartSizePreset,
                  kPartSizePresetsMiB[i] == tools.splitPartMiB, i == 0, i + 1 == kPartSizePresetsMiB.size(),
                  int32_t(i));
    }
    // The "or" label has a fixed left edge at l + 472 and is at least 28 wide, so a short
    // translation leaves the field where it was.
    const std::wstring orText = translate("tools.or");
    const float orWidth = std::max(textWidth(canvas, orText, TextStyle::Body) + 2, 28.0f);
    const float orLeft = l + 472;
    card.text(orText, TextStyle::Body, {orLeft, u + 108, orLeft + orWidth, u + 132}, palette::textSecondary);
    // The 92-wide part-size field starts 8 past "or"; its text is kept in tools.splitPartText.
    const float fieldLeft = orLeft + orWidth + 8;
    drawTextField(canvas, card.interaction, card.regions, {fieldLeft, u + 100, fieldLeft + 92, u + 140},
                  tools.splitPartText, Command::SplitPartText, translate("tools.part_size_placeholder"));
    const std::wstring unit = translate("tools.megabytes");
    const float unitLeft = fieldLeft + 92 + 8;
    // The unit label is at least 38 wide but never passes r - 22. The max on the next line keeps
    // its rectangle from turning inside out in a narrow column.
    const float unitRight = std::min(unitLeft + std::max(textWidth(canvas, unit, TextStyle::Body) + 2, 38.0f), r - 22);
    card.text(unit, TextStyle::Body, {unitLeft, u + 108, std::max(unitRight, unitLeft), u + 132}, palette::textPrimary);

    // In a narrow column r - 300 can fall left of l + 260; the slider still reaches l + 260. For
    // example, a 420-wide column gives r - 300 = l + 120, so end = l + 260.
    const float end = std::max(sliderEnd(l, r), l + 260);
    // The slider is logarithmic: 25 MiB sits at log2(25) / 12 ≈ 0.387 of its length.
    drawSlider(canvas, card.interaction, card.regions, {l + kCardInset, u + 156, end, u + 190},
               splitSliderValue(tools.splitPartMiB), Command::SplitPartSlider, translate("tools.part_size"), true);
    // The parts line starts just past the slider and is placed by afterButtons in the slider's
    // row. It may wrap, and its returned bottom pushes the buttons down.
    const float partsBottom = card.afterButtons(splitPartsText(tools), TextStyle::BodyStrong, end + 2, u + 156, u + 190,
                                                tools.listed ? palette::textPrimary : palette::textSecondary);

    // The buttons sit at u + 202, or 12 below a parts line that wrapped lower.
    const float b = std::max(u + 202, partsBottom + 12);
    // Split needs only a chosen path, listed or not. Merge is always enabled because it does not
    // use the page's archive.
    const float splitRight = card.buttonFrom(l + kCardInset, b, b + 42, 158, "tools.split", Command::Split,
                                             ButtonStyle::Primary, !tools.archive.empty());
    const float mergeRight = card.buttonFrom(splitRight + 12, b, b + 42, 198, "tools.merge", Command::MergeParts,
                                             ButtonStyle::Secondary, true, Icon::Folder);
    return card.afterButtons(translate("tools.merge_note"), TextStyle::Caption, mergeRight, b, b + 42,
                             palette::textSecondary);
  };
  // The base height of 262 fits a two-line note and the rows under it.
  return page.fittedCard(t, 262, "tools.split_panel", content).bottom;
}

// Scanning is the first step: it writes nothing and tells whether there is anything to repair.
float paintRepairCard(const ToolsPainter& page, float t) {
  // Scan and repair share one flag. offersRecoveryTools requires a listed ".zeb" with a recovery
  // record.
  const bool enabled = offersRecoveryTools(page.tools);
  const auto content = [&](const PagePainter& card) {
    const float l = card.left;
    const float noteBottom = card.paragraph(translate("tools.repair_note"), TextStyle::Body, t + 50, l + kCardInset,
                                            card.right - kCardInset, palette::textSecondary);
    // The buttons sit at t + 126 at least, or 16 under a longer note.
    const float b = std::max(t + 126, noteBottom + 16);
    const float scanRight =
        card.buttonFrom(l + kCardInset, b, b + 42, 178, "tools.scan", Command::Scan, ButtonStyle::Primary, enabled);
    const float repairRight = card.buttonFrom(scanRight + 12, b, b + 42, 168, "tools.repair", Command::Repair,
                                              ButtonStyle::Secondary, enabled);
    // The hint of an archive without a record gives the command that adds one, and names the check
    // that still finds damage by its label.
    const std::wstring hint = i18n::translateWithArgs(
        repairHintKey(page.tools),
        {Arg("command", protectCommand(page.tools.archive)), Arg("check", translate("tools.verify"))});
    // afterButtons places the hint in the button row after Repair; it may wrap and grow the card.
    return card.afterButtons(hint, TextStyle::Caption, repairRight, b, b + 42, palette::textSecondary);
  };
  // The base height is 186.
  return page.fittedCard(t, 186, "tools.repair_panel", content).bottom;
}

// Paths fitted as one line; the widget elides in the middle, so both ends of the list stay visible.
std::wstring joinedPaths(const std::vector<std::wstring>& paths) {
  // Paths are joined with a middle dot padded by three spaces on each side.
  const std::wstring separator = std::wstring(L"   ") + wchar_t(0x00B7) + L"   ";
  std::wstring joined;
  // An empty list gives an empty string, and a single path gets no separator.
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) joined += separator;
    joined += paths[i];
  }
  return joined;
}

// The label column of a list of results: its labels wrap inside it, and a row is as tall as the
// taller of its label and the line beside it.
constexpr float kResultLabelRight = 160;
// The result line starts 10 right of the label column's end.
constexpr float kResultLineLeft = 170;

// The line beside a result's label, shortened with "…" to the card's width; returns its bottom.
float resultLine(const PagePainter& card, const std::wstring& text, float y) {
  // The line spans from kResultLineLeft to the card's inset right edge.
  const float left = card.left + kResultLineLeft, right = card.right - kCardInset;
  // fitText first shortens the text to one line of that width, so the paragraph stays on one line
  // and only the label can make a row taller.
  return card.paragraph(fitText(card.canvas, text, TextStyle::Caption, right - left), TextStyle::Caption, y, left,
                        right, palette::textSecondary);
}

// Under a list cut short, how many results it leaves out (nothing when it leaves none out).
float moreLine(const PagePainter& card, const char* countedKey, size_t leftOut, float y) {
  // Returns y unchanged, so a complete list ends the content at its last row.
  if (leftOut == 0) return y;
  // formatCount words the number with its plural form, for example the three groups left out of
  // 11.
  return card.paragraph(i18n::formatCount(i18n::CountedKey(countedKey), leftOut), TextStyle::Caption, y,
                        card.left + kCardInset, card.right - kCardInset, palette::textSecondary);
}

// A tool's card before it has run: its button, and the note on what it does.
template <class Button>
float paintUnrunCard(const ToolsPainter& page, float t, const char* titleKey, const char* noteKey,
                     const Button& button) {
  // The button is drawn first. The note starts at t + 56 and its bottom decides the card's height.
  const auto content = [&](const PagePainter& card) {
    button(card);
    return card.paragraph(translate(noteKey), TextStyle::Body, t + 56, card.left + kCardInset, card.right - kCardInset,
                          palette::textSecondary);
  };
  // The base height of 126 holds the button and a short note; a longer note makes the card taller.
  return page.fittedCard(t, 126, titleKey, content).bottom;
}

float paintDuplicatesCard(const ToolsPainter& page, float t) {
  const ToolsState& tools = page.tools;
  const DuplicateReport& report = tools.duplicates;
  // Defined once so the unrun card and the results card put the same button top-right. It needs a
  // listed archive.
  const auto findButton = [&](const PagePainter& card) {
    card.buttonTo(card.right - kCardInset, t + 14, t + 50, 184, "tools.duplicates_find", Command::FindDuplicates,
                  ButtonStyle::Secondary, tools.listed);
  };
  // duplicatesShown becomes true only after a search result arrives; until then the card shows the
  // note.
  if (!tools.duplicatesShown)
    return paintUnrunCard(page, t, "tools.duplicates_panel", "tools.duplicates_note", findButton);
  // Rows keep their places under a summary of one line; the card holds at least what it lists.
  const size_t shown = std::min(report.groups.size(), kDuplicateRowsShown);
  // The card lists at most kDuplicateRowsShown groups and counts any others on one closing line.
  const auto content = [&](const PagePainter& card) {
    const float l = card.left, r = card.right;
    findButton(card);
    // A search that found no groups shows one line in place of the summary and rows.
    if (report.groups.empty()) {
      return card.paragraph(translate("tools.duplicates_none"), TextStyle::Body, t + 56, l + kCardInset, r - kCardInset,
                            palette::textPrimary);
    }
    const std::wstring summary =
        duplicateFindingsText(report.groups.size(), report.redundantCopies, report.reclaimableBytes);
    // The rows start at t + 96, or 14 below a summary that wrapped.
    float y = std::max(t + 96, card.paragraph(summary, TextStyle::BodyStrong, t + 56, l + kCardInset, r - kCardInset,
                                              palette::textPrimary) +
                                   14);
    for (size_t i = 0; i < shown; ++i) {
      const DuplicateGroup& group = report.groups[i];
      // The label column gives each group's size and copy count in red, and it may wrap within its
      // 160 edge.
      const float label = card.paragraph(
          i18n::translateWithArgs("tools.duplicates_group",
                                  {Arg("size", formatBytes(group.size)), Arg("count", figure(group.paths.size()))}),
          TextStyle::BodyStrong, y, l + kCardInset, l + kResultLabelRight, palette::brandRed);
      const float paths = resultLine(card, joinedPaths(group.paths), y);
      // A row is at least 40 tall plus a 6 gap, 46 in all. This matches the 46 per row in the
      // card's base height.
      y = std::max({label, paths, y + 40}) + 6;
    }
    // shown is never above groups.size(), so the difference cannot wrap around.
    return moreLine(card, "tools.duplicates_more", report.groups.size() - shown, y);
  };
  // For example, a full list of 8 groups starts at 126 + 34 + 368 = 528; wrapped lines can grow
  // it.
  return page.fittedCard(t, 126 + 34 + 46 * float(shown), "tools.duplicates_panel", content).bottom;
}

// Like the duplicates card: a note before the first comparison, then a summary, up to
// kCompareRowsShown rows and a count of the rest.
float paintCompareCard(const ToolsPainter& page, float t) {
  const ToolsState& tools = page.tools;
  const CompareResult& result = tools.comparison;
  const auto compareButton = [&](const PagePainter& card) {
    card.buttonTo(card.right - kCardInset, t + 14, t + 50, 208, "tools.compare_button", Command::CompareWithFolder,
                  ButtonStyle::Secondary, tools.listed, Icon::Folder);
  };
  if (!tools.comparisonShown)
    return paintUnrunCard(page, t, "tools.compare_panel", "tools.compare_note", compareButton);
  const size_t shown = std::min(result.rows.size(), kCompareRowsShown);
  const auto content = [&](const PagePainter& card) {
    const float l = card.left, r = card.right;
    compareButton(card);
    // The summary turns red whenever the comparison has any rows, that is, whenever something
    // differs.
    const std::wstring summary =
        compareSummaryText(result.identical, result.different, result.onlyInArchive, result.onlyInFolder);
    float y = std::max(t + 96, card.paragraph(summary, TextStyle::BodyStrong, t + 56, l + kCardInset, r - kCardInset,
                                              result.rows.empty() ? palette::textPrimary : palette::brandRed) +
                                   14);
    for (size_t i = 0; i < shown; ++i) {
      const CompareRow& row = result.rows[i];
      // Each row's label names its kind through differenceKey.
      const float label = card.paragraph(translate(differenceKey(row.kind)), TextStyle::Caption, y, l + kCardInset,
                                         l + kResultLabelRight, palette::brandRed);
      const float path = resultLine(card, row.path, y);
      // Rows are at least 20 plus a 6 gap, 26 in all, matching the base height's 26 per row.
      y = std::max({label, path, y + 20}) + 6;
    }
    return moreLine(card, "tools.compare_more", result.rows.size() - shown, y);
  };
  // For example, ten rows start the card at 160 + 260 = 420.
  return page.fittedCard(t, 126 + 34 + 26 * float(shown), "tools.compare_panel", content).bottom;
}

}  // namespace

// The archive as a percent of its payload: a 40 MiB archive of 100 MiB gives "40.0", and an
// archive larger than its payload gives more than 100.
std::wstring compressionRatioText(uint64_t archiveBytes, uint64_t inputBytes) {
  // An empty payload shows 0 rather than dividing by zero.
  const double percent = inputBytes == 0 ? 0.0 : double(archiveBytes) * 100.0 / double(inputBytes);
  return i18n::translateWithArgs("unit.percent", {Arg("count", i18n::formatDecimal(percent, 1))});
}

std::wstring splitPartsText(const ToolsState& tools) {
  // Nothing is counted until a listing exists, and an empty archive would make no parts.
  if (!tools.listed || tools.archiveBytes == 0) return translate("tools.parts_pick_one");
  // The clamp keeps the divisor from being zero. 4096 MiB is 2^32 bytes, which fits uint64_t.
  const uint64_t partBytes = uint64_t(std::clamp<uint32_t>(tools.splitPartMiB, 1, kLargestPartMiB)) * kMebibyte;
  // This rounds up: 60 MiB in 25 MiB parts is 2 whole parts plus 10 MiB left over, so 3 parts.
  const uint64_t parts = tools.archiveBytes / partBytes + (tools.archiveBytes % partBytes != 0 ? 1 : 0);
  // More than one part shows the count and the part size. One part, when the archive fits, shows
  // the archive's own size.
  if (parts > 1) {
    return i18n::translateWithArgs("tools.parts_many",
                                   {Arg("parts", i18n::formatCount(i18n::CountedKey("count.parts"), parts)),
                                    Arg("size", figure(tools.splitPartMiB))});
  }
  return i18n::translateWithArgs("tools.parts_one", {Arg("size", formatBytes(tools.archiveBytes))});
}

double splitSliderValue(uint32_t partMiB) {
  // 1 MiB maps to 0 and 4096 MiB to 12 / 12 = 1; the clamp keeps out-of-range sizes at the ends.
  return std::log2(double(std::clamp<uint32_t>(partMiB, 1, kLargestPartMiB))) / 12.0;
}

const char* toolsStatusKey(const ToolsState& tools) {
  // A message or a listing takes over the line, so no key applies.
  if (!tools.message.empty() || tools.listed) return nullptr;
  // An unlisted encrypted archive asks for its password; anything else unlisted asks for an
  // archive.
  return tools.locked ? "tools.locked" : "tools.pick_one";
}

const char* repairHintKey(const ToolsState& tools) {
  // The hint walks from the least to the most ready archive: nothing listed, not a ".zeb", a
  // ".zeb" without a record, and one that offers the tools.
  if (!tools.listed) return "tools.pick_one";
  if (tools.kind != ArchiveKind::zeb) return "tools.repair_unsupported";
  return offersRecoveryTools(tools) ? "tools.repair_hint" : "tools.no_recovery_record";
}

// kind holds a CompareRow kind value.
const char* differenceKey(uint8_t kind) {
  switch (kind) {
    case CompareRow::OnlyInArchive:
      return "tools.difference_only_archive";
    case CompareRow::OnlyInFolder:
      return "tools.difference_only_folder";
    case CompareRow::SizeDiffers:
      return "tools.difference_size";
    case CompareRow::TimeDiffers:
      return "tools.difference_time";
    // Any kind not named above, content differences included, gets the content label.
    default:
      return "tools.difference_content";
  }
}

float paintToolsPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ToolsState& tools,
                     Rect page, HitRegions& regions) {
  // The column's edges and top come from the page rectangle, the scroll offset and the minimum
  // width.
  const PageColumn column = pageColumn(page, window.scrollOffset, kToolsMinimumWidth);
  // The painter is built once here, from the PagePainter base with the column edges and then the
  // page state, and every card gets it.
  const ToolsPainter painter{{canvas, icons, window, regions, window.interaction(), column.left, column.right}, tools};
  // The first card starts 94 below the y the heading returns.
  const float y0 = paintPageHeading(canvas, column.left, column.right, column.top, "tools.title", "tools.subtitle");

  float bottom = paintToolsArchiveCard(painter, y0 + 94);
  // The password card shows only while the archive is locked and unlisted, so once it is listed
  // the cards below move up.
  if (tools.locked && !tools.listed) bottom = paintToolsPasswordCard(painter, bottom + kCardGap);
  // Each card starts kCardGap below the previous card's returned bottom, so a card that grows
  // pushes all later cards down.
  bottom = paintNoteCard(painter, bottom + kCardGap, 116, "tools.checks_panel", "tools.checks_note", 50);
  bottom = paintDetailsCard(painter, bottom + kCardGap);
  bottom = paintSplitCard(painter, bottom + kCardGap);
  bottom = paintRepairCard(painter, bottom + kCardGap);
  bottom = paintDuplicatesCard(painter, bottom + kCardGap);
  bottom = paintCompareCard(painter, bottom + kCardGap);
  bottom = paintNoteCard(painter, bottom + kCardGap, 96, "tools.cli_panel", "tools.cli_note", 50);
  // The height is bottom - y0 + 48, leaving 24 below the last card and 24 more.
  return bottom + 24 - y0 + 24;
}

}  // namespace tolzeb::ui
