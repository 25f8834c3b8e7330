// The compress page: a column of cards from what to pack down to the start button. Encryption and
// the recovery record exist only for a ".zeb", so their cards shrink to a note for other formats.
#include "ui/app/pages/compress/compress_page.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/core/fs.h"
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

constexpr Color kRemoveCrossColor = rgb(180, 185, 193);  // the remove cross at rest

// The narrowest column pageColumn is asked to keep for this page, however narrow the page rect is.
constexpr float kCompressMinimumWidth = 320;
// The sources card never grows with its list. Rows start 62 below the card's top and must end by
// 10 above its bottom, which leaves 236 for 44-high rows: five fit (62 + 5 × 44 = 282 ≤ 298), so
// with six sources five rows show and the sixth place holds "1 more".
constexpr float kSourcesHeight = 308;
constexpr float kCompressDestinationHeight = 116;
// Heights handed to fittedCard together with each card's content, which reports where that content
// ends.
constexpr float kFormatHeight = 142;
constexpr float kModesHeight = 250;
constexpr float kSourceRowHeight = 44;
constexpr float kCompressSegmentHeight = 40;
constexpr float kFormatSegmentWidth = 160;
// The three mode segments share at most this width, a third each (about 153); on a narrower card
// they share the card's inner width instead.
constexpr float kModeSegmentsWidth = 460;
// The top of the recovery range; the slider maps 1..this onto 0..1, and the recovery card clamps
// the stored percent into the same range.
constexpr int32_t kRecoveryPercentMax = 30;
// The buttons' widths when their labels fit; a longer label widens its button.
constexpr float kAddFilesWidth = 140;
constexpr float kAddFolderWidth = 156;
constexpr float kButtonGap = 8;
constexpr float kCompressChooseWidth = 138;
constexpr float kCompressStartWidth = 210;

// Each choice ties a command to the stored ArchiveKind value, a label key and a note key.
// formatNoteKey searches this table, so a kind not among these three gets the ".zeb" note.
constexpr std::array<SegmentChoice, 3> kFormats = {{
    {Command::FormatZeb, uint8_t(ArchiveKind::zeb), "format.zeb", "format.note_zeb"},
    {Command::FormatZip, uint8_t(ArchiveKind::zip), "format.zip", "format.note_zip"},
    {Command::Format7z, uint8_t(ArchiveKind::sevenZip), "format.sevenzip", "format.note_7z"},
}};
// Values 0..2 are CompressState::mode itself. compressionModeNoteKey returns null for any other
// value, and the modes card then draws no note.
constexpr std::array<SegmentChoice, 3> kModes = {{
    {Command::ModeLightning, 0, "mode.lightning", "mode.lightning_note"},
    {Command::ModeBalanced, 1, "mode.balanced", "mode.balanced_note"},
    {Command::ModeCompact, 2, "mode.compact", "mode.compact_note"},
}};

// What every card painter needs: where to draw, the column and the form.
struct CompressPainter : PagePainter {
  const CompressState& compress;
};

// The password and recovery cards enable their check boxes and show their fields or slider only
// while this holds.
bool zebFormat(const CompressState& form) { return isZebKind(form.format); }

// The fill, focus cue and region of a quiet button, with its icon centred: the button widget
// puts an icon at the start of a label, which would stand outside a button this narrow.
void paintIconButton(const CompressPainter& page, Rect rect, Command command, Icon icon) {
  // Empty label and no icon: the widget draws only the fill, the focus cue and the hit region, and
  // the icon is drawn on top of them afterwards.
  drawButton(page.canvas, page.icons, page.interaction, page.regions, rect, L"", command, ButtonStyle::Quiet,
             Icon::None, true);
  page.canvas.drawIcon(page.icons, icon, rect, palette::textPrimary, 18);
}

void paintSourceRow(const CompressPainter& page, const std::wstring& path, int32_t index, float top) {
  Canvas& canvas = page.canvas;
  const Rect row{page.left + 14, top, page.right - 14, top + kSourceRowHeight};
  // Every row shares Command::RemoveSource, so hover needs the index as well; otherwise every row
  // would light up at once.
  const bool hovered = page.window.hoverId == Command::RemoveSource && page.window.hoverIndex == index;
  if (hovered) canvas.fillRoundedRect(row, 6, palette::hoverOverlay);
  const Rect iconBox{row.left + 8, row.top, row.left + 34, row.bottom};
  // Checked on the file system at each paint, so a source that turns into a folder or vanishes
  // changes its icon on the next paint.
  if (isDirectory(path)) {
    canvas.drawIcon(page.icons, Icon::Folder, iconBox, palette::textSecondary, 18);
  } else {
    canvas.drawIcon(page.icons, Icon::Document, iconBox, palette::brandRed, 18);
  }
  // Fitted to the room left between the icon at the left (40) and the remove cross at the right
  // (44).
  const std::wstring shown = fitText(canvas, path, TextStyle::Body, row.width() - 86);
  drawCentredText(canvas, shown, TextStyle::Body, {row.left + 40, row.top, row.right - 44, row.bottom},
                  palette::textPrimary, TextAlign::Leading);
  canvas.drawIcon(page.icons, Icon::Close, {row.right - 34, row.top + 10, row.right - 10, row.bottom - 10},
                  hovered ? palette::brandRed : kRemoveCrossColor, 14);
  if (page.window.interaction().focuses(Command::RemoveSource, index)) drawFocusRing(canvas, row, 6);
  // The whole row, not only the cross, is the RemoveSource region for its index.
  addHitRegion(page.regions, row, Command::RemoveSource, index, true);
}

// At most the rows that fit above the card's bottom margin, then a count of the rest.
float paintSourcesCard(const CompressPainter& page, float top) {
  const float L = page.left, R = page.right;
  const std::vector<std::wstring>& sources = page.compress.sources;
  page.card(top, kSourcesHeight, "compress.sources_panel");
  // Both buttons keep their places from the right and grow leftwards when a label needs more room.
  const std::wstring addFiles = translate("compress.add_files");
  const std::wstring addFolder = translate("compress.add_folder");
  // Laid out from the right: the folder button ends at R - 42 to leave room for the clear cross.
  // When both labels fit, the folder button spans R - 198..R - 42 and the files button spans R -
  // 346..R - 206.
  const float folderLeft = R - 42 - buttonWidthFor(page.canvas, addFolder, Icon::Folder, kAddFolderWidth);
  const float filesRight = folderLeft - kButtonGap;
  const float filesLeft = filesRight - buttonWidthFor(page.canvas, addFiles, Icon::Add, kAddFilesWidth);
  drawButton(page.canvas, page.icons, page.interaction, page.regions, {filesLeft, top + 14, filesRight, top + 50},
             addFiles, Command::AddFiles, ButtonStyle::Secondary, Icon::Add, true);
  drawButton(page.canvas, page.icons, page.interaction, page.regions, {folderLeft, top + 14, R - 42, top + 50},
             addFolder, Command::AddFolder, ButtonStyle::Secondary, Icon::Folder, true);
  // With no sources, nothing is drawn but the message over the list area; the clear button appears
  // only once there is something to clear.
  if (sources.empty()) {
    drawCentredText(page.canvas, translate("compress.empty"), TextStyle::Body, {L + 22, top + 62, R - 22, top + 294},
                    palette::textSecondary, TextAlign::Centre);
    return top + kSourcesHeight;
  }
  paintIconButton(page, {R - 34, top + 14, R - 14, top + 50}, Command::ClearSources, Icon::Close);

  const float listBottom = top + kSourcesHeight - 10;
  // The loop leaves by break rather than return, so this clip is always popped below before the
  // next card paints.
  page.canvas.pushClip({L + 2, top + 62, R - 2, listBottom});
  float rowTop = top + 62;
  for (size_t i = 0; i < sources.size(); ++i, rowTop += kSourceRowHeight) {
    // The first row that would cross the list's bottom gives its place to a count of the sources
    // left, this one included.
    if (rowTop + kSourceRowHeight > listBottom) {
      const auto rest = static_cast<int64_t>(sources.size() - i);
      page.text(i18n::formatCount(i18n::CountedKey("compress.more_items"), rest), TextStyle::Caption,
                {L + 22, rowTop, R - 22, rowTop + 24}, palette::textSecondary);
      break;
    }
    paintSourceRow(page, sources[i], static_cast<int32_t>(i), rowTop);
  }
  page.canvas.popClip();
  return top + kSourcesHeight;
}

float paintCompressDestinationCard(const CompressPainter& page, float top) {
  const float L = page.left, R = page.right;
  page.card(top, kCompressDestinationHeight, "compress.destination_panel");
  const std::wstring choose = translate("compress.choose");
  // The choose button keeps the right edge, and the path box takes what remains of the width less
  // a 12 gap.
  const float chooseLeft = R - 22 - buttonWidthFor(page.canvas, choose, Icon::None, kCompressChooseWidth);
  drawPathBox(page.canvas, {L + 22, top + 56, chooseLeft - 12, top + 98}, page.compress.destination,
              translate("compress.no_destination"));
  drawButton(page.canvas, page.icons, page.interaction, page.regions, {chooseLeft, top + 56, R - 22, top + 98}, choose,
             Command::ChooseCompressDestination, ButtonStyle::Secondary, Icon::None, true);
  return top + kCompressDestinationHeight;
}

float paintFormatCard(const CompressPainter& page, float top) {
  // Narrowed to the SegmentChoice value type, so the segment whose value equals the form's format
  // is the selected one.
  const uint8_t format = uint8_t(page.compress.format);
  const auto content = [&](const PagePainter& card) {
    drawSegmentChoices(card.canvas, card.interaction, card.regions, kFormats, card.left + kCardInset, top + 54,
                       kFormatSegmentWidth, kCompressSegmentHeight, format);
    // The note starts below the segments, and its bottom is returned so that fittedCard can size
    // the card around it.
    return card.paragraph(translate(formatNoteKey(page.compress.format)), TextStyle::Caption, top + 102,
                          card.left + kCardInset, card.right - kCardInset, palette::textSecondary);
  };
  return page.fittedCard(top, kFormatHeight, "compress.format_panel", content).bottom;
}

float paintModesCard(const CompressPainter& page, float top) {
  const CompressState& form = page.compress;
  const float segmentWidth = std::min(page.width() - 2 * kCardInset, kModeSegmentsWidth) / 3;
  const auto content = [&](const PagePainter& card) {
    const float L = card.left + kCardInset, R = card.right - kCardInset;
    drawSegmentChoices(card.canvas, card.interaction, card.regions, kModes, L, top + 54, segmentWidth,
                       kCompressSegmentHeight, form.mode);
    // The check boxes start no higher than this even without a note; a note that wraps past it
    // pushes them down.
    float y = top + 124;
    if (const char* modeNote = compressionModeNoteKey(form.mode)) {
      y = std::max(y, card.paragraph(translate(modeNote), TextStyle::Caption, top + 102, L, R, palette::textSecondary));
    }
    y += 8;
    drawCheckBox(card.canvas, card.interaction, card.regions, {L, y, R, y + 28}, translate("compress.verify"),
                 Command::CompressVerify, form.verify, true);
    y += 40;
    drawCheckBox(card.canvas, card.interaction, card.regions, {L, y, R, y + 28}, translate("compress.dictionary"),
                 Command::SharedDictionary, form.dictionary, true);
    // The note follows the box, so ticking or unticking the dictionary swaps the explanation at
    // once.
    return card.paragraph(translate(form.dictionary ? "compress.dictionary_note_on" : "compress.dictionary_note_off"),
                          TextStyle::Caption, y + 32, L, R, palette::textSecondary);
  };
  return page.fittedCard(top, kModesHeight, "compress.modes_panel", content).bottom;
}

// A format without encryption shows the check box disabled and unticked, with the reason below it,
// whatever the setting holds (the home page's "secure" card may have ticked it).
float paintCompressPasswordCard(const CompressPainter& page, float top) {
  const CompressState& form = page.compress;
  // form.encrypt may be true for a zip, for instance after the home page's card. The fields then
  // stay hidden and the box shows unticked, while the stored flag is left alone.
  const bool fields = form.encrypt && zebFormat(form);
  const auto content = [&](const PagePainter& card) {
    const float L = card.left + kCardInset, R = card.right - kCardInset;
    drawCheckBox(card.canvas, card.interaction, card.regions, {L, top + 54, R, top + 82},
                 translate("compress.encrypt_toggle"), Command::Encrypt, fields, zebFormat(form));
    // Without fields, the card explains either why to encrypt (".zeb") or why it cannot (any other
    // format).
    if (!fields) {
      return card.paragraph(translate(zebFormat(form) ? "compress.password_why" : "compress.password_unavailable"),
                            TextStyle::Caption, top + 84, L, R, palette::textSecondary);
    }
    // Two fields side by side, each under its label; the taller label sets where both start.
    const float g = std::min(card.width() / 2 - 40, 360.0f);
    const float repeatLeft = L + 20 + g;
    const std::wstring passwordLabel = translate("compress.password_label");
    const std::wstring repeatLabel = translate("compress.repeat_label");
    // Both fields start at least 116 below the card's top, lower when either label wraps, so the
    // two stay level.
    const float fieldTop = std::max(
        {top + 116, card.paragraph(passwordLabel, TextStyle::Caption, top + 94, L, L + g, palette::textSecondary) + 2,
         card.paragraph(repeatLabel, TextStyle::Caption, top + 94, repeatLeft, repeatLeft + g, palette::textSecondary) +
             2});
    drawTextField(card.canvas, card.interaction, card.regions, {L, fieldTop, L + g, fieldTop + 42}, form.password,
                  Command::CompressPassword, translate("compress.password_placeholder"));
    drawTextField(card.canvas, card.interaction, card.regions, {repeatLeft, fieldTop, repeatLeft + g, fieldTop + 42},
                  form.passwordRepeat, Command::CompressPasswordRepeat, translate("compress.repeat_placeholder"));
    const std::wstring& password = form.password.text;
    const std::wstring& repeat = form.passwordRepeat.text;
    // Only two non-empty texts that differ count as a mismatch, so a half-typed pair shows the
    // crypto note rather than an error.
    const bool mismatch = !password.empty() && !repeat.empty() && password != repeat;
    return card.paragraph(translate(mismatch ? "compress.password_mismatch" : "compress.crypto_note"),
                          TextStyle::Caption, fieldTop + 52, L, R,
                          mismatch ? palette::brandRed : palette::textSecondary);
  };
  // A taller starting height while the fields show; fittedCard receives it together with where the
  // content ends.
  return page.fittedCard(top, fields ? 210 : 126, "compress.password_panel", content).bottom;
}

float paintRecoveryCard(const CompressPainter& page, float top) {
  const float L = page.left, R = page.right;
  const CompressState& form = page.compress;
  const bool slider = form.recovery && zebFormat(form);
  if (!slider) {
    const auto content = [&](const PagePainter& card) {
      const float from = card.left + kCardInset, to = card.right - kCardInset;
      // Unticked here even when form.recovery is set for another format; enabled only for a
      // ".zeb".
      drawCheckBox(card.canvas, card.interaction, card.regions, {from, top + 54, to, top + 82},
                   translate("compress.recovery_toggle"), Command::RecoveryRecord, false, zebFormat(form));
      return card.paragraph(translate(zebFormat(form) ? "compress.recovery_why" : "compress.recovery_unavailable"),
                            TextStyle::Caption, top + 94, from, to, palette::textSecondary);
    };
    return page.fittedCard(top, 126, "compress.recovery_panel", content).bottom;
  }
  // A stored value outside the range paints as its nearest end: 0 shows as 1 and 45 as 30.
  const int32_t percent = std::clamp(form.recoveryPercent, 1, kRecoveryPercentMax);
  // The slider ends at L + 560 on a wide column, or 320 short of the right edge when that is
  // nearer, and never before L + 260. On a 700-wide column it ends at L + 380.
  const float sliderEnd = std::min(L + 560, R - 320);
  const std::wstring share = i18n::translateWithArgs("unit.percent", {Arg("count", i18n::formatInteger(percent))});
  const std::wstring note =
      i18n::translateWithArgs("compress.recovery_note", {Arg("percent", share), Arg("repairs", share)});
  const std::wstring caveat = translate("compress.recovery_caveat");
  // The note stands right of the slider's end, 18 beyond it, and at least at L + 280, which stays
  // 20 clear of the shortest slider.
  const Rect noteRect{std::max(sliderEnd + 18, L + 280), top + 99, R - 22, top + 125};
  // A longer translation or a narrow window wraps the note and the caveat: the caveat then moves
  // down below the note and the card grows, so that neither runs into the other or out of the card.
  const float noteBottom = noteRect.top + page.canvas.measureText(note, TextStyle::BodyStrong, noteRect.width()).height;
  // With single-line texts the card keeps its 184 height: a note ending near 119 below the top
  // leaves the caveat at 138 and its box at 172, and 172 + 12 = 184.
  const float caveatTop = std::max(top + 138, noteBottom + 8);
  const float caveatBottom =
      std::max(caveatTop + 34, caveatTop + page.canvas.measureText(caveat, TextStyle::Caption, R - L - 44).height);
  const float height = std::max(184.0f, caveatBottom + 12 - top);
  page.card(top, height, "compress.recovery_panel");
  // This branch is reached only with recovery on and a ".zeb", so the box is drawn ticked and
  // enabled.
  drawCheckBox(page.canvas, page.interaction, page.regions, {L + 22, top + 54, L + 620, top + 82},
               translate("compress.recovery_toggle"), Command::RecoveryRecord, true, true);
  drawSlider(page.canvas, page.interaction, page.regions, {L + 22, top + 94, std::max(L + 260, sliderEnd), top + 128},
             recoverySliderValue(percent), Command::RecoverySlider, translate("compress.recovery_slider"), true);
  page.text(note, TextStyle::BodyStrong,
            {noteRect.left, noteRect.top, noteRect.right, std::max(noteRect.bottom, noteBottom)}, palette::textPrimary);
  page.text(caveat, TextStyle::Caption, {L + 22, caveatTop, R - 22, caveatBottom}, palette::textSecondary);
  return top + height;
}

float paintCompressStartRow(const CompressPainter& page, float top) {
  const bool ready = compressFormReady(page.compress);
  const std::wstring label = translate("compress.start");
  const float right = page.left + buttonWidthFor(page.canvas, label, Icon::Archive, kCompressStartWidth);
  drawButton(page.canvas, page.icons, page.interaction, page.regions, {page.left, top, right, top + 48}, label,
             Command::StartCompress, ButtonStyle::Primary, Icon::Archive, ready);
  // A ready form shows the button alone; otherwise the first missing piece is named beside the
  // disabled button.
  if (ready) return top + 48;
  return page.afterButtons(translate(compressStartHintKey(page.compress)), TextStyle::Body, right, top, top + 48,
                           palette::textSecondary, 0);
}

}  // namespace

const char* compressStartHintKey(const CompressState& compress) {
  // Checked in the order the cards stand on the page: sources, then destination, then password.
  if (compress.sources.empty()) return "compress.need_sources";
  if (compress.destination.empty()) return "compress.need_destination";
  // Once sources and destination are there, the key takes the password as what still holds the
  // form back: empty means it is yet to be typed, anything else means the two fields differ.
  return compress.password.text.empty() ? "compress.need_password" : "compress.password_mismatch";
}

const char* formatNoteKey(ArchiveKind format) {
  for (const SegmentChoice& choice : kFormats) {
    if (choice.value == uint8_t(format)) return choice.noteKey;
  }
  // A kind not in kFormats falls back to the ".zeb" note.
  return "format.note_zeb";
}

const char* compressionModeNoteKey(uint8_t mode) {
  for (const SegmentChoice& choice : kModes) {
    if (choice.value == mode) return choice.noteKey;
  }
  return nullptr;
}

double recoverySliderValue(int32_t percent) {
  // Maps 1..30 linearly onto 0..1: 1 gives 0, 30 gives 1, and 5 gives 4/29, about 0.138. Values
  // outside the range are clamped first, so 0 also gives 0.
  return (std::clamp(percent, 1, kRecoveryPercentMax) - 1) / double(kRecoveryPercentMax - 1);
}

float paintCompressPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const CompressState& compress,
                        Rect page, HitRegions& regions) {
  const PageColumn column = pageColumn(page, window.scrollOffset, kCompressMinimumWidth);
  // One painter per paint, carrying the canvas, regions, interaction and column edges that every
  // card reads.
  const CompressPainter painter{{canvas, icons, window, regions, window.interaction(), column.left, column.right},
                                compress};
  const float y0 =
      paintPageHeading(canvas, column.left, column.right, column.top, "compress.title", "compress.subtitle");

  // The cards stack in a fixed order, each returning its bottom for the next; kCardGap separates
  // cards and the start row sits 20 below the last card.
  float bottom = paintSourcesCard(painter, y0 + 94);
  bottom = paintCompressDestinationCard(painter, bottom + kCardGap);
  bottom = paintFormatCard(painter, bottom + kCardGap);
  bottom = paintModesCard(painter, bottom + kCardGap);
  bottom = paintCompressPasswordCard(painter, bottom + kCardGap);
  bottom = paintRecoveryCard(painter, bottom + kCardGap);
  bottom = paintCompressStartRow(painter, bottom + 20);
  // Subtracting the scrolled page top turns the bottom into a content height that does not change
  // with scrolling. With page.top 80, scroll 200 and a bottom at 1380, it gives 1380 + 24 - (80 -
  // 200) = 1524.
  return bottom + 24 - (page.top - window.scrollOffset);
}

}  // namespace tolzeb::ui
