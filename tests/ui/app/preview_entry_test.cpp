/*
 * Tests that picking a row in the viewer asks the preview worker for that entry, and how the pick
 * reacts to a row out of range, a hidden preview pane and another archive being opened. Each test
 * sets a listing by hand: a zip path under /nowhere holding the single folder docs. It then calls
 * previewEntry and waits for the worker to go idle. Last, it passes previewReady to the viewer
 * page itself, since no window message arrives here.
 */
#include <chrono>
#include <thread>

#include "app_window_fixture.h"

namespace tolzeb::ui::testing {
namespace {

class PreviewEntryTest : public AppWindowTest {
 protected:
  // Row 0 is the one folder entry; any other row is out of range.
  void listFolder() {
    ViewerState& viewer = window.pages().viewer.state();
    viewer.archive = L"/nowhere/a.zip";
    viewer.kind = ArchiveKind::zip;
    viewer.listed = true;
    ListedEntry folder;
    folder.path = L"docs";
    folder.isDirectory = true;
    viewer.entries = {folder};
  }
  // The window gets no PreviewReady natively: wait for the worker, then hand the message in.
  void finishPreview() {
    // Polls every millisecond for up to ten seconds; the assert fails the test if the worker is
    // still busy after that.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.services().preview().busy() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(window.services().preview().busy());
    window.pages().viewer.previewReady();
  }
};

TEST_F(PreviewEntryTest, APickedRowIsReadAndShown) {
  listFolder();
  window.pages().viewer.previewEntry(0);
  EXPECT_EQ(window.pages().viewer.state().selectedRow, 0);
  // Asked for: reading, or already ready when the worker was quicker than the window's snapshot.
  EXPECT_NE(window.pages().viewer.state().preview.state, PreviewState::Idle);
  finishPreview();
  EXPECT_EQ(window.pages().viewer.state().preview.state, PreviewState::Ready);
  EXPECT_EQ(window.pages().viewer.state().preview.kind, PreviewKind::Folder);
}

TEST_F(PreviewEntryTest, AnInvalidRowClearsThePick) {
  listFolder();
  window.pages().viewer.previewEntry(0);
  finishPreview();
  // Row 5 is past the single entry, so the pick becomes -1 and the preview goes back to idle.
  window.pages().viewer.previewEntry(5);
  EXPECT_EQ(window.pages().viewer.state().selectedRow, -1);
  EXPECT_EQ(window.pages().viewer.state().preview.state, PreviewState::Idle);
}

TEST_F(PreviewEntryTest, AHiddenPanePicksWithoutAsking) {
  listFolder();
  // The first toggle hides the pane, which starts shown.
  window.onCommand(Command::TogglePreviewPane, -1);
  ASSERT_FALSE(window.pages().viewer.state().paneShown);
  window.pages().viewer.previewEntry(0);
  EXPECT_EQ(window.pages().viewer.state().selectedRow, 0);
  EXPECT_EQ(window.pages().viewer.state().preview.state, PreviewState::Idle);
  window.onCommand(Command::TogglePreviewPane, -1);  // shown again: the picked row is asked for
  EXPECT_NE(window.pages().viewer.state().preview.state, PreviewState::Idle);
  finishPreview();
  EXPECT_EQ(window.pages().viewer.state().preview.kind, PreviewKind::Folder);
}

TEST_F(PreviewEntryTest, OpeningAnotherArchiveDropsThePreview) {
  listFolder();
  window.pages().viewer.previewEntry(0);
  finishPreview();
  // Opening another path drops the old pick and preview whatever that open finds.
  window.pages().viewer.open(L"/nowhere/other.zip");
  EXPECT_EQ(window.pages().viewer.state().preview.state, PreviewState::Idle);
  EXPECT_EQ(window.pages().viewer.state().selectedRow, -1);
}

}  // namespace
}  // namespace tolzeb::ui::testing
