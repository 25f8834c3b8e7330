// Every kind of task over the real engine and foreign formats, on real files: the figures that
// reach the snapshot, and that a hold and a cancel take effect at the engine's progress reports.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/container/open_archive.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "formats/tar/tar_test_stream.h"
#include "support/folder_snapshot.h"
#include "support/random_bytes.h"
#include "support/temp_folder.h"
#include "task_test_support.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/app/tasks/task_outcome.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/app/tasks/task_starters.h"

namespace tolzeb::ui {
namespace {

using testing::eventually;
using testing::FakeWindow;

class Workspace {
 public:
  std::wstring path(const std::wstring& name) const { return joinPath(root_.path(), name); }
  // The staging files left anywhere in the workspace.
  std::vector<std::string> stagingFiles() const { return tolzeb::testing::stagingFilesBelow(root_.path()); }

  void write(const std::wstring& name, const std::vector<uint8_t>& bytes) const {
    std::wstring parent;
    std::wstring leaf;
    splitPath(path(name), parent, leaf);
    ASSERT_TRUE(createDirectories(parent).ok());
    Result<UniqueHandle> file = openForWrite(path(name), false);
    ASSERT_TRUE(file.hasValue());
    ASSERT_TRUE(file->writeAll(bytes.data(), bytes.size()).ok());
  }

  std::vector<uint8_t> read(const std::wstring& fullPath) const {
    Result<UniqueHandle> file = openForRead(fullPath);
    if (file.failed()) return {};
    std::vector<uint8_t> bytes(size_t(file->fileSize().value()));
    EXPECT_TRUE(file->readAt(0, bytes.data(), bytes.size()).hasValue());
    return bytes;
  }

 private:
  tolzeb::testing::TempFolder root_;
};

// A runner over the linked engine; `onProgressPost` runs on the worker inside a progress report.
class EngineBench {
 public:
  explicit EngineBench(EngineCalls calls = linkedEngine()) : engine(std::move(calls)) {
    TaskRunnerServices services;
    services.engine = &engine;
    services.post = [this](WindowHandle window, AppMessage message, uintptr_t wParam, intptr_t lParam) {
      if (message == AppMessage::TaskProgress && onProgressPost) onProgressPost();
      return fakeWindow.post(window, message, wParam, lParam);
    };
    // Every report is posted, so every report is a point where a test can step in.
    services.tickMilliseconds = [this] { return ticks += TaskRunner::kProgressPostIntervalMs; };
    runner = std::make_unique<TaskRunner>(std::move(services));
  }

  TaskSnapshot run(const TaskRequest& request) {
    const uint64_t id = runner->enqueue(request, fakeWindow.handle());
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(fakeWindow.waitFinished(id));
    const TaskSnapshot snapshot = runner->progress();
    if (!snapshot.succeeded) {
      ADD_FAILURE() << "task " << int(request.kind) << " failed: " << snapshot.errorCode << " "
                    << std::string(snapshot.errorMessage.begin(), snapshot.errorMessage.end());
    }
    return snapshot;
  }

  TaskSnapshot runExpectingFailure(const TaskRequest& request) {
    const uint64_t id = runner->enqueue(request, fakeWindow.handle());
    EXPECT_TRUE(fakeWindow.waitFinished(id));
    return runner->progress();
  }

  EngineCalls engine;
  FakeWindow fakeWindow;
  std::atomic<uint64_t> ticks{1000000};
  std::function<void()> onProgressPost;
  std::unique_ptr<TaskRunner> runner;
};

TaskRequest taskOf(TaskKind kind, const std::wstring& path) {
  TaskRequest request;
  request.kind = kind;
  request.path = path;
  request.compression.chunkSize = kMinChunkSize;
  request.compression.kdfIterations = kMinKdfIterations;
  return request;
}

// Three files, two of them alike, about 1.3 MiB in all.
void writeSources(const Workspace& space) {
  const std::vector<uint8_t> photo = tolzeb::testing::randomBytes(600000, 1);
  space.write(L"src/photo.raw", photo);
  space.write(L"src/copy/photo.raw", photo);
  space.write(L"src/notes.txt", std::vector<uint8_t>(100000, 'n'));
}

TEST(TaskRunnerEngine, EveryKindOnARealZebArchive) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  const std::wstring archive = space.path(L"set.zeb");

  TaskRequest create = taskOf(TaskKind::Create, archive);
  create.sources = {space.path(L"src")};
  create.recoveryPercent = 5;
  const TaskSnapshot created = bench.run(create);
  EXPECT_EQ(created.stats.files, 3u);
  EXPECT_EQ(created.stats.inputBytes, 1300000u);
  EXPECT_EQ(created.recovery.layout.percent, 5u);
  EXPECT_EQ(created.outputPath, archive);
  EXPECT_EQ(space.stagingFiles(), std::vector<std::string>{});
  // The summary, the history and the viewer all tell the size on disk, the record included.
  const uint64_t onDisk = statPath(archive)->size;
  EXPECT_EQ(created.stats.archiveBytes, onDisk);
  EXPECT_EQ(linkedEngine().listAnyArchive(archive, ArchiveKind::zeb, nullptr, {})->archiveBytes, onDisk);

  const TaskSnapshot verified = bench.run(taskOf(TaskKind::Verify, archive));
  const TaskSnapshot tested = bench.run(taskOf(TaskKind::Test, archive));
  EXPECT_EQ(verified.stats.inputBytes, 1300000u);
  EXPECT_EQ(verified.stats.entries, tested.stats.entries);
  EXPECT_EQ(verified.stats.inputBytes, tested.stats.inputBytes);

  TaskRequest extract = taskOf(TaskKind::Extract, archive);
  extract.destination = space.path(L"out");
  EXPECT_EQ(bench.run(extract).stats.files, 3u);
  EXPECT_EQ(space.read(joinPath(space.path(L"out"), L"src" + std::wstring(1, kPathSeparator) + L"notes.txt")),
            std::vector<uint8_t>(100000, 'n'));

  TaskRequest exportOne = taskOf(TaskKind::Export, archive);
  exportOne.destination = space.path(L"out");
  exportOne.selection = {L"src/notes.txt"};
  space.write(L"out/notes.txt", {'o', 'l', 'd'});
  const TaskSnapshot exported = bench.run(exportOne);
  EXPECT_EQ(exported.outputPath, space.path(L"out" + std::wstring(1, kPathSeparator) + L"notes (2).txt"));
  EXPECT_EQ(space.read(exported.outputPath).size(), 100000u);
  EXPECT_EQ(space.read(space.path(L"out" + std::wstring(1, kPathSeparator) + L"notes.txt")).size(), 3u);

  const TaskSnapshot duplicates = bench.run(taskOf(TaskKind::Duplicates, archive));
  EXPECT_EQ(duplicates.duplicateGroups, 1u);
  EXPECT_EQ(duplicates.duplicateReclaimable, 600000u);

  TaskRequest compare = taskOf(TaskKind::Compare, archive);
  compare.compareFolder = space.path(L"out");
  compare.deepCompare = true;
  const TaskSnapshot compared = bench.run(compare);
  EXPECT_EQ(compared.compareIdentical, 0u);
  EXPECT_GT(compared.compareOnlyInArchive + compared.compareOnlyInFolder, 0u);
  DuplicateReport groups;
  CompareResult rows;
  bench.runner->takeResult(groups, rows);
  EXPECT_EQ(groups.groups.size(), 1u);
  EXPECT_TRUE(rows.hashed);

  const TaskSnapshot scanned = bench.run(taskOf(TaskKind::Scan, archive));
  EXPECT_GT(scanned.recovery.shardsChecked, 0u);
  EXPECT_EQ(scanned.recovery.damagedShards, 0u);
  EXPECT_EQ(bench.run(taskOf(TaskKind::Repair, archive)).recovery.damagedShards, 0u);

  TaskRequest split = taskOf(TaskKind::Split, archive);
  split.partSize = 262144;
  const TaskSnapshot parts = bench.run(split);
  EXPECT_GE(parts.parts.partCount, 3u);
  TaskRequest merge = taskOf(TaskKind::Merge, archive + L".001");
  merge.destination = space.path(L"merged.zeb");
  const TaskSnapshot merged = bench.run(merge);
  EXPECT_EQ(merged.parts.partCount, parts.parts.partCount);
  EXPECT_EQ(space.read(merge.destination), space.read(archive));
}

TEST(TaskRunnerEngine, ForeignFormatsAreWrittenAndTested) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  struct Case {
    ArchiveKind format;
    const wchar_t* name;
  };
  const Case cases[] = {{ArchiveKind::zip, L"set.zip"},
                        {ArchiveKind::tar, L"set.tar"},
                        {ArchiveKind::tarGz, L"set.tar.gz"},
                        {ArchiveKind::sevenZip, L"set.7z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    TaskRequest create = taskOf(TaskKind::Create, space.path(c.name));
    create.sources = {space.path(L"src")};
    create.format = c.format;
    create.recoveryPercent = 10;  // ignored outside the own format
    create.compression.mode = CompressionMode::lightning;
    const TaskSnapshot created = bench.run(create);
    EXPECT_EQ(created.recovery.layout.percent, 0u);
    EXPECT_EQ(created.stats.archiveBytes, statPath(space.path(c.name))->size);
    const TaskSnapshot verified = bench.run(taskOf(TaskKind::Verify, space.path(c.name)));
    EXPECT_EQ(verified.stats.files, 3u);
  }
}

// A tar made elsewhere with names Windows cannot hold: the entries the engine wrote under
// stand-ins reach the finished row and the panel's snapshot, and so their warning.
TEST(TaskRunnerEngine, WhatAnExtractionRenamedReachesTheRowAndThePanel) {
  Workspace space;
  tolzeb::testing::TarStream tar;
  tar.file("aux.c", "a device's name\n").file("a:b.txt", "a colon\n").file("plain.txt", "plain\n").end();
  space.write(L"odd.tar", tar.bytes());
  EngineBench bench;
  TaskRequest extract = taskOf(TaskKind::Extract, space.path(L"odd.tar"));
  extract.destination = space.path(L"out");
  const TaskSnapshot panel = bench.run(extract);
  const TaskSnapshot row = bench.runner->entries().back().snapshot;
  for (const TaskSnapshot& seen : {panel, row}) {
    ASSERT_EQ(seen.stats.renamed.size(), 2u);
    EXPECT_EQ(seen.stats.renamed[0].path, L"aux.c");
    EXPECT_EQ(seen.stats.renamed[0].writtenAs, L"aux_.c");
    EXPECT_EQ(seen.stats.renamed[1].path, L"a:b.txt");
    EXPECT_EQ(seen.stats.renamed[1].writtenAs, L"a_b.txt");
    EXPECT_FALSE(taskHeadlineIsGoodNews(seen));
    EXPECT_FALSE(taskWarningLine(seen).empty());
  }
  EXPECT_EQ(bench.runner->entries().back().state, TaskState::Done);
  const std::string text = "a device's name\n";
  EXPECT_EQ(space.read(joinPath(space.path(L"out"), L"aux_.c")), std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(TaskRunnerEngine, ATaskOnAFileThatIsNoArchiveSaysSo) {
  Workspace space;
  space.write(L"random.zip", tolzeb::testing::randomBytes(5000, 3));
  EngineBench bench;
  for (const TaskKind kind : {TaskKind::Test, TaskKind::Extract}) {
    SCOPED_TRACE(int(kind));
    TaskRequest request = taskOf(kind, space.path(L"random.zip"));
    request.destination = space.path(L"out");
    const TaskSnapshot failed = bench.runExpectingFailure(request);
    EXPECT_EQ(failed.errorCode, int32_t(StatusCode::unsupported_version));
    EXPECT_EQ(failed.readKind, ArchiveKind::unknown);
  }
}

// What the engine names beside its English reaches the window: the method an archive uses that
// this build does not read.
TEST(TaskRunnerEngine, AFailureKeepsTheFactsTheEngineNamed) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  TaskRequest create = taskOf(TaskKind::Create, space.path(L"set.zip"));
  create.sources = {space.path(L"src")};
  create.format = ArchiveKind::zip;
  bench.run(create);
  // Every central directory entry says BZip2 (method 12), which this build does not read.
  std::vector<uint8_t> zip = space.read(space.path(L"set.zip"));
  for (size_t i = 0; i + 12 <= zip.size(); ++i) {
    if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) {
      zip[i + 10] = 12;
      zip[i + 11] = 0;
    }
  }
  space.write(L"bzip2.zip", zip);
  const TaskSnapshot failed = bench.runExpectingFailure(taskOf(TaskKind::Test, space.path(L"bzip2.zip")));
  EXPECT_EQ(failed.errorCode, int32_t(StatusCode::unsupported_version));
  EXPECT_EQ(failed.errorFacts.method, L"BZip2");
}

// The road back from a damaged backup, as the panel offers it: an extraction stopped by damage
// its recovery record can restore offers Repair; the repair started from it offers to extract
// again, into the same folder, where the files the first run kept are taken as its own. A split set
// with a damaged part is merged all the same and the panel's Repair restores the joined archive.
// A check that finds the data whole and the record damaged says so.
TEST(TaskRunnerEngine, DamageARecordCanRestoreIsRepairedThenExtractedAgain) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  const std::wstring archive = space.path(L"set.zeb");
  TaskRequest create = taskOf(TaskKind::Create, archive);
  create.sources = {space.path(L"src")};
  create.recoveryPercent = 10;
  bench.run(create);
  const std::vector<uint8_t> intact = space.read(archive);
  // A byte late in the archive: the chunks before it are extracted and kept.
  uint64_t lastChunk = 0;
  {
    Result<OpenArchive> opened = openArchive(archive, 0, nullptr);
    ASSERT_TRUE(opened.hasValue());
    lastChunk = opened->chunks.back().storedOffset + opened->chunks.back().storedSize / 2;
  }
  std::vector<uint8_t> damaged = intact;
  damaged[size_t(lastChunk)] ^= 0x5A;
  space.write(L"set.zeb", damaged);

  TaskRequest extract = taskOf(TaskKind::Extract, archive);
  extract.destination = space.path(L"out");
  const TaskSnapshot stopped = bench.runExpectingFailure(extract);
  ASSERT_EQ(stopped.errorCode, int32_t(StatusCode::corrupt_archive));
  EXPECT_TRUE(taskOffersRepair(stopped));
  EXPECT_EQ(repairTarget(stopped), archive);
  ASSERT_GT(stopped.errorFacts.filesKept, 0u);
  const std::shared_ptr<const TaskRequest> again = extractionToRunAgain(stopped);
  ASSERT_TRUE(again);

  TaskRequest repair = taskOf(TaskKind::Repair, repairTarget(stopped));
  repair.extractAfterRepair = again;
  const TaskSnapshot repaired = bench.run(repair);
  EXPECT_EQ(space.read(archive), intact);
  ASSERT_TRUE(taskOffersExtractAgain(repaired));
  const TaskSnapshot extracted = bench.run(*repaired.extraction);
  EXPECT_EQ(extracted.stats.files, 3u);
  EXPECT_EQ(space.read(joinPath(space.path(L"out"), L"src" + std::wstring(1, kPathSeparator) + L"notes.txt")),
            std::vector<uint8_t>(100000, 'n'));

  // The same damage in a part of a split set.
  space.write(L"set.zeb", intact);
  TaskRequest split = taskOf(TaskKind::Split, archive);
  split.partSize = 262144;
  bench.run(split);
  std::vector<uint8_t> part = space.read(archive + L".002");
  part[5000] ^= 0x5A;
  space.write(L"set.zeb.002", part);
  TaskRequest merge = taskOf(TaskKind::Merge, archive + L".001");
  merge.destination = space.path(L"merged.zeb");
  const TaskSnapshot merged = bench.runExpectingFailure(merge);
  EXPECT_EQ(merged.errorFacts.path, archive + L".002");
  ASSERT_TRUE(taskOffersRepair(merged));
  EXPECT_EQ(repairTarget(merged), merge.destination);
  bench.run(taskOf(TaskKind::Repair, repairTarget(merged)));
  EXPECT_EQ(space.read(merge.destination), intact);

  // The record itself damaged: the data checks out, with a warning.
  std::vector<uint8_t> recordDamaged = intact;
  recordDamaged[recordDamaged.size() - 200] ^= 0x5A;
  space.write(L"set.zeb", recordDamaged);
  const TaskSnapshot verified = bench.run(taskOf(TaskKind::Verify, archive));
  EXPECT_TRUE(verified.recordDamaged);
  EXPECT_FALSE(taskHeadlineIsGoodNews(verified));
}

TEST(TaskRunnerEngine, ACancelledCreateLeavesNeitherArchiveNorPartialFile) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  bench.onProgressPost = [&] { bench.runner->cancelCurrent(); };
  TaskRequest create = taskOf(TaskKind::Create, space.path(L"set.zeb"));
  create.sources = {space.path(L"src")};
  create.recoveryPercent = 5;
  const TaskSnapshot cancelled = bench.runExpectingFailure(create);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.errorCode, int32_t(StatusCode::canceled));
  EXPECT_EQ(cancelled.keptArchive, KeptArchive::None);
  EXPECT_STREQ(cancelledSummaryKey(cancelled), "task.nothing_left_behind");
  EXPECT_FALSE(pathExists(space.path(L"set.zeb")));
  EXPECT_EQ(space.stagingFiles(), std::vector<std::string>{});
}

// A task whose archive takes the first free name (an Explorer job) never replaces what appears
// at that name while the archive is written, in any format: the user's file stays as it came, and
// the archive takes the next free name. A user's "<name>.partial" beside it is left alone.
TEST(TaskRunnerEngine, AFreeNameTakenWhileTheArchiveIsWrittenGivesWayToTheNextOne) {
  if (kPathSeparator != L'\\') GTEST_SKIP() << "Explorer jobs and the numbered names they take are Windows paths";
  const struct {
    ArchiveKind format;
    const wchar_t* extension;
  } formats[] = {{ArchiveKind::zeb, L".zeb"},
                 {ArchiveKind::zip, L".zip"},
                 {ArchiveKind::sevenZip, L".7z"},
                 {ArchiveKind::tar, L".tar"},
                 {ArchiveKind::tarGz, L".tar.gz"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(tolzeb::testing::printable(f.extension));
    Workspace space;
    writeSources(space);
    const std::wstring chosen = space.path(std::wstring(L"big") + f.extension);
    const std::vector<uint8_t> users(57, 'u');
    space.write(std::wstring(L"big") + f.extension + L".partial", users);
    EngineBench bench;
    bool appeared = false;
    bench.onProgressPost = [&] {
      if (appeared) return;
      appeared = true;
      space.write(std::wstring(L"big") + f.extension, users);
    };
    TaskRequest create = taskOf(TaskKind::Create, chosen);
    create.sources = {space.path(L"src")};
    create.format = f.format;
    create.freeNameBase = std::wstring(L"big") + f.extension;
    const TaskSnapshot created = bench.run(create);
    ASSERT_TRUE(appeared);
    const std::wstring next = space.path(numberedName(create.freeNameBase, 2));
    EXPECT_EQ(created.outputPath, next);
    EXPECT_EQ(space.read(chosen), users);
    EXPECT_EQ(space.read(chosen + L".partial"), users);
    const Result<ArchiveKind> kind = detectArchiveKind(next);
    EXPECT_TRUE(kind.hasValue() && kind.value() == f.format);
    EXPECT_EQ(space.stagingFiles(),
              std::vector<std::string>{"big" + tolzeb::testing::printable(f.extension) + ".partial"});
  }
}

// A free-name create asks the writer for the free name itself, replacing nothing: a file that
// appears at that name before the writer claims it stays as it came, and the archive takes the next
// free name. The archive is written under one staging name of its own, beside the name it goes for,
// in every format.
TEST(TaskRunnerEngine, AFileThatAppearsBeforeTheWriterClaimsItsNameIsKept) {
  const struct {
    ArchiveKind format;
    const wchar_t* extension;
    bool appears;
  } cases[] = {{ArchiveKind::zeb, L".zeb", false},    {ArchiveKind::zeb, L".zeb", true},
               {ArchiveKind::zip, L".zip", true},     {ArchiveKind::sevenZip, L".7z", true},
               {ArchiveKind::tar, L".tar", true},     {ArchiveKind::tarGz, L".tar.gz", false},
               {ArchiveKind::tarGz, L".tar.gz", true}};
  const std::vector<uint8_t> users(57, 'u');
  for (const auto& f : cases) {
    SCOPED_TRACE(tolzeb::testing::printable(f.extension) + (f.appears ? ", a file appears" : ""));
    // The numbered names are Windows paths: elsewhere only a name that stays free can be checked.
    if (f.appears && kPathSeparator != L'\\') continue;
    Workspace space;
    writeSources(space);
    const std::wstring name = std::wstring(L"big") + f.extension;
    // Someone's file appears at the name the writer is asked to write, just before it claims it.
    std::wstring appearedAt;
    const auto appearFirst = [&](const OutputName& output) {
      EXPECT_TRUE(output.nextFreeName);
      if (!f.appears) return;
      appearedAt = output.path;
      Result<UniqueHandle> file = openForWrite(output.path, true);
      ASSERT_TRUE(file.hasValue()) << tolzeb::testing::printable(file.failure().message);
      ASSERT_TRUE(file->writeAll(users.data(), users.size()).ok());
    };
    const EngineCalls& real = linkedEngine();
    EngineCalls calls = real;
    calls.createArchive = [&](const Sources& sources, const OutputName& output, const CompressionOptions& options,
                              const ProgressCallback& progress) {
      appearFirst(output);
      return real.createArchive(sources, output, options, progress);
    };
    calls.createZip = [&](const Sources& sources, const OutputName& output, int32_t level,
                          const ProgressCallback& progress) {
      appearFirst(output);
      return real.createZip(sources, output, level, progress);
    };
    calls.createTar = [&](const Sources& sources, const OutputName& output, bool gzip, int32_t level,
                          const ProgressCallback& progress) {
      appearFirst(output);
      return real.createTar(sources, output, gzip, level, progress);
    };
    calls.createSevenZip = [&](const Sources& sources, const OutputName& output, int32_t level, uint64_t solid,
                               const ProgressCallback& progress, uint32_t threads, uint64_t budget) {
      appearFirst(output);
      return real.createSevenZip(sources, output, level, solid, progress, threads, budget);
    };
    EngineBench bench(calls);
    std::set<std::string> stagingSeen;
    bench.onProgressPost = [&] {
      for (std::string& staging : space.stagingFiles()) stagingSeen.insert(std::move(staging));
    };
    TaskRequest create = taskOf(TaskKind::Create, space.path(name));
    create.sources = {space.path(L"src")};
    create.format = f.format;
    create.freeNameBase = name;
    const TaskSnapshot created = bench.run(create);
    if (f.appears) {
      EXPECT_EQ(space.read(appearedAt), users);
    }
    const std::wstring placedName = numberedName(name, f.appears ? 2 : 1);
    EXPECT_EQ(created.outputPath, space.path(placedName));
    const Result<ArchiveKind> kind = detectArchiveKind(created.outputPath);
    EXPECT_TRUE(kind.hasValue() && kind.value() == f.format);
    // Natively the archive is staged without a name; on Windows under a name of its own.
    EXPECT_EQ(stagingSeen.size(), kPathSeparator == L'/' ? 0u : 1u);
    for (const std::string& staging : stagingSeen)
      EXPECT_TRUE(isStagingNameOf(tolzeb::testing::wideOf(staging), placedName, kPartialSuffix)) << staging;
    EXPECT_EQ(space.stagingFiles(), std::vector<std::string>{});
  }
}

// A free-name create whose finished archive cannot take its name for any reason but the name being
// taken (here a name longer than file systems hold, which its staging name gives up the end of)
// removes the archive it staged rather than leave it under a name the user never sees.
TEST(TaskRunnerEngine, AFreeNameCreateThatCannotPlaceItsArchiveLeavesNoStagingFile) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  const std::wstring tooLong = std::wstring(300, L'n') + L".zeb";
  TaskRequest create = taskOf(TaskKind::Create, space.path(tooLong));
  create.sources = {space.path(L"src")};
  create.freeNameBase = tooLong;
  const TaskSnapshot failed = bench.runExpectingFailure(create);
  EXPECT_FALSE(failed.cancelled);
  EXPECT_NE(failed.errorCode, int32_t(StatusCode::already_exists)) << tolzeb::testing::printable(failed.errorMessage);
  EXPECT_EQ(space.stagingFiles(), std::vector<std::string>{});
}

// Lines of a log: text the 7z encoder spends several of its report intervals on, where it is done
// with random bytes and runs before its first report.
std::vector<uint8_t> logLines(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < length)
    text += "entry " + std::to_string(generator() % 100000) + " took " + std::to_string(generator() % 1000) + " ms\n";
  return std::vector<uint8_t>(text.begin(), text.begin() + ptrdiff_t(length));
}

// A 7z is written whole before it takes its name, so a cancel at its last report, when every
// byte is encoded and the panel says it is finishing up, must still leave nothing behind. Until
// then the figures count the bytes encoded: once every file is read, work is still left to show.
TEST(TaskRunnerEngine, ALateCancelOfA7zCreateLeavesNothingAndItsBarMovedWithTheWork) {
  Workspace space;
  for (uint32_t i = 0; i < 3; ++i) space.write(L"src/log" + std::to_wstring(i) + L".txt", logLines(600000, i + 1));
  EngineBench bench;
  const std::wstring archive = space.path(L"set.7z");
  bool cancelledWhenFinishing = false;
  bool workLeftAfterReading = false;
  bench.onProgressPost = [&] {
    const Progress progress = bench.runner->progress().progress;
    if (progress.phase != Progress::Phase::Encoding || progress.bytesTotal == 0) return;
    // Every file read, yet the bar short of its end: it counts bytes encoded, not bytes read. (How
    // far the encoder has got by then is up to the machine's speed.)
    if (progress.itemsDone == 3 && progress.bytesDone < progress.bytesTotal) workLeftAfterReading = true;
    if (progress.bytesDone >= progress.bytesTotal && !cancelledWhenFinishing) {
      cancelledWhenFinishing = true;
      bench.runner->cancelCurrent();
    }
  };
  TaskRequest create = taskOf(TaskKind::Create, archive);
  create.sources = {space.path(L"src")};
  create.format = ArchiveKind::sevenZip;
  const TaskSnapshot cancelled = bench.runExpectingFailure(create);
  EXPECT_TRUE(cancelledWhenFinishing);
  EXPECT_TRUE(workLeftAfterReading);
  EXPECT_FALSE(cancelled.succeeded);  // the window records only a succeeded create in the history
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.errorCode, int32_t(StatusCode::canceled));
  EXPECT_EQ(cancelled.keptArchive, KeptArchive::None);
  EXPECT_STREQ(cancelledSummaryKey(cancelled), "task.nothing_left_behind");
  EXPECT_EQ(bench.runner->entries().back().state, TaskState::Cancelled);
  EXPECT_FALSE(pathExists(archive));
  EXPECT_EQ(space.stagingFiles(), std::vector<std::string>{});
}

TEST(TaskRunnerEngine, ACancelAfterTheArchiveIsInPlaceKeepsItWhole) {
  struct Case {
    const char* what;
    // Cancelled at the first report of this phase that follows a report of `after`.
    Progress::Phase after;
    Progress::Phase at;
    KeptArchive kept;
  };
  const Case cases[] = {
      {"while checking", Progress::Phase::Writing, Progress::Phase::Verifying, KeptArchive::Unchecked},
      {"while adding the record", Progress::Phase::Verifying, Progress::Phase::Writing, KeptArchive::WithoutRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace space;
    writeSources(space);
    EngineBench bench;
    const std::wstring archive = space.path(L"set.zeb");
    bool seenAfter = false;
    bench.onProgressPost = [&] {
      const Progress::Phase phase = bench.runner->progress().progress.phase;
      if (seenAfter && phase == c.at) bench.runner->cancelCurrent();
      seenAfter = seenAfter || phase == c.after;
    };
    TaskRequest create = taskOf(TaskKind::Create, archive);
    create.sources = {space.path(L"src")};
    create.recoveryPercent = 5;
    const TaskSnapshot cancelled = bench.runExpectingFailure(create);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.keptArchive, c.kept);
    EXPECT_EQ(space.stagingFiles(), std::vector<std::string>{});

    bench.onProgressPost = nullptr;
    EXPECT_EQ(bench.run(taskOf(TaskKind::Verify, archive)).stats.files, 3u);
    const TaskSnapshot scan = bench.runExpectingFailure(taskOf(TaskKind::Scan, archive));
    EXPECT_EQ(scan.errorCode, int32_t(StatusCode::general));
  }
}

TEST(TaskRunnerEngine, AHeldExtractionWaitsInsideItsProgressReportUntilCancelled) {
  Workspace space;
  writeSources(space);
  EngineBench bench;
  TaskRequest create = taskOf(TaskKind::Create, space.path(L"set.zeb"));
  create.sources = {space.path(L"src")};
  bench.run(create);

  std::atomic<int> reports{0};
  bench.onProgressPost = [&] {
    if (++reports == 1) bench.runner->pause();
  };
  TaskRequest extract = taskOf(TaskKind::Extract, space.path(L"set.zeb"));
  extract.destination = space.path(L"out");
  const uint64_t id = bench.runner->enqueue(extract, bench.fakeWindow.handle());
  // Held at the second report: no third report comes while held.
  ASSERT_TRUE(eventually([&] { return bench.runner->paused() && reports.load() >= 1; }));
  EXPECT_EQ(bench.runner->entries().back().state, TaskState::Held);
  const uint64_t ticksWhenHeld = bench.ticks.load();
  bench.runner->cancel(id);
  ASSERT_TRUE(bench.fakeWindow.waitFinished(id));
  const TaskSnapshot cancelled = bench.runner->progress();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_GE(bench.ticks.load(), ticksWhenHeld);
  EXPECT_STREQ(cancelledSummaryKey(cancelled), "task.cancelled_files_kept");
  EXPECT_EQ(bench.runner->entries().back().state, TaskState::Cancelled);
}

}  // namespace
}  // namespace tolzeb::ui
