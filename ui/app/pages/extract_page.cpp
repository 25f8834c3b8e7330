// The extract page: the archive with what its listing found, the folder to extract into, what to
// do with files already there, and the start button.
#include "ui/app/pages/extract_page.h"

#include <algorithm>
#include <array>
#include <string>

#include "ui/app/window/command_ids.h"
#include "ui/app/pages/form_rules.h"
#include "ui/app/window/page_painters.h"
#include "ui/app/pages/segment_choices.h"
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
// The policy card is always this tall, whether or not a note is drawn.
constexpr float kPolicyHeight = 156;
constexpr float kPolicySegmentHeight = 40;
// The three segments together never exceed this width; the width is split evenly in three.
constexpr float kPolicySegmentsWidth = 420;
// The buttons' widths when their labels fit; a longer label widens its button.
constexpr float kExtractChooseWidth = 138;
constexpr float kBrowseWidth = 178;
constexpr float kExtractAllWidth = 188;
constexpr float kExtractStartWidth = 190;

// Each row holds the command, the stored overwrite value, and the label and note keys; any value
// outside 0 to 2 has no note.
constexpr std::array<SegmentChoice, 3> kPolicies = {{
    {Command::OverwriteStop, 0, "extract.policy_stop", "extract.policy_stop_note"},
    {Command::OverwriteSkip, 1, "extract.policy_skip", "extract.policy_skip_note"},
    {Command::OverwriteReplace, 2, "extract.policy_replace", "extract.policy_replace_note"},
}};

// Why the archive cannot be used, what its listing found, or an invitation to choose one.
void paintStatusLine(const PagePainter& page, float top) {
  const float L = page.left, R = page.right;
  const PageState& state = page.state;
  // The message takes precedence over the summary, and the summary over the invitation. Each is
  // drawn into a fixed box.
  if (!state.extract.infoMessage.empty()) {
    page.canvas.drawIcon(page.icons, Icon::Close, {L + 22, top, L + 44, top + 22}, palette::brandRed, 16);
    page.text(state.extract.infoMessage, TextStyle::Body, {L + 50, top, R - 22, top + 44}, palette::brandRed);
  } else if (state.extract.listed) {
    // The summary fills in the entry count (plural-aware), the archive's size and the listing's
    // total size.
    const std::wstring summary = i18n::translateWithArgs(
        "extract.summary",
        {Arg("entries", i18n::translatePlural("count.entries", int64_t(state.extract.entryCount))),
         Arg("onDisk", formatBytes(state.extract.archiveSize)), Arg("extracted", formatBytes(state.extract.totalSize))});
    page.text(summary, TextStyle::Body, {L + 22, top, R - 22, top + 26}, palette::textSecondary);
  } else {
    page.text(translate("extract.pick_one"), TextStyle::Body, {L + 22, top, R - 22, top + 26}, palette::textSecondary);
  }
}

// A selection made in the viewer is shown with the way back to extracting everything.
void paintSelectionRow(const PagePainter& page, float s) {
  const float L = page.left, R = page.right;
  const PageState& state = page.state;
  // The buttons keep their places from the right and grow leftwards; the line gives way to them.
  const float browseLeft = R - 22 - page.widthFor("extract.browse", Icon::None, kBrowseWidth);
  // Only a non-empty selection shows the count line and the way back to extracting everything.
  if (!state.extract.selection.empty()) {
    const std::wstring line = i18n::translateWithArgs(
        "extract.partial_selection", {Arg("selected", i18n::formatInteger(int64_t(state.extract.selection.size()))),
                                      Arg("total", i18n::formatInteger(int64_t(state.extract.entryCount)))});
    const float allRight = browseLeft - 12;
    const float allLeft = allRight - page.widthFor("extract.extract_all_instead", Icon::None, kExtractAllWidth);
    // The line is bounded 10 short of the extract-all button.
    page.text(line, TextStyle::BodyStrong, {L + 22, s, allLeft - 10, s + 26}, palette::brandRed);
    page.button({allLeft, s - 6, allRight, s + 30}, "extract.extract_all_instead", Command::ExtractEverything,
                ButtonStyle::Quiet);
  }
  // Browsing the archive is offered only once it is listed.
  if (state.extract.listed) {
    page.button({browseLeft, s - 6, R - 22, s + 30}, "extract.browse", Command::BrowseExtractArchive,
                ButtonStyle::Secondary);
  }
}

float paintExtractArchiveCard(const PagePainter& page, float top) {
  const float L = page.left, R = page.right;
  const PageState& state = page.state;
  // A fixed height: 282 leaves room for the password label and field, 206 does not.
  const float height = state.extract.locked ? 282 : 206;
  drawCard(page.canvas, {L, top, R, top + height}, translate("extract.archive_panel"));
  const float chooseLeft = R - 22 - page.widthFor("extract.choose", Icon::None, kExtractChooseWidth);
  drawPathBox(page.canvas, {L + 22, top + 56, chooseLeft - 12, top + 98}, state.extract.archive,
              translate("extract.no_archive"));
  page.button({chooseLeft, top + 56, R - 22, top + 98}, "extract.choose", Command::ChooseExtractArchive,
              ButtonStyle::Secondary);
  paintStatusLine(page, top + 110);
  if (state.extract.locked) {
    page.text(translate("extract.password_label"), TextStyle::Caption, {L + 22, top + 140, L + 420, top + 160},
              palette::textSecondary);
    drawTextField(page.canvas, page.interaction, page.regions, {L + 22, top + 162, L + 422, top + 204},
                  state.extract.password, Command::ExtractPassword, translate("extract.password_placeholder"));
  }
  // The selection row follows a fixed offset: top + 220 below the password field, or top + 144
  // below the status line.
  paintSelectionRow(page, top + (state.extract.locked ? 220 : 144));
  return top + height;
}

// A fixed-height card with one path box and a choose button on the right.
float paintExtractDestinationCard(const PagePainter& page, float top) {
  const float L = page.left, R = page.right;
  drawCard(page.canvas, {L, top, R, top + kExtractDestinationHeight}, translate("extract.destination_panel"));
  const float chooseLeft = R - 22 - page.widthFor("extract.choose", Icon::None, kExtractChooseWidth);
  drawPathBox(page.canvas, {L + 22, top + 56, chooseLeft - 12, top + 98}, page.state.extract.destination,
              translate("extract.no_folder"));
  page.button({chooseLeft, top + 56, R - 22, top + 98}, "extract.choose", Command::ChooseExtractDestination,
              ButtonStyle::Secondary);
  return top + kExtractDestinationHeight;
}

float paintPolicyCard(const PagePainter& page, float top) {
  const float L = page.left, R = page.right;
  const uint8_t selected = page.state.extract.overwrite;
  drawCard(page.canvas, {L, top, R, top + kPolicyHeight}, translate("extract.policy_panel"));
  // 44 is the two 22 insets. A 600-wide column leaves 556, capped at 420, so each segment is 140.
  const float segmentWidth = std::min(R - L - 44, kPolicySegmentsWidth) / 3;
  drawSegmentChoices(page.canvas, page.interaction, page.regions, kPolicies, L + 22, top + 54, segmentWidth,
                     kPolicySegmentHeight, selected);
  // Values with no entry in kPolicies draw no note; the card height stays the same.
  if (const char* note = overwritePolicyNoteKey(selected)) {
    page.text(translate(note), TextStyle::Caption, {L + 22, top + 104, R - 22, top + 144}, palette::textSecondary);
  }
  return top + kPolicyHeight;
}

float paintExtractStartRow(const PagePainter& page, float top) {
  // The button's enabled state follows the same readiness rule the starter uses.
  const bool ready = extractFormReady(page.state);
  const float right = page.left + page.widthFor("extract.start", Icon::Extract, kExtractStartWidth);
  page.button({page.left, top, right, top + 48}, "extract.start", Command::StartExtract, ButtonStyle::Primary, ready,
              Icon::Extract);
  if (!ready) {
    // The hint sits 16 right of the button, in a band within the 48-high row.
    page.text(translate(extractStartHintKey(page.state)), TextStyle::Body, {right + 16, top + 12, page.right, top + 40},
              palette::textSecondary);
  }
  return top + 48;
}

}  // namespace

// Order matters: the archive first, then the destination, then a password for a locked archive, or
// else an unreadable listing.
const char* extractStartHintKey(const PageState& state) {
  if (state.extract.archive.empty()) return "extract.need_archive";
  if (state.extract.destination.empty()) return "extract.need_destination";
  return state.extract.locked ? "extract.need_password" : "extract.unreadable";
}

// A linear search of kPolicies by stored value.
const char* overwritePolicyNoteKey(uint8_t policy) {
  for (const SegmentChoice& row : kPolicies) {
    if (row.value == policy) return row.noteKey;
  }
  return nullptr;
}

float paintExtractPage(Canvas& canvas, const IconSet& icons, const PageState& state, Rect page, HitRegions& regions) {
  const PageColumn column = pageColumn(page, state.scrollOffset, kExtractMinimumWidth);
  // One painter is shared by every card for this paint.
  const PagePainter painter{canvas, icons, state, regions, state.interaction(), column.left, column.right};
  const float y0 = paintPageHeading(canvas, column.left, column.right, column.top, "extract.title", "extract.subtitle");

  // The archive card starts 94 below the heading.
  float bottom = paintExtractArchiveCard(painter, y0 + 94);
  bottom = paintExtractDestinationCard(painter, bottom + kCardGap);
  bottom = paintPolicyCard(painter, bottom + kCardGap);
  bottom = paintExtractStartRow(painter, bottom + 20);
  // The page's content height: the last bottom plus a 24 margin, measured from the content's top,
  // which sits at page.top - scrollOffset.
  return bottom + 24 - (page.top - state.scrollOffset);
}

}  // namespace tolzeb::ui
