// Exporting one entry into a real folder: with the engine stood in for, the free name, the
// refusals and what is reported; through the engine itself, that nothing already there is touched
// and that a failure or a kill midway leaves nothing of the export behind.
#include "ui/app/tasks/export_entry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "engine/core/fs_testing.h"
#include "formats/support/archive_makers.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"
#include "support/temp_folder.h"
#include "support/utf8_text.h"
#include "support/write_failures.h"
#include "task_test_support.h"

namespace tolzeb::ui {
namespace {

namespace stdfs = std::filesystem;

class ScratchFolder {
 public:
  std::wstring wide() const { return folder_.path(); }
  std::wstring file(const std::wstring& name) const { return joinPath(wide(), name); }

 private:
  tolzeb::testing::TempFolder folder_;
};

void writeText(const std::wstring& path, const std::string& text) {
  std::wstring parent;
  std::wstring name;
  splitPath(path, parent, name);
  ASSERT_TRUE(createDirectories(parent).ok());
  Result<UniqueHandle> file = openForWrite(path, false);
  ASSERT_TRUE(file.hasValue());
  ASSERT_TRUE(file->writeAll(text.data(), text.size()).ok());
}

std::string readText(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) return "<missing>";
  std::string text(256, '\0');
  Result<uint64_t> read = file->readAt(0, text.data(), text.size());
  text.resize(read.hasValue() ? size_t(read.value()) : 0);
  return text;
}

// The names in a folder, sorted.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const auto& item : stdfs::directory_iterator(stdfs::path(folder)))
    names.push_back(item.path().filename().wstring());
  std::sort(names.begin(), names.end());
  return names;
}

// An archive of one kind whose engine writes the entry with the text "fresh" as the real one
// does: at the name asked for, or while a name is taken, at the next one it is given.
struct FakeExtraction {
  FakeExtraction() {
    engine.detectArchiveKind = [](const std::wstring&) -> Result<ArchiveKind> { return ArchiveKind::zip; };
    engine.extractEntryAs = [this](const std::wstring&, ArchiveKind kind, const std::wstring& entry,
                                   const OutputName& output, const ExtractOptions&,
                                   const ProgressCallback&) -> Result<ArchiveStats> {
      ++calls;
      EXPECT_EQ(kind, ArchiveKind::zip);
      if (failure) return *failure;
      std::wstring folder;
      std::wstring name;
      splitPath(output.path, folder, name);
      while (!name.empty() && pathExists(joinPath(folder, name))) name = output.nextFreeName();
      if (name.empty()) return Failure{StatusCode::already_exists, L"No free name"};
      writeText(joinPath(folder, name), "fresh");
      ArchiveStats stats;
      // As every extractor does, a name Windows cannot hold is listed with its stand-in.
      if (windowsSafePath(entry) != entry) stats.renamed.push_back({entry, windowsSafePath(entry)});
      if (unstamped) stats.unstamped.push_back({joinPath(folder, name), L"refused"});
      stats.files = 1;
      stats.inputBytes = 5;
      return stats;
    };
  }

  EngineCalls engine;
  int calls = 0;
  std::optional<Failure> failure;
  bool unstamped = false;  // the file system refused the entry its time
};

TaskRequest exportRequest(const std::wstring& destination, std::vector<std::wstring> selection) {
  TaskRequest request;
  request.kind = TaskKind::Export;
  request.path = L"archive.zip";
  request.destination = destination;
  request.selection = std::move(selection);
  return request;
}

TEST(NumberedName, SuffixGoesBeforeTheLastDotUnlessItLeadsTheName) {
  struct Case {
    const wchar_t* name;
    uint64_t n;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"Photos.zeb", 0, L"Photos.zeb"}, {L"Photos.zeb", 1, L"Photos.zeb"},     {L"Photos.zeb", 2, L"Photos (2).zeb"},
      {L"Photos", 3, L"Photos (3)"},     {L"report.old", 2, L"report (2).old"}, {L"a.tar.gz", 2, L"a.tar (2).gz"},
      {L".profile", 2, L".profile (2)"}, {L"name.", 10, L"name (10)."},         {L"x", 1000, L"x (1000)"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberedName(c.name, c.n), c.expected) << c.n;
}

TEST(ExportEntries, TakesTheFirstFreeNameAndLeavesNoStagingBehind) {
  ScratchFolder folder;
  writeText(folder.file(L"readme.txt"), "old one");
  struct Case {
    const char* add;  // written before the export, besides readme.txt
    const wchar_t* expected;
  };
  const Case cases[] = {{nullptr, L"readme (2).txt"}, {nullptr, L"readme (3).txt"}};
  for (const Case& c : cases) {
    FakeExtraction fake;
    // A file left without its time is named by the path the export reports.
    fake.unstamped = true;
    Result<ExportedEntry> exported =
        exportEntries(fake.engine, exportRequest(folder.wide(), {L"docs/readme.txt"}), nullptr);
    ASSERT_TRUE(exported.hasValue()) << std::string(exported.failure().message.begin(),
                                                    exported.failure().message.end());
    EXPECT_EQ(exported->path, folder.file(c.expected));
    EXPECT_EQ(exported->stats.inputBytes, 5u);
    EXPECT_EQ(readText(exported->path), "fresh");
    ASSERT_EQ(exported->stats.unstamped.size(), 1u);
    EXPECT_EQ(exported->stats.unstamped[0].path, exported->path);
  }
  EXPECT_EQ(readText(folder.file(L"readme.txt")), "old one");
  EXPECT_EQ(namesIn(folder.wide()), (std::vector<std::wstring>{L"readme (2).txt", L"readme (3).txt", L"readme.txt"}));
}

// An entry whose name Windows cannot hold is exported under the stand-in it was extracted under,
// and reported renamed to the file it became; a stand-in only of a folder above it renamed nothing
// the export wrote.
TEST(ExportEntries, ANameWindowsCannotHoldIsExportedUnderItsStandIn) {
  ScratchFolder folder;
  writeText(folder.file(L"File__Spec.3pm"), "already there");
  struct Case {
    std::wstring entry;
    std::wstring name;
    bool renamed;
  } cases[] = {
      {L"src/aux.c", L"aux_.c", true},
      {L"man/File::Spec.3pm", L"File__Spec (2).3pm", true},
      {L"con/readme", L"readme", false},
  };
  for (const Case& c : cases) {
    FakeExtraction fake;
    Result<ExportedEntry> exported = exportEntries(fake.engine, exportRequest(folder.wide(), {c.entry}), nullptr);
    ASSERT_TRUE(exported.hasValue()) << std::string(exported.failure().message.begin(),
                                                    exported.failure().message.end());
    EXPECT_EQ(exported->path, folder.file(c.name));
    EXPECT_EQ(readText(exported->path), "fresh");
    ASSERT_EQ(exported->stats.renamed.size(), c.renamed ? 1u : 0u);
    if (c.renamed) {
      EXPECT_EQ(exported->stats.renamed[0].path, c.entry);
      EXPECT_EQ(exported->stats.renamed[0].writtenAs, c.name);
    }
  }
}

TEST(ExportEntries, RefusesBeforeWritingAnything) {
  ScratchFolder folder;
  struct Case {
    std::wstring destination;
    std::vector<std::wstring> selection;
    StatusCode code;
    std::wstring message;
  };
  const Case cases[] = {
      {folder.wide(), {}, StatusCode::invalid_argument, L"queue.export_needs_one_entry"},
      {folder.wide(), {L"a.txt", L"b.txt"}, StatusCode::invalid_argument, L"queue.export_needs_one_entry"},
      {folder.wide(), {L""}, StatusCode::invalid_argument, L"queue.export_needs_one_entry"},
      {L"", {L"a.txt"}, StatusCode::invalid_argument, L"queue.export_needs_folder"},
      {folder.wide(), {L"docs/"}, StatusCode::path_unsafe, L""},
      {folder.wide(), {L"../a.txt"}, StatusCode::path_unsafe, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    FakeExtraction fake;
    Result<ExportedEntry> exported = exportEntries(fake.engine, exportRequest(c.destination, c.selection), nullptr);
    ASSERT_TRUE(exported.failed());
    EXPECT_EQ(exported.failure().code, c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(exported.failure().message, c.message);
    }
    EXPECT_EQ(fake.calls, 0);
  }
  EXPECT_TRUE(namesIn(folder.wide()).empty());
}

TEST(ExportEntries, AFailureOfTheEngineIsPassedOnAndWritesNothing) {
  ScratchFolder folder;
  FakeExtraction fake;
  fake.failure = Failure{StatusCode::corrupt_archive, L"Bad entry"};
  Result<ExportedEntry> exported = exportEntries(fake.engine, exportRequest(folder.wide(), {L"a.txt"}), nullptr);
  ASSERT_TRUE(exported.failed());
  EXPECT_EQ(exported.failure().code, StatusCode::corrupt_archive);
  EXPECT_EQ(exported.failure().message, L"Bad entry");
  EXPECT_TRUE(namesIn(folder.wide()).empty());
}

TEST(TaskRunnerExport, TheSnapshotNamesTheExportedFile) {
  ScratchFolder folder;
  FakeExtraction fake;
  TaskRunnerServices services;
  services.engine = &fake.engine;
  testing::FakeWindow window;
  services.post = [&](WindowHandle handle, AppMessage message, uintptr_t wParam, intptr_t lParam) {
    return window.post(handle, message, wParam, lParam);
  };
  TaskRunner runner(std::move(services));
  const uint64_t id = runner.enqueue(exportRequest(folder.wide(), {L"dir/photo.png"}), window.handle());
  ASSERT_TRUE(window.waitFinished(id));
  const TaskSnapshot snapshot = runner.progress();
  EXPECT_TRUE(snapshot.succeeded);
  EXPECT_EQ(snapshot.outputPath, folder.file(L"photo.png"));
  EXPECT_EQ(snapshot.stats.inputBytes, 5u);
  EXPECT_EQ(runner.entries().front().snapshot.outputPath, folder.file(L"photo.png"));
}

// Exporting through the engine itself, in every format: what a failure of any call of the write
// path, or a kill midway, leaves in the folder the entry goes to.

// Larger than a .zeb chunk (2 MiB), so that every reader writes the entry in several pieces, of
// bytes no codec shrinks.
const std::string& bigEntryBytes() {
  static const std::string bytes = [] {
    std::string made(size_t(2) << 20 | (size_t(1) << 19), '\0');
    uint32_t state = 0x2545f491;
    for (char& byte : made) {
      state = state * 1664525 + 1013904223;
      byte = char(state >> 24);
    }
    return made;
  }();
  return bytes;
}

// "a<extension>" holding the one file big.bin, and the user's own big.bin in the folder "out".
std::wstring archiveForExport(const tolzeb::testing::ScratchTree& tree, const tolzeb::testing::ArchiveMaker& format) {
  tree.writeText(L"src/big.bin", bigEntryBytes());
  const std::wstring archive = tree.path(L"a" + format.extension);
  EXPECT_TRUE(format.create({tree.path(L"src/big.bin")}, archive).ok()) << format.name;
  tree.writeText(L"out/big.bin", "the user's own big.bin");
  return archive;
}

TaskRequest exportOfBigEntry(const std::wstring& archive, const std::wstring& destination) {
  TaskRequest request = exportRequest(destination, {L"big.bin"});
  request.path = archive;
  request.extraction.threads = 1;
  return request;
}

std::string printed(const Failure& failure) { return tolzeb::testing::printable(failure.message); }

// Each call the export's file goes through fails in turn, into the folder that holds the user's
// big.bin and into one the export has to make. Afterwards the folder holds what it held before
// and, where the export succeeded or its failure says the file is in place, the whole entry under
// the next free name: never a part of it, a staging file or a folder of the export's own.
TEST(ExportEntriesThroughTheEngine, AFailureOfAnyWriteCallLeavesNothingBehind) {
  using fs_testing::WriteCall;
  using tolzeb::testing::InjectedWriteFailures;
  for (const tolzeb::testing::ArchiveMaker& format : tolzeb::testing::archiveMakers()) {
    for (const wchar_t* into : {L"out", L"out/new"}) {
      SCOPED_TRACE(std::string(format.name) + " into " + tolzeb::testing::printable(into));
      tolzeb::testing::ScratchTree tree;
      const std::wstring archive = archiveForExport(tree, format);
      const TaskRequest request = exportOfBigEntry(archive, tree.path(into));
      const std::wstring expected =
          joinPath(tree.path(into), into == std::wstring(L"out") ? L"big (2).bin" : L"big.bin");
      const tolzeb::testing::FolderSnapshot before = tolzeb::testing::snapshotOf(tree.path(L"out"));

      std::map<WriteCall, int> counts;
      {
        InjectedWriteFailures counting({});
        Result<ExportedEntry> clean = exportEntries(linkedEngine(), request, nullptr);
        ASSERT_TRUE(clean.hasValue()) << printed(clean.failure());
        EXPECT_EQ(clean->path, expected);
        counts = counting.counts();
      }
      EXPECT_EQ(tree.readText(expected.substr(tree.root().size() + 1)), bigEntryBytes());
      ASSERT_TRUE(deleteFile(expected).ok());
      tolzeb::testing::removeTree(tree.path(L"out/new"));

      for (const auto& [call, count] : counts) {
        if (call == WriteCall::remove) continue;
        for (int nth = 1; nth <= count; ++nth) {
          // The entry's writes: its first and its last stand for the others.
          if (call == WriteCall::write && nth != 1 && nth != count) continue;
          SCOPED_TRACE(std::string(tolzeb::testing::writeCallName(call)) + " " + std::to_string(nth) + " of " +
                       std::to_string(count));
          InjectedWriteFailures::Plan plan;
          plan.failing = call;
          plan.nth = nth;
          std::optional<Result<ExportedEntry>> exported;
          {
            InjectedWriteFailures failures(plan);
            exported.emplace(exportEntries(linkedEngine(), request, nullptr));
          }
          const bool inPlace =
              exported->hasValue() || printed(exported->failure()).find("is in place") != std::string::npos;
          if (inPlace) {
            EXPECT_EQ(tolzeb::testing::readFileBytes(expected).size(), bigEntryBytes().size());
            EXPECT_TRUE(tolzeb::testing::readFileBytes(expected) ==
                        std::vector<uint8_t>(bigEntryBytes().begin(), bigEntryBytes().end()));
            (void)deleteFile(expected);
          } else {
            EXPECT_FALSE(printed(exported->failure()).empty());
          }
          // A folder the export made for the file stays with it.
          if (inPlace && into != std::wstring(L"out")) tolzeb::testing::removeTree(tree.path(L"out/new"));
          EXPECT_EQ(tolzeb::testing::changesBetween(before, tolzeb::testing::snapshotOf(tree.path(L"out"))),
                    std::vector<std::string>{});
        }
      }
    }
  }
}

// Another program takes the free name while the entry is being written: its file stays as it is,
// and the entry takes the next numbered name.
TEST(ExportEntriesThroughTheEngine, ANameTakenWhileTheEntryIsWrittenIsLeftAlone) {
  for (const tolzeb::testing::ArchiveMaker& format : tolzeb::testing::archiveMakers()) {
    SCOPED_TRACE(format.name);
    tolzeb::testing::ScratchTree tree;
    const std::wstring archive = archiveForExport(tree, format);
    bool taken = false;
    const ProgressCallback takeTheName = [&](const Progress& progress) {
      if (!taken && progress.bytesDone > 0) {
        tree.writeText(L"out/big (2).bin", "another program's");
        taken = true;
      }
      return true;
    };
    Result<ExportedEntry> exported =
        exportEntries(linkedEngine(), exportOfBigEntry(archive, tree.path(L"out")), takeTheName);
    ASSERT_TRUE(exported.hasValue()) << printed(exported.failure());
    EXPECT_TRUE(taken);
    EXPECT_EQ(exported->path, tree.path(L"out/big (3).bin"));
    EXPECT_EQ(tree.readText(L"out/big (3).bin"), bigEntryBytes());
    EXPECT_EQ(tree.readText(L"out/big (2).bin"), "another program's");
    EXPECT_EQ(tree.readText(L"out/big.bin"), "the user's own big.bin");
    EXPECT_EQ(tolzeb::testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
  }
}

// A folder entry is exported as a new empty folder under a free name; a folder of its name, and
// what it holds, stay as they are.
TEST(ExportEntriesThroughTheEngine, AFolderEntryBecomesANewFolderBesideTheOneThere) {
  for (const tolzeb::testing::ArchiveMaker& format : tolzeb::testing::archiveMakers()) {
    SCOPED_TRACE(format.name);
    tolzeb::testing::ScratchTree tree;
    tree.writeText(L"src/docs/readme.txt", "in the archive");
    const std::wstring archive = tree.path(L"a" + format.extension);
    ASSERT_TRUE(format.create({tree.path(L"src")}, archive).ok());
    tree.writeText(L"out/docs/keep.txt", "the user's");
    const tolzeb::testing::FolderSnapshot before = tolzeb::testing::snapshotOf(tree.path(L"out"));
    TaskRequest request = exportRequest(tree.path(L"out"), {L"src/docs"});
    request.path = archive;
    Result<ExportedEntry> exported = exportEntries(linkedEngine(), request, nullptr);
    ASSERT_TRUE(exported.hasValue()) << printed(exported.failure());
    EXPECT_EQ(exported->path, tree.path(L"out/docs (2)"));
    EXPECT_EQ(tolzeb::testing::changesBetween(before, tolzeb::testing::snapshotOf(tree.path(L"out"))),
              std::vector<std::string>{"+ docs (2) folder"});
  }
}

// Where a killed export writes: a folder of this process's, or, in a process that a death test
// started to go through the test again from its start (Windows), the first process's folder, which
// it is told of through its environment. `inherited` tells the second case.
constexpr char kKilledExportFolder[] = "TOLZEB_KILLED_EXPORT_FOLDER";

std::wstring folderOfTheKilledExport(const std::wstring& own, bool& inherited) {
#ifdef _WIN32
  wchar_t told[4096];
  const DWORD length = GetEnvironmentVariableW(L"TOLZEB_KILLED_EXPORT_FOLDER", told, DWORD(std::size(told)));
  inherited = length > 0 && length < std::size(told);
  if (inherited) return std::wstring(told, length);
  SetEnvironmentVariableW(L"TOLZEB_KILLED_EXPORT_FOLDER", own.c_str());
#else
  const char* told = std::getenv(kKilledExportFolder);
  inherited = told != nullptr && *told != '\0';
  if (inherited) return tolzeb::testing::wideOf(told);
  setenv(kKilledExportFolder, tolzeb::testing::utf8Of(own).c_str(), 1);
#endif
  return own;
}

// The first process forgets the folder once its test is over, however it ends.
struct KilledExportFolderForgotten {
  ~KilledExportFolderForgotten() {
    if (inherited) return;
#ifdef _WIN32
    SetEnvironmentVariableW(L"TOLZEB_KILLED_EXPORT_FOLDER", nullptr);
#else
    unsetenv(kKilledExportFolder);
#endif
  }
  bool inherited = false;
};

// As a crash or a user's kill ends a process: no destructor runs, the system closes its files.
[[noreturn]] void endAbruptly() {
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 9);
#else
  std::raise(SIGKILL);
#endif
  std::_Exit(1);
}

bool endedAbruptly(int status) {
#ifdef _WIN32
  return ::testing::ExitedWithCode(9)(status);
#else
  return ::testing::KilledBySignal(SIGKILL)(status);
#endif
}

// The process ends abruptly before the entry's second write: part of it is written, none of it
// placed. Nothing of the export may stay in the folder, and nothing already there may change.
TEST(ExportEntriesThroughTheEngineDeathTest, AKillMidwayLeavesTheFolderAsItWas) {
  tolzeb::testing::ScratchTree tree;
  KilledExportFolderForgotten told;
  const std::wstring root = folderOfTheKilledExport(tree.root(), told.inherited);
  const bool inherited = told.inherited;
  for (const tolzeb::testing::ArchiveMaker& format : tolzeb::testing::archiveMakers()) {
    SCOPED_TRACE(format.name);
    const std::wstring folder = joinPath(root, tolzeb::testing::wideOf(format.name));
    const std::wstring archive = joinPath(folder, L"a" + format.extension);
    const std::wstring out = joinPath(folder, L"out");
    if (!inherited) {
      writeText(joinPath(folder, L"big.bin"), bigEntryBytes());
      ASSERT_TRUE(format.create({joinPath(folder, L"big.bin")}, archive).ok());
      writeText(joinPath(out, L"big.bin"), "the user's own big.bin");
    }
    const tolzeb::testing::FolderSnapshot before = tolzeb::testing::snapshotOf(out);
    EXPECT_EXIT(
        {
          int writes = 0;
          fs_testing::setWriteFailureForTesting([&writes](fs_testing::WriteCall call) -> uint32_t {
            if (call == fs_testing::WriteCall::write && ++writes == 2) endAbruptly();
            return 0;
          });
          (void)exportEntries(linkedEngine(), exportOfBigEntry(archive, out), nullptr);
          std::_Exit(1);
        },
        endedAbruptly, "");
    EXPECT_EQ(tolzeb::testing::changesBetween(before, tolzeb::testing::snapshotOf(out)), std::vector<std::string>{});
    EXPECT_EQ(readText(joinPath(out, L"big.bin")), "the user's own big.bin");
  }
}

}  // namespace
}  // namespace tolzeb::ui
