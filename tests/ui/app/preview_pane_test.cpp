/*
 * Paints the viewer page's preview pane on the fixture's recording canvas, then inspects the draw
 * calls and hit regions it leaves. Each test sets the viewer state by hand: the picked row, the
 * preview state and kind, the entry name, the media or page fields and the audio player's state.
 * It then calls paint and looks for texts, pictures, which command buttons exist and where they
 * sit relative to each other. The text-trimming and display-name helpers are tested first, without
 * a window.
 */
#include "ui/app/pages/viewer/preview_pane.h"

#include "app_window_fixture.h"
#include "ui/app/pages/viewer/preview_facts.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui::testing {
namespace {

class PreviewPaneTest : public AppWindowTest {
 protected:
  // Returns the first text call whose text equals wanted, or null when none was drawn.
  const DrawCall* drawnText(const std::wstring& wanted) const {
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == DrawCall::Kind::Text && call.text == wanted) return &call;
    }
    return nullptr;
  }
  // Every pixel draw, that is every picture, in draw order.
  std::vector<DrawCall> pictures() const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == DrawCall::Kind::Pixels) found.push_back(call);
    }
    return found;
  }
};

TEST(PreviewPaneText, KeepsAtMost400LinesOfAText) {
  std::wstring text;
  // 1000 lines of "line\n", five characters each; only the first 400 are kept, 2000 characters in
  // all, and the result is marked cut.
  for (int i = 0; i < 1000; ++i) text += L"line\n";
  VisibleText shown = visibleTextLines(text);
  EXPECT_TRUE(shown.cut);
  EXPECT_EQ(shown.lines, 400u);
  EXPECT_EQ(shown.text.size(), 400u * 5);

  VisibleText one = visibleTextLines(std::wstring(30000, L'x'));  // one long line stays whole
  EXPECT_FALSE(one.cut);
  EXPECT_EQ(one.text.size(), 30000u);

  // The second line after a first line of 23999 characters is dropped: one line kept, marked cut.
  VisibleText wide = visibleTextLines(std::wstring(23999, L'x') + L"\nnext");
  EXPECT_TRUE(wide.cut);
  EXPECT_EQ(wide.lines, 1u);

  // The display name is the part after the last '/', or the whole name when it has none.
  EXPECT_EQ(entryDisplayName(L"a/b/c.txt"), L"c.txt");
  EXPECT_EQ(entryDisplayName(L"c.txt"), L"c.txt");
}

TEST_F(PreviewPaneTest, NothingPickedHasNoActionBand) {
  window.state().page = Page::Viewer;
  paint();
  // With no row picked, the pane's toggle and splitter are present, but neither extract nor retry
  // is.
  EXPECT_NE(region(Command::TogglePreviewPane), nullptr);
  EXPECT_NE(region(Command::PreviewSplitter), nullptr);
  EXPECT_EQ(region(Command::ExtractPreviewed), nullptr);
  EXPECT_EQ(region(Command::RetryPreview), nullptr);
}

// "Extract it to open the files it holds": the folder's extract button is there to press.
TEST_F(PreviewPaneTest, AFolderOffersItsExtractButton) {
  PageState& s = window.state();
  s.page = Page::Viewer;
  window.pages().viewer.state().selectedRow = 0;
  window.pages().viewer.state().preview.state = PreviewState::Ready;
  window.pages().viewer.state().preview.kind = PreviewKind::Folder;
  window.pages().viewer.state().preview.entryName = L"docs/deep";
  paint();
  EXPECT_NE(region(Command::ExtractPreviewed), nullptr);
  EXPECT_EQ(region(Command::ExportPreviewed), nullptr);
}

TEST_F(PreviewPaneTest, AFailedPreviewOffersExtractAndTryAgain) {
  PageState& s = window.state();
  s.page = Page::Viewer;
  window.pages().viewer.state().selectedRow = 0;
  window.pages().viewer.state().preview.state = PreviewState::Failed;
  window.pages().viewer.state().preview.kind = PreviewKind::Other;
  window.pages().viewer.state().preview.entryName = L"dir/a.bin";
  paint();
  ASSERT_NE(region(Command::ExtractPreviewed), nullptr);
  ASSERT_NE(region(Command::RetryPreview), nullptr);
  // Extract sits to the left of "try again".
  EXPECT_LT(region(Command::ExtractPreviewed)->rect().right, region(Command::RetryPreview)->rect().left);

  window.pages().viewer.state().preview.kind = PreviewKind::Pdf;  // the export button stacks above "try again"
  paint();
  ASSERT_NE(region(Command::ExportPreviewed), nullptr);
  EXPECT_LT(region(Command::ExportPreviewed)->rect().bottom, region(Command::RetryPreview)->rect().top);
}

// A ready sound in the pane, the player available.
void showSound(PageState& s, ViewerState& viewer) {
  s.page = Page::Viewer;
  viewer.selectedRow = 0;
  PreviewResult& r = viewer.preview;
  r.state = PreviewState::Ready;
  r.kind = PreviewKind::Media;
  r.entryName = L"music/a.wav";
  r.hasAudio = true;
  r.audioCodec = L"PCM";
  r.durationKnown = true;
  r.durationSeconds = 125;
  viewer.audioAvailable = true;
}

TEST_F(PreviewPaneTest, ASoundShowsItsFactsLineByLine) {
  PageState& s = window.state();
  showSound(s, window.pages().viewer.state());
  PreviewResult& r = window.pages().viewer.state().preview;
  // 8000 Hz shows as 8 kHz.
  r.sampleRate = 8000;
  r.channels = 1;
  r.durationSeconds = 2;
  paint();
  // Collects the three fact texts in draw order, to check their spacing.
  std::vector<const DrawCall*> facts;
  for (const DrawCall& call : canvas.calls()) {
    if (call.kind == DrawCall::Kind::Text &&
        (call.text == audioFactsLine(r) || call.text == lengthLine(r) ||
         call.text == i18n::translate("preview.audio_has_no_picture"))) {
      facts.push_back(&call);
    }
  }
  ASSERT_EQ(facts.size(), 3u);
  EXPECT_EQ(facts[0]->text, L"PCM  \u00B7  8 kHz  \u00B7  Mono");
  // Each fact line sits 20 units below the one before it.
  EXPECT_EQ(facts[1]->rect.top, facts[0]->rect.top + 20);
  EXPECT_EQ(facts[2]->rect.top, facts[1]->rect.top + 20);
  EXPECT_NE(region(Command::ExportPreviewed), nullptr);  // media entries are exported, not extracted
}

// The same search as drawnText, taking the canvas as an argument.
const DrawCall* textCall(const RecordingCanvas& canvas, const std::wstring& text) {
  for (const DrawCall& call : canvas.calls())
    if (call.kind == DrawCall::Kind::Text && call.text == text) return &call;
  return nullptr;
}

TEST_F(PreviewPaneTest, ThePlayerFollowsTheStateOfItsSound) {
  const std::wstring unplayable = L"This audio could not be played.";
  struct Case {
    const char* what;
    uint8_t state;
    std::wstring entry;
    double position, duration;
    std::wstring message;
    const char* label;
    bool clickable;
    std::wstring positionText;  // empty: no position bar
  } cases[] = {
      {"nothing loaded", AudioPlayer::kNone, L"", 0, 0, L"", "preview.play", true, L""},
      {"loading", AudioPlayer::kLoading, L"music/a.wav", 0, 0, L"", "preview.loading", false, L""},
      {"playing", AudioPlayer::kPlaying, L"music/a.wav", 65, 125, L"", "preview.pause", true, L"1:05 / 2:05"},
      {"paused", AudioPlayer::kPaused, L"music/a.wav", 65, 125, L"", "preview.play", true, L"1:05 / 2:05"},
      {"ended", AudioPlayer::kEnded, L"music/a.wav", 125, 125, L"", "preview.play_again", true, L"2:05 / 2:05"},
      {"length unknown yet", AudioPlayer::kPlaying, L"music/a.wav", 3, 0, L"", "preview.pause", true, L""},
      {"failed", AudioPlayer::kError, L"music/a.wav", 0, 0, unplayable, "preview.play", true, L""},
      {"another entry's sound", AudioPlayer::kPlaying, L"b.wav", 65, 125, L"", "preview.play", true, L""},
  };
  // The player state decides the button's caption and whether the position bar shows. A player on
  // b.wav while the pane shows music/a.wav gets "play" and no position, like the nothing-loaded
  // case. A duration of 0 also hides the bar.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageState& s = window.state();
    showSound(s, window.pages().viewer.state());
    // Built in field order: state, entry, position, duration, message.
    window.pages().viewer.state().audio = AudioPlayer::State{c.state, c.entry, c.position, c.duration, c.message};
    paint();
    const DrawCall* label = textCall(canvas, i18n::translate(c.label));
    ASSERT_NE(label, nullptr);
    const DrawCall* firstFact = textCall(canvas, audioFactsLine(window.pages().viewer.state().preview));
    ASSERT_NE(firstFact, nullptr);
    const HitRegion* button = region(Command::PlayAudio);
    EXPECT_EQ(button != nullptr, c.clickable);
    if (button) {
      // E.g. a first fact at top 100 puts the button at 100 + 60 + 14 = 174.
      EXPECT_FLOAT_EQ(button->top, firstFact->rect.top + 3 * 20 + 14) << "below the three fact lines";
    }
    // A seek region exists exactly when the case expects a position text.
    EXPECT_EQ(region(Command::AudioSeek) != nullptr, !c.positionText.empty());
    if (!c.positionText.empty()) {
      EXPECT_NE(textCall(canvas, c.positionText), nullptr);
    }
    const DrawCall* message = textCall(canvas, unplayable);
    EXPECT_EQ(message != nullptr, !c.message.empty());
    if (message) {
      // The failure message is drawn in the brand red.
      EXPECT_EQ(message->color, palette::brandRed);
    }
  }
}

TEST_F(PreviewPaneTest, ThePositionBarFollowsADragAndThePlayerNeedsAnEngine) {
  PageState& s = window.state();
  showSound(s, window.pages().viewer.state());
  window.pages().viewer.state().audio = AudioPlayer::State{AudioPlayer::kPlaying, L"music/a.wav", 65, 125, L""};
  window.pages().viewer.state().draggingSeek = true;
  // While dragging, the position text shows seekTarget, 30 s as 0:30, in place of the player's 65
  // s.
  window.pages().viewer.state().seekTarget = 30;
  paint();
  EXPECT_NE(textCall(canvas, L"0:30 / 2:05"), nullptr);

  // Without audioAvailable, neither the play button nor the pause caption is drawn.
  window.pages().viewer.state().audioAvailable = false;
  paint();
  EXPECT_EQ(region(Command::PlayAudio), nullptr);
  EXPECT_EQ(textCall(canvas, i18n::translate("preview.pause")), nullptr);
}

TEST_F(PreviewPaneTest, AVideoFrameHasThreeFactLinesUnderIt) {
  PageState& s = window.state();
  s.page = Page::Viewer;
  window.pages().viewer.state().selectedRow = 0;
  PreviewResult& r = window.pages().viewer.state().preview;
  r.state = PreviewState::Ready;
  r.kind = PreviewKind::Media;
  r.entryName = L"clips/a.avi";
  r.generation = 7;  // the key the renderer keeps the picture under
  r.hasVideo = true;
  r.videoWidth = 64;
  r.videoHeight = 48;
  r.frameRate = 10;
  r.videoCodec = L"Motion JPEG";
  r.durationKnown = true;
  r.durationSeconds = 1;
  r.image.width = r.image.sourceWidth = 64;
  r.image.height = r.image.sourceHeight = 48;
  r.image.stride = 64 * 4;
  // 64 x 48 pixels of 4 bytes each, all set to 0x80.
  r.image.pixels.assign(size_t(64) * 4 * 48, 0x80);
  paint();
  const std::vector<DrawCall> frames = pictures();
  ASSERT_EQ(frames.size(), 1u);
  const DrawCall* video = drawnText(videoFactsLine(r));
  const DrawCall* length = drawnText(lengthLine(r));
  ASSERT_NE(video, nullptr);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(video->text, L"Motion JPEG  \u00B7  64 x 48  \u00B7  10 fps");
  // The silent video's empty audio line keeps its place between the two.
  EXPECT_EQ(length->rect.top, video->rect.top + 40);
  // The fact lines start at or below the frame's bottom edge.
  EXPECT_GE(video->rect.top, frames[0].rect.bottom);
  // With an image present, the no-frame text is not drawn.
  EXPECT_EQ(drawnText(i18n::translate("preview.no_video_frame")), nullptr);

  // A PDF page has its one line, and no media lines.
  r = PreviewResult{};
  r.state = PreviewState::Ready;
  r.kind = PreviewKind::Pdf;
  r.entryName = L"docs/a.pdf";
  r.generation = 8;
  r.pageCount = 3;
  r.pageWidth = 595;
  r.pageHeight = 842;
  // An 8 x 8 picture, 32 bytes a row, 256 bytes in all.
  r.image.width = r.image.height = 8;
  r.image.stride = 32;
  r.image.pixels.assign(256, 0xFF);
  paint();
  EXPECT_EQ(pictures().size(), 1u);
  EXPECT_NE(drawnText(pdfFactsLine(r)), nullptr);
  EXPECT_EQ(drawnText(lengthLine(r)), nullptr);
  EXPECT_EQ(region(Command::PlayAudio), nullptr) << "a video or a page has no player";
}

}  // namespace
}  // namespace tolzeb::ui::testing
