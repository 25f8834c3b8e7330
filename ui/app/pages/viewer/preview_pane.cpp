/*
 * Draws the preview pane beside the entry list: a header with the entry's name and a close button,
 * a content area picked by the preview's state and kind, an audio player for sound-only media, and
 * a bottom band with the entry's type, size, date and its extract, export or retry buttons.
 * drawPreviewPane works out the band's height first, because the content rectangle depends on it,
 * then hands that clipped rectangle to the helpers. Buttons and the splitter register HitRegions
 * under Command ids, through which clicks and drags come back. visibleTextLines limits how much of
 * a text preview is drawn, and drawText builds its status line from that result.
 */
#include "ui/app/pages/viewer/preview_pane.h"

#include <algorithm>
#include <cmath>

#include "ui/app/pages/viewer/preview_facts.h"
#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/frame_geometry.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

// The text preview stops at 400 lines, or once 24000 characters have been passed after at least
// one line.
constexpr size_t kMaxTextLines = 400;
constexpr size_t kMaxTextChars = 24000;

// The title sits in a band 34 to 6 px above the rectangle's vertical middle, and the body runs
// from 2 px above it to 56 px below; an empty body is not drawn.
void drawStateMessage(Canvas& canvas, Rect r, const std::wstring& title, const std::wstring& body) {
  const float c = (r.top + r.bottom) / 2;
  canvas.drawText(title, TextStyle::BodyStrong, {r.left, c - 34, r.right, c - 6}, palette::textPrimary,
                  TextAlign::Centre);
  if (!body.empty())
    canvas.drawText(body, TextStyle::Caption, {r.left, c - 2, r.right, c + 56}, palette::textSecondary,
                    TextAlign::Centre);
}

// Ready and Idle hit the default, so both strings stay empty. Failed sets a title only, so its
// body comes from r.message when the caller has one. TooLarge and Unsupported share the same body.
void stateTexts(PreviewState state, std::wstring& title, std::wstring& body) {
  const char* t = nullptr;
  const char* b = nullptr;
  switch (state) {
    case PreviewState::Reading: t = "preview.state_reading", b = "preview.state_reading_body"; break;
    case PreviewState::Stopped: t = "preview.state_stopped", b = "preview.state_stopped_body"; break;
    case PreviewState::ProtectedEntry: t = "preview.state_protected", b = "preview.state_protected_body"; break;
    case PreviewState::TooLarge: t = "preview.state_too_large", b = "preview.state_extract_to_open"; break;
    case PreviewState::Unreadable: t = "preview.state_unreadable", b = "preview.state_unreadable_body"; break;
    case PreviewState::Unsupported: t = "preview.state_unsupported", b = "preview.state_extract_to_open"; break;
    case PreviewState::Failed: t = "preview.state_failed"; break;
    default: break;
  }
  title = t ? i18n::translate(t) : std::wstring();
  body = b ? i18n::translate(b) : std::wstring();
}

// The default covers plain files and any kind not listed.
std::wstring kindLabel(PreviewKind kind) {
  switch (kind) {
    case PreviewKind::Folder: return i18n::translate("preview.kind_folder");
    case PreviewKind::Image: return i18n::translate("preview.kind_image");
    case PreviewKind::Text: return i18n::translate("preview.kind_text");
    case PreviewKind::Pdf: return i18n::translate("preview.kind_pdf");
    case PreviewKind::Media: return i18n::translate("preview.kind_media");
    default: return i18n::translate("preview.kind_file");
  }
}

// The fact lines under a picture: three for a video's frame, one for a page or an image.
std::vector<std::wstring> pictureFactLines(const PreviewResult& r, float zoom) {
  // Media always returns three lines, even if one is empty, so each line keeps its row in
  // drawPicture.
  if (r.kind == PreviewKind::Media) return {videoFactsLine(r), audioFactsLine(r), lengthLine(r)};
  if (r.kind == PreviewKind::Pdf) return {pdfFactsLine(r)};
  const PreviewImage& image = r.image;
  // The zoom is shown as a rounded percentage, e.g. 0.456 gives 46.
  std::wstring percent =
      i18n::translateWithArgs("unit.percent", {i18n::Arg("count", i18n::formatInteger(std::llround(zoom * 100)))});
  return {i18n::translateWithArgs(
      "preview.image_line",
      {i18n::Arg("width", i18n::formatInteger(image.sourceWidth)), i18n::Arg("height", i18n::formatInteger(image.sourceHeight)),
       i18n::Arg("scaled", image.scaled ? i18n::translate("preview.image_scaled") : std::wstring()),
       i18n::Arg("zoom", percent)})};
}

void drawPicture(Canvas& canvas, const PreviewResult& r, Rect content) {
  const PreviewImage& image = r.image;
  // The space kept under the picture must match the line count pictureFactLines returns: 20 px per
  // line plus 8, so 68 px for media and 28 px otherwise.
  const size_t lineCount = r.kind == PreviewKind::Media ? 3 : 1;
  const float lines = float(lineCount) * 20 + 8;
  const float width = content.right - content.left;
  const float height = content.bottom - content.top - lines;
  // The picture is scaled to fit but never enlarged: a 2000 by 1000 image in a 500 by 400 area
  // gives z = min(1, 0.25, 0.4) = 0.25, so it is drawn 500 by 250.
  const float z = std::min({1.0f, width / float(image.width), height / float(image.height)});
  const float w = z * float(image.width);
  const float h = z * float(image.height);
  // The picture is centred in the area above the fact lines.
  const float left = content.left + (width - w) / 2;
  const float top = content.top + (height - h) / 2;
  const Rect picture{left, top, left + w, top + h};
  // The border is drawn 1 px outside the picture on every side.
  canvas.drawRoundedRect({left - 1, top - 1, left + w + 1, top + h + 1}, 3, palette::divider, 1);
  // When the canvas reports that it could not draw the pixels, a message replaces the picture and
  // no fact lines are drawn.
  if (!canvas.drawPixels(picture, r.generation, image.pixels.data(), image.width, image.height, image.stride)) {
    drawStateMessage(canvas, content, i18n::translate("preview.undrawable"), i18n::translate("preview.undrawable_body"));
    return;
  }
  const std::vector<std::wstring> facts = pictureFactLines(r, z);
  for (size_t i = 0; i < facts.size(); ++i) {
    if (facts[i].empty()) continue;  // keeps its place
    // Line i takes the i-th 20 px row of the space kept at the bottom, starting 8 px below its
    // top.
    const float y = content.bottom - lines + 8 + 20 * float(i);
    canvas.drawText(facts[i], TextStyle::Caption, {content.left, y, content.right, y + 20}, palette::textSecondary,
                    TextAlign::Centre);
  }
}

void drawText(Canvas& canvas, const PreviewResult& r, Rect content) {
  VisibleText shown = visibleTextLines(r.text);
  // Clipped: a line without a break point, or more lines than fit, must not run over the status
  // line or across the pane's divider.
  const Rect textArea{content.left, content.top, content.right, content.bottom - 22};
  canvas.pushClip(textArea);
  canvas.drawText(shown.text, TextStyle::Body, textArea, palette::textPrimary, TextAlign::Leading);
  canvas.popClip();
  std::wstring status;
  // When the text was cut here, the status gives the shown line count against r.lineCount;
  // r.textTruncated adds a suffix saying the text was itself read only in part.
  if (shown.cut) {
    status = i18n::formatCount(
        i18n::CountedKey("preview.text_first_lines"), r.lineCount,
        {i18n::Arg("encoding", r.encodingName), i18n::Arg("shown", i18n::formatInteger(int64_t(shown.lines))),
         i18n::Arg("truncated", r.textTruncated ? i18n::translate("preview.text_read_suffix") : std::wstring())});
  } else {
    status = i18n::translateWithArgs(
        "preview.text_lines",
        {i18n::Arg("encoding", r.encodingName),
         i18n::Arg("lines", i18n::formatCount(i18n::CountedKey("count.lines"), int64_t(r.lineCount))),
         i18n::Arg("truncated", r.textTruncated ? i18n::translate("preview.text_start_suffix") : std::wstring())});
  }
  canvas.drawText(status, TextStyle::Caption, {content.left, content.bottom - 22, content.right, content.bottom},
                  palette::textSecondary, TextAlign::Leading);
}

// A sound, or a video without a frame: its facts, one per line, empty lines keeping their place.
// Returns the number of lines placed.
size_t drawMediaFacts(Canvas& canvas, const IconSet& icons, const PreviewResult& r, Rect content) {
  const float cx = (content.left + content.right) / 2;
  // The icon sits above the fact rows, which start at content.top + 96.
  canvas.drawIcon(icons, Icon::Document, {cx - 20, content.top + 36, cx + 20, content.top + 76}, palette::brandRed, 36);
  std::vector<std::wstring> lines;
  // A named codec adds the video row even when hasVideo is false; videoFactsLine then returns
  // empty and the row stays blank but keeps its place.
  if (!r.videoCodec.empty() || r.hasVideo) lines.push_back(videoFactsLine(r));
  if (r.hasAudio) lines.push_back(audioFactsLine(r));
  lines.push_back(lengthLine(r));
  if (r.noVideoFrame) {
    lines.push_back(i18n::translate("preview.no_video_frame"));
  } else if (!r.hasVideo) {
    lines.push_back(i18n::translate("preview.audio_has_no_picture"));
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const float y = content.top + 96 + 20 * float(i);
    canvas.drawText(lines[i], TextStyle::Caption, {content.left, y, content.right, y + 20}, palette::textSecondary,
                    TextAlign::Centre);
  }
  // The count includes empty rows, so drawPlayer places its controls below the last slot, not the
  // last drawn text.
  return lines.size();
}

// The play button of a sound and, once it plays, its position bar; or why it cannot play.
void drawPlayer(Canvas& canvas, const IconSet& icons, const ViewerState& viewer, const Interaction& interaction,
                Rect content, size_t linesAbove, HitRegions& regions) {
  const AudioPlayer::State& audio = viewer.audio;
  // The player may hold another entry's sound. Its state counts only when the names match;
  // otherwise the button offers plain Play and the position is 0.
  const bool ours = audio.entryName == viewer.preview.entryName;
  const float cx = (content.left + content.right) / 2;
  // Placed below the media fact rows: with 3 rows, y = content.top + 96 + 60 + 14 = content.top +
  // 170.
  const float y = content.top + 96 + 20 * float(linesAbove) + 14;
  // While the seek slider is being dragged, it shows the drag target instead of the player's
  // position.
  const double shown = viewer.draggingSeek ? viewer.seekTarget : ours ? audio.position : 0;
  const char* label = "preview.play";
  if (ours && audio.state == AudioPlayer::kLoading) label = "preview.loading";
  if (ours && audio.state == AudioPlayer::kPlaying) label = "preview.pause";
  if (ours && audio.state == AudioPlayer::kEnded) label = "preview.play_again";
  // The button is disabled only while this entry's sound is loading.
  drawButton(canvas, icons, interaction, regions, {cx - 70, y, cx + 70, y + 38}, i18n::translate(label),
             Command::PlayAudio, ButtonStyle::Secondary, Icon::None, !(ours && audio.state == AudioPlayer::kLoading));
  const bool positioned = audio.state == AudioPlayer::kPlaying || audio.state == AudioPlayer::kPaused ||
                          audio.state == AudioPlayer::kEnded;
  // The slider needs a state that has a position and a known length; the position over the
  // duration is clamped to 0..1.
  if (ours && positioned && audio.duration > 0) {
    drawSlider(canvas, interaction, regions, {content.left, y + 52, content.right, y + 76},
               std::clamp(shown / audio.duration, 0.0, 1.0), Command::AudioSeek, L"", true);
    canvas.drawText(audioPositionText(audio, shown), TextStyle::Caption, {content.left, y + 78, content.right, y + 100},
                    palette::textSecondary, TextAlign::Centre);
  } else if (ours && audio.state == AudioPlayer::kError && !audio.message.empty()) {
    canvas.drawText(audio.message, TextStyle::Caption, {content.left, y + 48, content.right, y + 92},
                    palette::brandRed, TextAlign::Centre);
  }
}

}  // namespace

std::wstring entryDisplayName(const std::wstring& entryName) {
  // Keeps the part after the last '/', or the whole name when there is none; a name ending in '/'
  // gives an empty string.
  const size_t slash = entryName.rfind(L'/');
  return slash == std::wstring::npos ? entryName : entryName.substr(slash + 1);
}

// Counts lines by stepping past each '\n', and stops before starting a new line once 400 lines are
// counted, or once start has passed 24000 characters after at least one line, so a long first line
// is kept whole. The kept text ends just after the last counted line's newline. For example, 500
// short lines give 400 lines with cut set; empty text gives 0 lines, not cut; trailing text
// without a newline counts as one line.
VisibleText visibleTextLines(const std::wstring& text) {
  VisibleText out;
  size_t start = 0;
  while (start < text.size()) {
    if (out.lines == kMaxTextLines || (out.lines > 0 && start >= kMaxTextChars)) {
      out.cut = true;
      break;
    }
    const size_t feed = text.find(L'\n', start);
    start = feed == std::wstring::npos ? text.size() : feed + 1;
    ++out.lines;
  }
  out.text = text.substr(0, start);
  return out;
}

void drawPreviewSplitter(Canvas& canvas, const ViewerState& viewer, const Interaction& interaction, Rect splitter,
                         HitRegions& regions) {
  // The splitter is highlighted while it is dragged or hovered.
  const bool active = viewer.draggingSplitter || interaction.hoverId == Command::PreviewSplitter;
  canvas.fillRect(splitter, active ? palette::hoverOverlay : frame_colors::windowBackground);
  const float cx = (splitter.left + splitter.right) / 2;
  const float cy = (splitter.top + splitter.bottom) / 2;
  // Five grip dots, 6 px apart, centred on the splitter.
  for (float dy : {-12.0f, -6.0f, 0.0f, 6.0f, 12.0f})
    canvas.fillEllipse({cx, cy + dy}, 1.4f, active ? palette::brandRed : palette::divider);
  addHitRegion(regions, splitter, Command::PreviewSplitter, -1, false);
}

void drawPreviewPane(Canvas& canvas, const IconSet& icons, const ViewerState& viewer, const Interaction& interaction,
                     Rect pane, HitRegions& regions) {
  const PreviewResult& r = viewer.preview;
  // A selectedRow of -1 means no entry is picked.
  const bool picked = viewer.selectedRow != -1;
  canvas.fillRect(pane, palette::white);
  canvas.drawLine({pane.left, pane.top}, {pane.left, pane.bottom}, palette::divider, 1);

  std::wstring title = picked ? entryDisplayName(r.entryName) : i18n::translate("preview.pane");
  // 90 px of the width are kept for the margins and the close button.
  title = fitText(canvas, title, TextStyle::BodyStrong, pane.right - pane.left - 90);
  drawCentredText(canvas, title, TextStyle::BodyStrong, {pane.left + 18, pane.top, pane.right - 58, pane.top + 46},
                  palette::textPrimary, TextAlign::Leading);
  drawButton(canvas, icons, interaction, regions, {pane.right - 50, pane.top + 8, pane.right - 14, pane.top + 38}, L"",
             Command::TogglePreviewPane, ButtonStyle::Quiet, Icon::Close, true);
  canvas.drawLine({pane.left, pane.top + 46}, {pane.right, pane.top + 46}, palette::divider, 1);

  const bool failedState = r.state == PreviewState::Stopped || r.state == PreviewState::ProtectedEntry ||
                           r.state == PreviewState::Failed;
  const bool laterKind = r.kind == PreviewKind::Pdf || r.kind == PreviewKind::Media;
  const bool band = picked && r.state != PreviewState::Idle;
  // The band is 160 px for a failed PDF or media entry, which stacks two buttons, 112 px for any
  // other picked, non-idle entry, and only an 18 px margin when there is no band.
  const float h = !band ? 18 : (failedState && laterKind ? 160 : 112);
  const Rect content{pane.left + 18, pane.top + 64, pane.right - 18, pane.bottom - h};
  const float cx = (content.left + content.right) / 2;

  canvas.pushClip(content);
  size_t factLines = 0;
  // A picture needs both dimensions to be non-zero and pixel data present.
  const bool hasPicture = r.image.width && r.image.height && !r.image.pixels.empty();
  if (!picked) {
    drawStateMessage(canvas, content, i18n::translate("preview.nothing_picked"),
                     i18n::translate("preview.nothing_picked_body"));
  } else if (r.state == PreviewState::Ready && hasPicture &&
             (r.kind == PreviewKind::Image || laterKind)) {
    drawPicture(canvas, r, content);
  } else if (r.state == PreviewState::Ready && r.kind == PreviewKind::Text) {
    drawText(canvas, r, content);
  } else if (r.state == PreviewState::Ready && r.kind == PreviewKind::Folder) {
    canvas.drawIcon(icons, Icon::Folder, {cx - 22, content.top + 40, cx + 22, content.top + 84},
                    palette::textSecondary, 40);
    drawStateMessage(canvas, content, i18n::translate("preview.kind_folder"), i18n::translate("preview.folder_body"));
  } else if (r.state == PreviewState::Ready && r.kind == PreviewKind::Media) {
    factLines = drawMediaFacts(canvas, icons, r, content);
  } else if (r.state == PreviewState::Ready) {
    canvas.drawIcon(icons, Icon::Document, {cx - 20, content.top + 40, cx + 20, content.top + 80},
                    palette::brandRed, 36);
    drawStateMessage(canvas, content, r.typeLabel.empty() ? kindLabel(r.kind) : r.typeLabel,
                     i18n::translate("preview.unsupported_body"));
  } else {
    std::wstring stateTitle, stateBody;
    stateTexts(r.state, stateTitle, stateBody);
    drawStateMessage(canvas, content, stateTitle, r.message.empty() ? stateBody : r.message);
  }
  canvas.popClip();

  // The player is drawn after popClip, outside the content clip, and only for picked sound-only
  // media while audio is available.
  if (picked && r.kind == PreviewKind::Media && r.hasAudio && !r.hasVideo && viewer.audioAvailable)
    drawPlayer(canvas, icons, viewer, interaction, content, factLines, regions);

  // The band is drawn only when an entry is picked and its preview is not Idle.
  if (!band) return;
  const float x0 = pane.left + 18;
  const float x1 = pane.right - 18;
  const float w = x1 - x0;
  const float y0 = pane.bottom - h;
  canvas.drawLine({x0, y0}, {x1, y0}, palette::divider, 1);
  // Shows the type label or kind name, then a folder's full entry name or a file's size.
  std::wstring typeLine = (r.typeLabel.empty() ? kindLabel(r.kind) : r.typeLabel) + L"  \u00B7  " +
                          (r.kind == PreviewKind::Folder ? r.entryName : formatBytes(r.entrySize));
  canvas.drawText(fitText(canvas, typeLine, TextStyle::Caption, pane.right - pane.left - 36), TextStyle::Caption,
                  {x0, y0 + 10, x1, y0 + 32}, palette::textSecondary, TextAlign::Leading);
  // A modified time of 0 shows no date line.
  if (r.modified != 0)
    canvas.drawText(formatTimestamp(r.modified), TextStyle::Caption, {x0, y0 + 30, x1, y0 + 52},
                    palette::textSecondary, TextAlign::Leading);
  // PDFs and media offer Export; every other kind offers Extract.
  const bool exports = laterKind;
  const std::wstring actionLabel = i18n::translate(exports ? "preview.export" : "preview.extract");
  const Command action = exports ? Command::ExportPreviewed : Command::ExtractPreviewed;
  // A folder is extracted with everything it holds.
  const bool actionEnabled = !r.entryName.empty();
  const float bottom = pane.bottom;
  // The action button is as wide as its label needs, within the pane.
  const auto actionWidth = [&](float minimum) {
    // The button never grows wider than the band.
    return std::min(w, buttonWidthFor(canvas, actionLabel, Icon::Extract, minimum));
  };
  // The two buttons are stacked: the action at bottom-100..bottom-62 and retry at
  // bottom-52..bottom-14.
  if (failedState && laterKind) {
    drawButton(canvas, icons, interaction, regions, {x0, bottom - 100, x0 + actionWidth(228), bottom - 62},
               actionLabel, action, ButtonStyle::Secondary, Icon::Extract, actionEnabled);
    drawButton(canvas, icons, interaction, regions, {x0, bottom - 52, x0 + std::min(w, 140.0f), bottom - 14},
               i18n::translate("preview.retry"), Command::RetryPreview, ButtonStyle::Quiet, Icon::None, true);
  } else if (failedState) {
    // The retry button keeps what its own label needs; the action takes the rest it needs.
    const float retry = buttonWidthFor(canvas, i18n::translate("preview.retry"), Icon::None, 0);
    // The action width a is at least the smaller of 62% of (w - 10) and 168, and grows toward its
    // label's width while retry keeps its own. For example, with w = 300 and retry = 80:
    // min(179.8, 168) = 168; if the label needs 200, min(200, 210) = 200, so a = 200 and retry
    // gets the remaining 90 px.
    const float a = std::max(std::min((w - 10) * 0.62f, 168.0f), std::min(actionWidth(168), w - 10 - retry));
    drawButton(canvas, icons, interaction, regions, {x0, bottom - 52, x0 + a, bottom - 14}, actionLabel, action,
               ButtonStyle::Secondary, Icon::Extract, actionEnabled);
    drawButton(canvas, icons, interaction, regions, {x0 + a + 10, bottom - 52, x1, bottom - 14},
               i18n::translate("preview.retry"), Command::RetryPreview, ButtonStyle::Quiet, Icon::None, true);
  } else {
    // With no failure there is a single button, at least 228 px wide for Export and 200 px for
    // Extract.
    drawButton(canvas, icons, interaction, regions, {x0, bottom - 52, x0 + actionWidth(exports ? 228 : 200), bottom - 14},
               actionLabel, action, ButtonStyle::Secondary, Icon::Extract, actionEnabled);
  }
}

}  // namespace tolzeb::ui
