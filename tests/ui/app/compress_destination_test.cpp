// Where the compress page writes: a proposed name is one at which nothing stands and no open task
// is to write; what stands at the destination when Start is pressed is replaced only when the user
// said so, in the save dialog or in the question Start asks; and a second task for one file is
// refused, naming the first.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "dialog_apartment.h"
#include "engine/core/fs.h"
#include "sample_archives.h"
#include "support/scratch_tree.h"
#include "task_test_support.h"
#include "ui/foundation/file_dialogs.h"

namespace tolzeb::ui::testing {
namespace {

const std::wstring kCreates = L"creates";

// The engine's creates write nothing: each notes the file it was asked to write and ends at once,
// or, while `holdCreates` is set, waits until the test ends so that its task stays open.
struct RecordedCreates {
  RecordedCreates() {
    engine.createArchive = [this](const Sources&, const OutputName& output, const CompressionOptions&,
                                  const ProgressCallback& progress) -> Result<ArchiveStats> {
      {
        std::lock_guard<std::mutex> lock(mutex);
        outputs.push_back(output);
      }
      if (holdCreates) return work.run(kCreates, progress);
      return ArchiveStats();
    };
  }
  TaskRunnerServices services() {
    TaskRunnerServices result;
    result.engine = &engine;
    return result;
  }
  // The archive the n-th create (1-based) was asked to write, once it has begun.
  OutputName output(size_t n) {
    OutputName written(L"");
    const bool began = eventually([&] {
      std::lock_guard<std::mutex> lock(mutex);
      if (outputs.size() < n) return false;
      written = outputs[n - 1];
      return true;
    });
    EXPECT_TRUE(began) << "create " << n << " never began";
    return written;
  }

  EngineCalls engine;
  FakeWork work;
  std::atomic<bool> holdCreates{false};
  std::mutex mutex;
  std::vector<OutputName> outputs;
};

class CompressDestination : public RecordedCreates, public AppWindowTest {
 protected:
  CompressDestination() : AppWindowTest(services(), platformAudioServices(), defaultPreviewServices()) {}
  ~CompressDestination() override {
    work.allowFinish(kCreates);
    window.stopWorkers();
    setFileDialogAnswererForTesting({});
  }

  CompressState& form() { return window.pages().compress.state(); }
  // A folder of its own for each case, holding the source "photos".
  std::wstring caseFolder(const std::wstring& name) {
    const std::wstring place = folder / name;
    EXPECT_TRUE(createDirectories(joinPath(place, L"photos")).ok());
    return place;
  }
  // A new form with the source of `place`: the page proposes its destination.
  void newForm(const std::wstring& place) {
    form().sources.clear();
    form().destination.clear();
    window.pages().compress.addSources({joinPath(place, L"photos")});
  }
  void start() { window.onCommand(Command::StartCompress, -1); }
  std::vector<TaskEntry> entries() { return window.services().taskRunner().entries(); }
  // Waits until every queued task has ended.
  void waitAllEnded() {
    EXPECT_TRUE(eventually([&] { return window.services().taskRunner().openCount() == 0; }));
  }
  void answerSaveDialog(const std::wstring& path) {
    setFileDialogAnswererForTesting(
        [path](const FileDialogRequest&, const PreparedFileDialog&) -> std::optional<std::vector<std::wstring>> {
          return std::vector<std::wstring>{path};
        });
  }
  // Whether the engine was asked to write `archive` replacing nothing, as a task does that takes a
  // free name: whatever appears there before the archive is placed is kept.
  static bool replacingNothing(const OutputName& written, const std::wstring& archive) {
    return written.path == archive && written.nextFreeName;
  }

  DialogApartment apartment;
};

TEST_F(CompressDestination, AProposalIsTheFirstNameAtWhichNothingStandsAndNoOpenTaskWrites) {
  holdCreates = true;
  struct Case {
    const char* what;
    std::vector<std::wstring> files;    // names of files beside the source
    std::vector<std::wstring> folders;  // names of folders beside it
    std::vector<std::wstring> queued;   // archives open creates are to write there
    std::wstring proposed;
  } cases[] = {
      {"nothing there", {}, {}, {}, L"photos.zeb"},
      {"an archive of that name", {L"photos.zeb"}, {}, {}, L"photos (2).zeb"},
      {"a folder of that name", {}, {L"photos.zeb"}, {}, L"photos (2).zeb"},
      {"two numbers taken", {L"photos.zeb", L"photos (2).zeb"}, {}, {}, L"photos (3).zeb"},
      {"a create queued for that name", {}, {}, {L"photos.zeb"}, L"photos (2).zeb"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring place = caseFolder(L"case" + std::to_wstring(++n));
    for (const std::wstring& name : c.files) writeFile(joinPath(place, name), "someone's");
    for (const std::wstring& name : c.folders) ASSERT_TRUE(createDirectories(joinPath(place, name)).ok());
    for (const std::wstring& name : c.queued) {
      TaskRequest create;
      create.kind = TaskKind::Create;
      create.sources = {joinPath(place, L"photos")};
      create.path = joinPath(place, name);
      ASSERT_NE(window.services().queueTask(create), 0u);
    }
    newForm(place);
    EXPECT_EQ(form().destination, joinPath(place, c.proposed));
  }
}

// Each format proposes its own first free name: a number taken for one extension is not carried
// to another. A destination the user chose keeps its name and takes the new extension.
TEST_F(CompressDestination, AnotherFormatProposesAFreeNameWithItsExtension) {
  struct Case {
    const char* what;
    std::vector<std::wstring> files;                        // beside the source
    std::vector<std::pair<Command, std::wstring>> choices;  // a format, and the name it proposes
  } cases[] = {
      {"the .zip taken",
       {L"photos.zip"},
       {{Command::FormatZip, L"photos (2).zip"},
        {Command::Format7z, L"photos.7z"},
        {Command::FormatZeb, L"photos.zeb"}}},
      {"numbers of .zeb taken, none of .zip",
       {L"photos.zeb", L"photos (3).zeb", L"photos (4).zeb"},
       {{Command::FormatZip, L"photos.zip"},
        {Command::FormatZeb, L"photos (2).zeb"},
        {Command::Format7z, L"photos.7z"}}},
      {"the next run, after a .zip was made",
       {L"photos.zeb", L"photos (3).zeb", L"photos (4).zeb", L"photos.zip"},
       {{Command::FormatZip, L"photos (2).zip"}, {Command::FormatZeb, L"photos (2).zeb"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring place = caseFolder(L"formats" + std::to_wstring(++n));
    for (const std::wstring& name : c.files) writeFile(joinPath(place, name), "someone's");
    form().format = ArchiveKind::zeb;
    newForm(place);
    EXPECT_EQ(lastComponent(form().destination),
              c.files.empty() || c.files[0] != L"photos.zeb" ? L"photos.zeb" : L"photos (2).zeb");
    for (const auto& [format, proposed] : c.choices) {
      window.onCommand(format, -1);
      EXPECT_EQ(form().destination, joinPath(place, proposed));
    }
  }

  const std::wstring place = caseFolder(L"chosen");
  form().format = ArchiveKind::zeb;
  newForm(place);
  answerSaveDialog(joinPath(place, L"holiday (2).zeb"));
  window.onCommand(Command::ChooseCompressDestination, -1);
  window.onCommand(Command::FormatZip, -1);
  EXPECT_EQ(form().destination, joinPath(place, L"holiday (2).zip"));
}

// What has appeared at a proposed name by the start is asked about: replaced, kept beside the new
// archive under a free name, or the start called off. A name that is still free is written replacing
// nothing, so that what appears there before the task ends is kept too.
TEST_F(CompressDestination, WhatStandsAtTheDestinationIsReplacedOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* what;
    std::wstring proposed;  // photos.zeb, or photos (2).zeb when photos.zeb stands already
    bool fileAppears;
    int answer;
    bool queued;
    std::wstring destination;  // the form's, afterwards
    bool replaces;             // the engine writes the destination itself
  } cases[] = {
      {"a free name", L"photos.zeb", false, -1, true, L"photos.zeb", false},
      {"cancel", L"photos.zeb", true, -1, false, L"photos.zeb", false},
      {"replace", L"photos.zeb", true, 0, true, L"photos.zeb", true},
      {"keep both", L"photos.zeb", true, 1, true, L"photos (2).zeb", false},
      {"keep both of a numbered name", L"photos (2).zeb", true, 1, true, L"photos (3).zeb", false},
  };
  int n = 0;
  size_t creates = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring place = caseFolder(L"case" + std::to_wstring(++n));
    if (c.proposed != L"photos.zeb") writeFile(joinPath(place, L"photos.zeb"), "the first archive");
    newForm(place);
    ASSERT_EQ(form().destination, joinPath(place, c.proposed));
    if (c.fileAppears) writeFile(joinPath(place, c.proposed), "an older backup");
    host->questions.clear();
    host->answer = c.answer;
    start();

    if (c.fileAppears) {
      ASSERT_EQ(host->questions.size(), 1u);
      const std::wstring free = c.proposed == L"photos.zeb" ? L"photos (2).zeb" : L"photos (3).zeb";
      EXPECT_EQ(host->questions[0].text, L"There is already a file named " + c.proposed + L" in this folder:\n\n" +
                                             place + L"\n\nReplace it with the new archive, or keep both and save " +
                                             L"the new archive as " + free + L"?");
      EXPECT_EQ(host->questions[0].answers, (std::vector<std::wstring>{L"Replace", L"Keep both"}));
      EXPECT_EQ(host->questions[0].cancel, L"Cancel");
    } else {
      EXPECT_TRUE(host->questions.empty());
    }
    const std::wstring destination = joinPath(place, c.destination);
    EXPECT_EQ(form().destination, destination);
    if (c.queued) {
      const OutputName written = output(++creates);
      EXPECT_EQ(entries().back().snapshot.outputPath, destination);
      EXPECT_TRUE(c.replaces ? written.path == destination && !written.nextFreeName
                             : replacingNothing(written, destination))
          << tolzeb::testing::printable(written.path);
    }
    EXPECT_EQ(entries().size(), creates);
    waitAllEnded();
  }
}

TEST_F(CompressDestination, AFolderInTheWayIsNotOfferedForReplacing) {
  const std::wstring place = caseFolder(L"folder");
  newForm(place);
  ASSERT_TRUE(createDirectories(joinPath(place, L"photos.zeb")).ok());
  host->answer = 0;
  start();
  ASSERT_EQ(host->questions.size(), 1u);
  EXPECT_EQ(host->questions[0].text, L"There is already a folder named photos.zeb in this folder:\n\n" + place +
                                         L"\n\nKeep it, and save the new archive as photos (2).zeb?");
  EXPECT_EQ(host->questions[0].answers, std::vector<std::wstring>{L"Keep both"});
  EXPECT_EQ(form().destination, joinPath(place, L"photos (2).zeb"));
  EXPECT_TRUE(replacingNothing(output(1), joinPath(place, L"photos (2).zeb")));
}

// The save dialog asks before it returns a file that exists: that answer holds for the next start,
// and for no other.
TEST_F(CompressDestination, AReplaceAgreedInTheSaveDialogHoldsForOneStart) {
  const std::wstring place = caseFolder(L"dialog");
  const std::wstring backup = joinPath(place, L"backup.zeb");
  const std::wstring fresh = joinPath(place, L"fresh.zeb");
  writeFile(backup, "an older backup");
  newForm(place);

  answerSaveDialog(backup);
  window.onCommand(Command::ChooseCompressDestination, -1);
  start();
  EXPECT_TRUE(host->questions.empty());
  const OutputName written = output(1);
  EXPECT_EQ(written.path, backup);
  EXPECT_FALSE(written.nextFreeName);
  waitAllEnded();
  start();
  EXPECT_EQ(host->questions.size(), 1u) << "the agreement went with the first start";
  EXPECT_EQ(entries().size(), 1u);

  // A name that was free when chosen is asked about once something stands there.
  answerSaveDialog(fresh);
  window.onCommand(Command::ChooseCompressDestination, -1);
  writeFile(fresh, "someone's");
  start();
  EXPECT_EQ(host->questions.size(), 2u);
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(CompressDestination, ASecondTaskForTheSameArchiveIsRefusedNamingTheFirst) {
  holdCreates = true;
  const std::wstring place = caseFolder(L"twice");
  newForm(place);
  start();
  ASSERT_TRUE(work.waitStarted(kCreates));
  // Whatever stands there by now, nothing is asked: the name is refused.
  writeFile(joinPath(place, L"photos.zeb"), "someone's");
  start();
  EXPECT_TRUE(host->questions.empty());
  EXPECT_EQ(entries().size(), 1u);
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0].first,
            L"Another task is already set to write this file, so this one was not started:\n\n" +
                joinPath(place, L"photos.zeb") +
                L"\n\nThe other task: Create photos.zeb · Running\n\nChoose another name, or start again once the "
                L"other task has finished.");
  EXPECT_EQ(host->messages[0].second, MessageIcon::Warning);
}

}  // namespace
}  // namespace tolzeb::ui::testing
