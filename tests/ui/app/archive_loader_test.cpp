// A ".zeb" whose header cannot be read for its lock flag at the moment a page opens it (another
// program holds it): the viewer and the tools page stop there and say so, the extract page takes
// it as unlocked and lists it.
#include <gtest/gtest.h>

#include <functional>

#include "app_window_fixture.h"
#include "sample_archives.h"
#include "ui/app/pages/extract/extract_page.h"

namespace tolzeb::ui::testing {
namespace {

constexpr wchar_t kUnreadableHeaderText[] = L"A file could not be read or written";

// The real engine over the sample archives, except that the lock flag of the plain ".zeb" cannot
// be read. It exists before the window that is given it.
struct HeldHeaderWorld {
  HeldHeaderWorld() {
    engine = linkedEngine();
    engine.probeZebArchive = [this](const std::wstring& path) -> Result<bool> {
      if (path == samples.zeb()) return Failure{StatusCode::io_failure, L"the file is in use"};
      return linkedEngine().probeZebArchive(path);
    };
  }

  SampleArchives samples;
  EngineCalls engine;
};

// What a page shows of the archive it opened.
struct ShownArchive {
  bool listed = false;
  uint64_t entries = 0;
  std::wstring message;
};

class UnreadableHeaderOnPages : public HeldHeaderWorld, public AppWindowTest {
 protected:
  UnreadableHeaderOnPages()
      : AppWindowTest(TaskRunnerServices{.engine = &engine}, platformAudioServices(), defaultPreviewServices()) {}
};

TEST_F(UnreadableHeaderOnPages, TheViewerAndToolsStopWithTheMessageAndTheExtractPageLists) {
  struct Case {
    const char* page;
    std::function<void(AppWindow&, const std::wstring&)> open;
    std::function<ShownArchive(AppWindow&)> shown;
    bool lists;
  } cases[] = {
      {"viewer", [](AppWindow& w, const std::wstring& path) { w.pages().viewer.open(path); },
       [](AppWindow& w) {
         const ViewerState& viewer = w.pages().viewer.state();
         return ShownArchive{viewer.listed, viewer.entries.size(), viewer.message};
       },
       false},
      {"tools", [](AppWindow& w, const std::wstring& path) { w.pages().tools.load(path); },
       [](AppWindow& w) {
         const ToolsState& tools = w.pages().tools.state();
         return ShownArchive{tools.listed, tools.entryCount, tools.message};
       },
       false},
      {"extract",
       [](AppWindow& w, const std::wstring& path) {
         w.pages().extract.state().archive = path;
         w.pages().extract.load();
       },
       [](AppWindow& w) {
         const ExtractState& extract = w.pages().extract.state();
         return ShownArchive{extract.listed, extract.entryCount, extract.infoMessage};
       },
       true},
  };
  Result<ArchiveListing> listing = linkedEngine().listAnyArchive(samples.zeb(), ArchiveKind::zeb, nullptr, {});
  ASSERT_TRUE(listing.hasValue());
  for (const Case& c : cases) {
    // A readable archive first: what it listed must not stay behind.
    c.open(window, samples.zip());
    ASSERT_TRUE(c.shown(window).listed) << c.page;

    c.open(window, samples.zeb());
    const ShownArchive shown = c.shown(window);
    EXPECT_EQ(shown.listed, c.lists) << c.page;
    if (c.lists) {
      EXPECT_EQ(shown.entries, listing->entries.size()) << c.page;
      EXPECT_TRUE(shown.message.empty()) << c.page;
    } else {
      EXPECT_EQ(shown.entries, 0u) << c.page;
      EXPECT_EQ(shown.message, kUnreadableHeaderText) << c.page;
    }
  }
}

// A protected archive chosen on the extract page: the folder beside it is proposed at once, so the
// password is all that is left to give; Enter in the password field lists it with that password, and
// the form is ready. A folder standing at the name is proposed as it is; the next start of a task
// made new folder goes into it.
class ProtectedArchiveOnTheExtractPage : public AppWindowTest {
 protected:
  SampleArchives samples;
};

TEST_F(ProtectedArchiveOnTheExtractPage, EnterAfterThePasswordListsItAndTheFolderIsProposed) {
  ExtractPage& page = window.pages().extract;
  page.state().archive = samples.lockedZeb();
  page.load();
  ExtractState& extract = page.state();
  EXPECT_TRUE(extract.locked);
  EXPECT_FALSE(extract.listed);
  EXPECT_EQ(extract.destination, samples.path(L"locked"));
  EXPECT_EQ(extract.proposedNewFolder, extract.destination);
  EXPECT_FALSE(extractFormReady(extract));

  extract.password.insert(L"correct horse", kTextFieldLimit);
  EXPECT_TRUE(page.fieldKey(Command::ExtractPassword, keys::kEnter));
  EXPECT_TRUE(extract.listed);
  const Result<ArchiveListing> listing =
      linkedEngine().listAnyArchive(samples.lockedZeb(), ArchiveKind::zeb, samplePassword(), {});
  ASSERT_TRUE(listing.hasValue());
  EXPECT_EQ(extract.entryCount, listing->entries.size());
  EXPECT_TRUE(extract.infoMessage.empty());
  EXPECT_TRUE(extractFormReady(extract));
  // The extraction makes the proposed folder new.
  EXPECT_EQ(extractRequest(extract, window.services().settings()).freeNameBase, L"locked");
  EXPECT_FALSE(page.fieldKey(Command::ExtractPassword, keys::kEscape));
}

}  // namespace
}  // namespace tolzeb::ui::testing
