/*
 * Builds the short fact lines the preview pane shows for a PDF page, a video stream, an audio
 * stream, a media length and the audio player's position. Each line joins translated words and
 * fixed-format numbers with i18n::kFactSeparator. The video and audio lines come back empty when
 * their stream is absent, and the position text adds the length only when the player reports a
 * positive duration.
 */
#include "ui/app/pages/viewer/preview_facts.h"

#include <cstdio>

#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {


// Fixed, language-independent number formats; snprintf keeps them the same on every platform.
std::wstring formatted(const char* format, double value) {
  // Numbers longer than the 63 characters the buffer holds are cut short by snprintf rather than
  // overrunning it.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// A count below 2, including 0, uses the single-page text instead of "page_of".
std::wstring pdfFactsLine(const PreviewResult& r) {
  std::wstring line =
      r.pageCount < 2
          ? i18n::translate("preview.page_one")
          : i18n::translateWithArgs("preview.page_of", {i18n::Arg("count", i18n::formatInteger(r.pageCount))});
  // The size is added only when both sides are positive, rounded to whole points, e.g. 595.3 by
  // 841.9 gives "595 x 842 pt".
  if (r.pageWidth > 0 && r.pageHeight > 0) {
    char text[96];
    line += i18n::kFactSeparator;
    std::snprintf(text, sizeof text, "%.0f x %.0f pt", double(r.pageWidth), double(r.pageHeight));
    line += std::wstring(text, text + std::char_traits<char>::length(text));
  }
  return line;
}

std::wstring videoFactsLine(const PreviewResult& r) {
  if (!r.hasVideo) return L"";
  std::wstring line = r.videoCodec.empty() ? i18n::translate("preview.video") : r.videoCodec;
  if (r.videoWidth != 0 && r.videoHeight != 0) {
    line += i18n::kFactSeparator + std::to_wstring(r.videoWidth) + L" x " + std::to_wstring(r.videoHeight);
  }
  // %.4g keeps at most four significant digits: 29.97 stays "29.97 fps", while 23.976 becomes
  // "23.98 fps".
  if (r.frameRate > 0) line += i18n::kFactSeparator + formatted("%.4g fps", r.frameRate);
  return line;
}

std::wstring audioFactsLine(const PreviewResult& r) {
  if (!r.hasAudio) return L"";
  std::wstring line = r.audioCodec.empty() ? i18n::translate("preview.audio") : r.audioCodec;
  // The rate is shown in kHz, e.g. 44100 becomes 44.1 and then "44.1 kHz"; a rate of 0 adds
  // nothing.
  if (r.sampleRate != 0) line += i18n::kFactSeparator + formatted("%.4g kHz", r.sampleRate / 1000.0);
  // One or two channels are named, more are counted, and 0 adds no channel fact.
  if (r.channels == 1) {
    line += i18n::kFactSeparator + i18n::translate("preview.mono");
  } else if (r.channels == 2) {
    line += i18n::kFactSeparator + i18n::translate("preview.stereo");
  } else if (r.channels > 2) {
    line += i18n::kFactSeparator + i18n::formatCount(i18n::CountedKey("preview.channels"), int64_t(r.channels));
  }
  return line;
}

std::wstring lengthLine(const PreviewResult& r) {
  if (!r.durationKnown) return i18n::translate("preview.length_unknown");
  return i18n::translateWithArgs("preview.length", {i18n::Arg("duration", formatDuration(r.durationSeconds))});
}

std::wstring audioPositionText(const AudioPlayer::State& state, double position) {
  // A duration of zero or less counts as unknown, so only the position is shown.
  if (state.duration <= 0) return formatDuration(position);
  return formatDuration(position) + L" / " + formatDuration(state.duration);
}

}  // namespace tolzeb::ui
