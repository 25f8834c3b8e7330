// The extract page: the archive with what its listing found, the folder to extract into, what to
// do with files already there, and the start button.
#include "ui/app/pages/extract/extract_page.h"

#include <algorithm>
#include <array>
#include <string>

#include "ui/app/pages/segment_choices.h"
#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;

// The narrowest column pageColumn is asked to keep for this page.
constexpr float kExtractMinimumWidth = 320;
constexpr float kExtractDestinationHeight = 116;
// The policy card's starting height for fittedCard; the note below the segments may end lower.
constexpr float kPolicyHeight = 156;
constexpr float kPolicySegmentHeight = 40;
// The most the three segments take together. For example, an inner width of 600 gives 420 / 3 =
// 140 per segment, and an inner width of 330 gives 110.
constexpr float kPolicySegmentsWidth = 420;
// The buttons' widths when their labels fit; a longer label widens its button.
constexpr float kExtractChooseWidth = 138;
constexpr float kBrowseWidth = 178;
constexpr float kExtractAllWidth = 188;
constexpr float kExtractStartWidth = 190;

// Each row holds the command, the value kept in ExtractState::overwrite, and the label and note
// keys. overwritePolicyNoteKey searches this table, so only 0, 1 and 2 have a note.
constexpr std::array<SegmentChoice, 3> kPolicies = {{
    {Command::OverwriteStop, 0, "extract.policy_stop", "extract.policy_stop_note"},
    {Command::OverwriteSkip, 1, "extract.policy_skip", "extract.policy_skip_note"},
    {Command::OverwriteReplace, 2, "extract.policy_replace", "extract.policy_replace_note"},
}};

// What every card painter needs: where to draw, the column and the form.
struct ExtractPainter : PagePainter {
  // The form every card reads. paintExtractPage builds a new painter on each paint, so it never
  // outlives that paint.
  const ExtractState& extract;
};

// Why the archive cannot be used, what its listing found, or an invitation to choose one; returns
// the bottom of the line.
float paintStatusLine(const PagePainter& card, const ExtractState& form, float top) {
  // The message wins over the listing summary, which wins over the invitation. A listed archive
  // that also carries a message shows only the message.
  const float L = card.left, R = card.right;
  if (!form.infoMessage.empty()) {
    // The icon sits at a fixed spot, and the paragraph starts at L + 50, so wrapped lines stay
    // clear of it.
    card.canvas.drawIcon(card.icons, Icon::Close, {L + 22, top, L + 44, top + 22}, palette::brandRed, 16);
    return card.paragraph(form.infoMessage, TextStyle::Body, top, L + 50, R - kCardInset, palette::brandRed);
  }
  if (form.listed) {
    // The entry count goes through the plural forms of "count.entries". "onDisk" is the archive's
    // own size and "extracted" is the listing's total.
    const std::wstring summary = i18n::translateWithArgs(
        "extract.summary",
        {Arg("entries", i18n::formatCount(i18n::CountedKey("count.entries"), int64_t(form.entryCount))),
         Arg("onDisk", formatBytes(form.archiveSize)), Arg("extracted", formatBytes(form.totalSize))});
    return card.paragraph(summary, TextStyle::Body, top, L + kCardInset, R - kCardInset, palette::textSecondary);
  }
  return card.paragraph(translate("extract.pick_one"), TextStyle::Body, top, L + kCardInset, R - kCardInset,
                        palette::textSecondary);
}

// A selection made in the viewer is shown with the way back to extracting everything; returns the
// bottom of the row.
float paintSelectionRow(const PagePainter& card, const ExtractState& form, float s) {
  const float L = card.left, R = card.right;
  // The buttons keep their places from the right and grow leftwards; the line gives way to them.
  const float browseLeft = R - kCardInset - card.widthFor("extract.browse", Icon::None, kBrowseWidth);
  // The buttons span s - 6 to s + 30, so the row ends at least at the buttons' bottom.
  float bottom = s + 30;
  if (!form.selection.empty()) {
    // Counted by what is selected: the verb agrees with it.
    const std::wstring line = i18n::formatCount(i18n::CountedKey("extract.partial_selection"), form.selection.size(),
                                                {Arg("total", i18n::formatInteger(int64_t(form.entryCount)))});
    const float allRight = browseLeft - 12;
    const float allLeft = allRight - card.widthFor("extract.extract_all_instead", Icon::None, kExtractAllWidth);
    // A long line wraps inside the space left of the buttons, and a lower paragraph bottom pushes
    // the row's bottom down.
    bottom = std::max(bottom,
                      card.paragraph(line, TextStyle::BodyStrong, s, L + kCardInset, allLeft - 10, palette::brandRed));
    card.button({allLeft, s - 6, allRight, s + 30}, "extract.extract_all_instead", Command::ExtractEverything,
                ButtonStyle::Secondary);
  }
  // Browsing needs the listing, so the button only appears once the archive is listed.
  if (form.listed) {
    card.button({browseLeft, s - 6, R - kCardInset, s + 30}, "extract.browse", Command::BrowseExtractArchive,
                ButtonStyle::Secondary);
  }
  return bottom;
}

// The content lambda reports where its last line ends. fittedCard takes that together with the
// starting height, and the card's bottom is what it returns.
float paintExtractArchiveCard(const ExtractPainter& page, float top) {
  const ExtractState& form = page.extract;
  const auto content = [&](const PagePainter& card) {
    const float L = card.left, R = card.right;
    // The choose button keeps the right edge, and the path box takes what is left, less a 12 gap.
    const float chooseLeft = R - kCardInset - card.widthFor("extract.choose", Icon::None, kExtractChooseWidth);
    drawPathBox(card.canvas, {L + kCardInset, top + 56, chooseLeft - 12, top + 98}, form.archive,
                translate("extract.no_archive"));
    card.button({chooseLeft, top + 56, R - kCardInset, top + 98}, "extract.choose", Command::ChooseExtractArchive,
                ButtonStyle::Secondary);
    // With a one-line status the next row starts at top + 136. A wrapped message pushes it to 6
    // below the message's last line.
    float y = std::max(top + 136, paintStatusLine(card, form, top + 110) + 6);
    if (form.locked) {
      // The field starts 26 below the label's top, or 2 below a label that wrapped lower.
      const float fieldTop = std::max(y + 26, card.paragraph(translate("extract.password_label"), TextStyle::Caption,
                                                             y + 4, L + kCardInset, L + 420, palette::textSecondary) +
                                                  2);
      drawTextField(card.canvas, card.interaction, card.regions, {L + kCardInset, fieldTop, L + 422, fieldTop + 42},
                    form.password, Command::ExtractPassword, translate("extract.password_placeholder"));
      y = fieldTop + 50;
    }
    // Traced for a one-line status: unlocked gives y = top + 136 and a row at top + 144. Locked
    // gives fieldTop = top + 162, y = top + 212 and a row at top + 220.
    return paintSelectionRow(card, form, y + 8);
  };
  // 282 leaves room for the password label and field, and 206 is the card without them.
  return page.fittedCard(top, form.locked ? 282 : 206, "extract.archive_panel", content).bottom;
}

// A fixed-height card: one path box and one button, neither of which wraps.
float paintExtractDestinationCard(const ExtractPainter& page, float top) {
  const float L = page.left, R = page.right;
  drawCard(page.canvas, {L, top, R, top + kExtractDestinationHeight}, translate("extract.destination_panel"));
  const float chooseLeft = R - 22 - page.widthFor("extract.choose", Icon::None, kExtractChooseWidth);
  drawPathBox(page.canvas, {L + 22, top + 56, chooseLeft - 12, top + 98}, page.extract.destination,
              translate("extract.no_folder"));
  page.button({chooseLeft, top + 56, R - 22, top + 98}, "extract.choose", Command::ChooseExtractDestination,
              ButtonStyle::Secondary);
  return top + kExtractDestinationHeight;
}

float paintPolicyCard(const ExtractPainter& page, float top) {
  const uint8_t selected = page.extract.overwrite;
  const auto content = [&](const PagePainter& card) {
    const float L = card.left + kCardInset, R = card.right - kCardInset;
    const float segmentWidth = std::min(R - L, kPolicySegmentsWidth) / 3;
    drawSegmentChoices(card.canvas, card.interaction, card.regions, kPolicies, L, top + 54, segmentWidth,
                       kPolicySegmentHeight, selected);
    // A value outside kPolicies has no note, so the content ends at top + 94, just below the
    // segments.
    const char* note = overwritePolicyNoteKey(selected);
    return note ? card.paragraph(translate(note), TextStyle::Caption, top + 104, L, R, palette::textSecondary)
                : top + 94;
  };
  return page.fittedCard(top, kPolicyHeight, "extract.policy_panel", content).bottom;
}

float paintExtractStartRow(const ExtractPainter& page, float top) {
  // The same rule the starter checks, so the button is enabled exactly when start would act.
  const bool ready = extractFormReady(page.extract);
  const float right = page.left + page.widthFor("extract.start", Icon::Extract, kExtractStartWidth);
  page.button({page.left, top, right, top + 48}, "extract.start", Command::StartExtract, ButtonStyle::Primary, ready,
              Icon::Extract);
  // A ready form shows no hint, and the row is just the 48-high button.
  if (ready) return top + 48;
  // The hint goes beside the button and may wrap; afterButtons returns the lower of the two
  // bottoms.
  return page.afterButtons(translate(extractStartHintKey(page.extract)), TextStyle::Body, right, top, top + 48,
                           palette::textSecondary, 0);
}

}  // namespace

// Checks in order: archive, destination, then password or listing. With neither an archive nor a
// destination it names the archive. A locked archive always yields the password key, even with
// text typed.
const char* extractStartHintKey(const ExtractState& extract) {
  if (extract.archive.empty()) return "extract.need_archive";
  if (extract.destination.empty()) return "extract.need_destination";
  return extract.locked ? "extract.need_password" : "extract.unreadable";
}

const char* overwritePolicyNoteKey(uint8_t policy) {
  // A linear search of the three rows by stored value.
  for (const SegmentChoice& row : kPolicies) {
    if (row.value == policy) return row.noteKey;
  }
  return nullptr;
}

float paintExtractPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ExtractState& extract,
                       Rect page, HitRegions& regions) {
  const PageColumn column = pageColumn(page, window.scrollOffset, kExtractMinimumWidth);
  // The base PagePainter fields come first, then the form.
  const ExtractPainter painter{{canvas, icons, window, regions, window.interaction(), column.left, column.right},
                               extract};
  // The first card starts 94 below the heading's returned position.
  const float y0 = paintPageHeading(canvas, column.left, column.right, column.top, "extract.title", "extract.subtitle");

  float bottom = paintExtractArchiveCard(painter, y0 + 94);
  bottom = paintExtractDestinationCard(painter, bottom + kCardGap);
  bottom = paintPolicyCard(painter, bottom + kCardGap);
  bottom = paintExtractStartRow(painter, bottom + 20);
  // Turns the last bottom into a content height. With page.top 80, scroll 200 and bottom 900, the
  // height is 900 + 24 + 120 = 1044.
  return bottom + 24 - (page.top - window.scrollOffset);
}

}  // namespace tolzeb::ui
