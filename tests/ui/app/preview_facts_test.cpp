/*
 * Checks the one-line summaries the preview pane draws for a media or PDF entry, with the language
 * set to en-US in SetUp and restored afterwards by the StateGuard. A table of PreviewResult
 * values, each built from a default with a few fields set, gives the expected video and audio
 * lines. A second test covers the length line, the PDF page line and the audio position text.
 */
#include "ui/app/pages/viewer/preview_facts.h"

#include <gtest/gtest.h>

#include "ui/foundation/format.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

class PreviewFactsTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::initialise(L"en-US"); }
  i18n::testing::StateGuard languageGuard;
};

TEST_F(PreviewFactsTest, FactLines) {
  struct Case {
    const char* what;
    PreviewResult result;
    std::wstring video;
    std::wstring audio;
  };
  // Builds a default PreviewResult and applies one lambda to it, so each case sets only the fields
  // it tests.
  auto make = [](auto change) {
    PreviewResult r;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"nothing", PreviewResult{}, L"", L""},
      {"full video", make([](PreviewResult& r) {
         r.hasVideo = true;
         r.videoCodec = L"H.264";
         r.videoWidth = 1920;
         r.videoHeight = 1080;
         // 30000/1001 is about 29.97, and the line shows it as 29.97 fps.
         r.frameRate = 30000.0 / 1001;
       }),
       L"H.264  \u00B7  1920 x 1080  \u00B7  29.97 fps", L""},
      {"video of unknown codec and size", make([](PreviewResult& r) { r.hasVideo = true; }), L"Video", L""},
      {"stereo", make([](PreviewResult& r) {
         r.hasAudio = true;
         r.audioCodec = L"PCM";
         // 44100 Hz shows as 44.1 kHz; 48000 below shows as 48 kHz, with no decimal.
         r.sampleRate = 44100;
         r.channels = 2;
       }),
       L"", L"PCM  \u00B7  44.1 kHz  \u00B7  Stereo"},
      {"mono without a rate", make([](PreviewResult& r) {
         r.hasAudio = true;
         r.channels = 1;
       }),
       L"", L"Audio  \u00B7  Mono"},
      {"surround, no channel count", make([](PreviewResult& r) {
         r.hasAudio = true;
         r.audioCodec = L"AAC";
         r.sampleRate = 48000;
         // Six channels get no name, so the count itself is shown.
         r.channels = 6;
       }),
       L"", L"AAC  \u00B7  48 kHz  \u00B7  6 channels"},
      {"channels unknown", make([](PreviewResult& r) {
         r.hasAudio = true;
         // With neither rate nor channel count, only the codec remains.
         r.audioCodec = L"MP3";
       }),
       L"", L"MP3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(videoFactsLine(c.result), c.video) << c.what;
    EXPECT_EQ(audioFactsLine(c.result), c.audio) << c.what;
  }
}

TEST_F(PreviewFactsTest, LengthPagesAndPosition) {
  PreviewResult r;
  // The unknown-length text is used until durationKnown is set.
  EXPECT_EQ(lengthLine(r), i18n::translate("preview.length_unknown"));
  r.durationKnown = true;
  r.durationSeconds = 75;
  EXPECT_EQ(lengthLine(r), L"Length " + formatDuration(75));

  PreviewResult pdf;
  // A single page shows no "of" count and no page size.
  pdf.pageCount = 1;
  EXPECT_EQ(pdfFactsLine(pdf), L"Page 1");
  pdf.pageCount = 12;
  // 595.3 by 841.9 points are rounded to 595 x 842.
  pdf.pageWidth = 595.3f;
  pdf.pageHeight = 841.9f;
  EXPECT_EQ(pdfFactsLine(pdf), L"Page 1 of 12  \u00B7  595 x 842 pt");

  AudioPlayer::State state;
  // With a duration of 0, only the position is shown; once the duration is 200, the total follows
  // after " / ".
  EXPECT_EQ(audioPositionText(state, 3), formatDuration(3));
  state.duration = 200;
  EXPECT_EQ(audioPositionText(state, 3), formatDuration(3) + L" / " + formatDuration(200));
}

}  // namespace
}  // namespace tolzeb::ui
