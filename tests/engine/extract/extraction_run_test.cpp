#include "engine/extract/extraction_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/folder_snapshot.h"
#include "support/new_file_claims.h"
#include "support/scratch_tree.h"
#include "support/write_failures.h"

namespace tolzeb {
namespace {

using testing::changesBetween;
using testing::FolderSnapshot;
using testing::InjectedWriteFailures;
using testing::itemsEndingIn;
using testing::newFilesHoldTheirNames;
using testing::printable;
using testing::ScratchTree;
using testing::snapshotOf;

// The staging files in `folder` (of the tree), by name.
std::vector<std::string> stagingFilesIn(const ScratchTree& tree, const std::wstring& folder) {
  return itemsEndingIn(snapshotOf(tree.path(folder)), ".zebtmp");
}

// The destination is the folder the platform makes of its name: on Windows trailing dots and spaces
// are dropped, so what was judged free is where the files go; elsewhere "out." is a folder of its
// own, and a user's "out" beside it is not written into.
TEST(ExtractionRootTest, TheDestinationIsTheFolderItsNameIsMadeAs) {
  ScratchTree tree;
  for (const wchar_t* given : {L"out", L"out ", L"out.", L"out. . "}) {
    const Result<PreparedRoot> root = ExtractionRun::prepareRoot(tree.path(given));
    ASSERT_TRUE(root.hasValue()) << printable(given);
    const std::wstring made = kNamesLoseTrailingDotsAndSpaces ? L"out" : given;
    EXPECT_EQ(root.value().path, fullPath(tree.path(made)).value()) << printable(given);
  }
}

// A destination that must be a new folder is made by the run itself, in one step that fails when
// anything stands at its name, whoever put it there and however late: the run takes the next name
// it is given and writes into the folder it made, never into one it did not. Nothing left to take
// is code 10; a run that fails removes the new folder again while it is empty.
TEST(ExtractionRootTest, ANewFolderIsMadeWhereNothingStandsOrAtTheNextName) {
  struct Case {
    const char* what;
    std::function<void(const ScratchTree&)> before;  // what stands beside the archive first
    std::vector<std::wstring> nextNames;             // what the caller gives when asked
    std::wstring madeAs;                             // the folder the run makes; empty: none
  };
  const auto userFolder = [](const std::wstring& name) {
    return [name](const ScratchTree& tree) { tree.writeText(name + L"/mine.txt", "the user's"); };
  };
  const std::vector<Case> cases = {
      {"nothing there", [](const ScratchTree&) {}, {}, L"data"},
      {"the user's folder", userFolder(L"data"), {L"data (2)"}, L"data (2)"},
      {"a file", [](const ScratchTree& tree) { tree.writeText(L"data", "a file"); }, {L"data (2)"}, L"data (2)"},
      {"folders at the first two names",
       [&](const ScratchTree& tree) {
         userFolder(L"data")(tree);
         userFolder(L"data (2)")(tree);
       },
       {L"data (2)", L"data (3)"},
       L"data (3)"},
      {"no name left", userFolder(L"data"), {L""}, L""},
      {"the same name given again", userFolder(L"data"), {L"data"}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree tree;
    c.before(tree);
    size_t asked = 0;
    OutputName destination(tree.path(L"data"));
    destination.nextFreeName = [&]() -> std::wstring {
      return asked < c.nextNames.size() ? c.nextNames[asked++] : std::wstring();
    };
    Result<PreparedRoot> root = ExtractionRun::prepareRoot(destination);
    EXPECT_EQ(asked, c.nextNames.size());
    if (c.madeAs.empty()) {
      ASSERT_TRUE(root.failed());
      EXPECT_EQ(root.failure().code, StatusCode::already_exists);
    } else {
      ASSERT_TRUE(root.hasValue()) << printable(root.failure().message);
      EXPECT_EQ(root->path, fullPath(tree.path(c.madeAs)).value());
      ExtractOptions options;
      {
        ExtractedFileWriter writer(std::move(root).value(), tree.path(L"a.zeb"), options, L"exists: ");
        ASSERT_TRUE(writer.begin(tree.path(c.madeAs + L"/f.txt")).hasValue());
        ASSERT_TRUE(writer.write("new", 3).ok());
        ASSERT_TRUE(writer.finish(0, 0).hasValue());
        writer.keepFolders();
      }
      EXPECT_EQ(tree.readText(c.madeAs + L"/f.txt"), "new");
    }
    if (tree.exists(L"data/mine.txt")) {
      EXPECT_EQ(snapshotOf(tree.path(L"data")).size(), 1u) << "the user's folder got more than its own file";
    }
  }

  // A run that fails leaves no empty folder of its own behind.
  ScratchTree tree;
  OutputName destination(tree.path(L"data"));
  destination.nextFreeName = [] { return std::wstring(); };
  {
    Result<PreparedRoot> root = ExtractionRun::prepareRoot(destination);
    ASSERT_TRUE(root.hasValue());
    EXPECT_TRUE(isDirectory(tree.path(L"data")));
    ExtractOptions options;
    ExtractedFileWriter writer(std::move(root).value(), tree.path(L"a.zeb"), options, L"exists: ");
  }
  EXPECT_FALSE(tree.exists(L"data"));
}

// Whatever moment an extraction is stopped at (a failure, a cancel, a kill), the final name holds
// either nothing, the old file, or the complete new one: while a file is being written, nothing but
// the old file can be read under its name. Natively the file has no name at all; on a file system
// that makes no such files it has a staging name of its own; on Windows a replacement has one too,
// and a new file holds its own name, marked for deletion, where no one can open it, on a volume
// that can clear that mark; on any other a new file has a staging name of its own as well.
TEST(ExtractedFileWriterTest, AFileBeingWrittenNeverHasItsFinalName) {
  for (const bool named : {false, true}) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(replacing ? "replacing" : "new file") + (named ? ", staged under names" : ""));
      if (named && kPathSeparator != L'/') continue;
      InjectedWriteFailures::Plan plan;
      plan.noUnnamedFiles = named;
      const InjectedWriteFailures underNames(plan);
      ScratchTree tree;
      if (replacing) tree.writeText(L"out/f.txt", "old contents");
      ExtractOptions options;
      options.overwrite = OverwritePolicy::overwrite;
      ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
      const std::wstring target = tree.path(L"out/f.txt");

      Result<bool> begun = writer.begin(target);
      ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
      ASSERT_TRUE(*begun);
      ASSERT_TRUE(writer.write("new ", 4).ok());
      if (replacing) {
        EXPECT_EQ(tree.readText(L"out/f.txt"), "old contents");
      } else {
        EXPECT_TRUE(openForRead(target).failed());
      }
      const std::vector<std::string> staging = stagingFilesIn(tree, L"out");
      const bool hasAName =
          named || (kPathSeparator != L'/' && (replacing || !newFilesHoldTheirNames(tree.path(L"out"))));
      ASSERT_EQ(staging.size(), hasAName ? 1u : 0u);
      if (hasAName) {
        EXPECT_TRUE(isStagingNameOf(tolzeb::testing::wideOf(staging[0]), L"f.txt", kReplacementSuffix)) << staging[0];
      }
      ASSERT_TRUE(writer.write("contents", 8).ok());
      ASSERT_TRUE(writer.finish(0, 0).hasValue());
      EXPECT_EQ(tree.readText(L"out/f.txt"), "new contents");
      EXPECT_EQ(stagingFilesIn(tree, L"out"), std::vector<std::string>{});

      // Stopped midway: the unfinished file goes, the last complete one stays, and a new file
      // never shows under its name.
      ASSERT_TRUE(writer.begin(target).hasValue());
      ASSERT_TRUE(writer.write("trunc", 5).ok());
      writer.discardUnfinished();
      EXPECT_EQ(tree.readText(L"out/f.txt"), "new contents");
      EXPECT_EQ(stagingFilesIn(tree, L"out"), std::vector<std::string>{});
      ASSERT_TRUE(writer.begin(tree.path(L"out/g.txt")).hasValue());
      ASSERT_TRUE(writer.write("trunc", 5).ok());
      EXPECT_TRUE(openForRead(tree.path(L"out/g.txt")).failed());
      writer.discardUnfinished();
      EXPECT_FALSE(tree.exists(L"out/g.txt"));
      EXPECT_EQ(stagingFilesIn(tree, L"out"), std::vector<std::string>{});
    }
  }
}

// A write that fails names the file it was writing, for the front end to say which one (a full
// disk, say): the handle it writes through knows no name.
TEST(ExtractedFileWriterTest, AFailedWriteNamesItsFile) {
  ScratchTree tree;
  ExtractOptions options;
  ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
  ASSERT_TRUE(writer.begin(tree.path(L"out/holiday.mp4")).hasValue());
  writer.discardUnfinished();  // its handle closed: the next write fails
  const Status written = writer.write("data", 4);
  ASSERT_TRUE(written.failed());
  EXPECT_EQ(written.failure().facts.path, L"holiday.mp4");
}

// A name as long as a folder takes leaves no room for the staging suffix: the staging name keeps
// what fits of the name's start, however many bytes its characters take. A user's folder named
// like a staging file stays as it is.
TEST(ExtractedFileWriterTest, NamesOfTheLongestLengthAreWritten) {
  struct Case {
    const char* label;
    std::wstring name;
    std::wstring heldTemporary;  // an item already there under the first temporary name, if any
  };
  const std::wstring ascii(255, L'a');
  const std::vector<Case> cases = {
      {"255 ASCII bytes", ascii, L""},
      {"85 three-byte characters", std::wstring(85, L'\u20AC'), L""},
      {"surrogate pairs kept whole",
       std::wstring(2, L'b') +
           [] {
             std::wstring pairs;
             for (int i = 0; i < 63; ++i) pairs += L"\xD83D\xDE00";
             return pairs;
           }(),
       L""},
      {"a folder named like a staging file beside it", ascii, std::wstring(248, L'a') + L".zebtmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.makeDirectory(L"out");
    if (!c.heldTemporary.empty()) tree.makeDirectory(L"out/" + c.heldTemporary);
    const ExtractOptions options;  // the writer keeps a reference to it
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    Result<bool> begun = writer.begin(tree.path(L"out/" + c.name));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(*begun);
    ASSERT_TRUE(writer.write("data", 4).ok());
    EXPECT_TRUE(openForRead(tree.path(L"out/" + c.name)).failed());
    ASSERT_TRUE(writer.finish(0, 0).hasValue());
    EXPECT_EQ(tree.readText(L"out/" + c.name), "data");
    if (!c.heldTemporary.empty()) {
      EXPECT_TRUE(isDirectory(tree.path(L"out/" + c.heldTemporary)));
    }
  }
}

// A file that was new when it began may find its name taken by the time it is complete (another
// program, or the user, made it). What came is never replaced, whatever the policy: only a file
// that stood there when the file began may be. Skip drops the extracted file; the others fail.
// The dropped file goes, though it was given a read-only attribute with its time before the move.
// Where a new file holds its name from the start (newFilesHoldTheirNames), nothing else can be made
// there.
TEST(ExtractedFileWriterTest, ANameTakenWhileTheFileIsWrittenIsNeverReplaced) {
  struct Case {
    OverwritePolicy policy;
    bool succeeds;
    const char* message;  // the failure's start; the target's path follows
  };
  const Case cases[] = {
      {OverwritePolicy::overwrite, false, "Something else was put at '"},
      {OverwritePolicy::skip, true, ""},
      {OverwritePolicy::fail, false, "exists: "},
  };
  for (const Case& c : cases) {
    for (const uint32_t attributes : {0u, kAttributeReadOnly | kAttributeHidden}) {
      SCOPED_TRACE(std::to_string(int(c.policy)) + ", attributes " + std::to_string(attributes));
      ScratchTree tree;
      ExtractOptions options;
      options.overwrite = c.policy;
      ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
      Result<bool> begun = writer.begin(tree.path(L"out/f.txt"));
      ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
      ASSERT_TRUE(*begun);
      ASSERT_TRUE(writer.write("extracted", 9).ok());
      const bool nameHeld = newFilesHoldTheirNames(tree.path(L"out"));
      const Result<UniqueHandle> meanwhile = openForWrite(tree.path(L"out/f.txt"), false);
      ASSERT_EQ(meanwhile.failed(), nameHeld);
      if (nameHeld) {
        const Result<bool> placed = writer.finish(0x01D0000000000000ull, attributes);
        ASSERT_TRUE(placed.hasValue()) << printable(placed.failure().message);
        EXPECT_TRUE(*placed);
        EXPECT_EQ(tree.readText(L"out/f.txt"), "extracted");
        (void)setAttributes(tree.path(L"out/f.txt"), kAttributeArchive);
        continue;
      }
      ASSERT_TRUE(meanwhile->writeAll("came meanwhile", 14).ok());
      const Result<bool> finished = writer.finish(0x01D0000000000000ull, attributes);
      EXPECT_EQ(finished.hasValue(), c.succeeds);
      if (finished.hasValue()) {
        // Skipped, not placed: the file is no file written.
        EXPECT_FALSE(*finished);
        EXPECT_EQ(writer.skippedExisting(), 1u);
      } else {
        EXPECT_EQ(finished.failure().code, StatusCode::already_exists);
        EXPECT_EQ(printable(finished.failure().message).rfind(c.message + printable(tree.path(L"out/f.txt")), 0), 0u)
            << printable(finished.failure().message);
        EXPECT_EQ(writer.skippedExisting(), 0u);
      }
      EXPECT_EQ(tree.readText(L"out/f.txt"), "came meanwhile");
      EXPECT_EQ(stagingFilesIn(tree, L"out"), std::vector<std::string>{});
    }
  }
}

// The file an extracted file is to replace (the overwrite policy) is touched by another program
// while the extracted one is written. Natively whatever stands at the name afterwards is looked at
// again at the move: a file put in its place is never replaced, and a name left free is taken. On
// Windows the file is held at its name from the look at it to the move: the other program can
// neither move it, nor save over it, nor delete it, and the extracted file replaces that very file.
TEST(ExtractedFileWriterTest, OnlyTheFileThatStoodAtTheNameIsReplaced) {
  struct Case {
    const char* label;
    std::function<Status(ScratchTree&)> meanwhile;
    bool placedNatively;
    const char* nativeText;  // of out/f.txt afterwards, natively
  };
  const Case cases[] = {
      {"saved over the way editors save",
       [](ScratchTree& t) {
         t.writeText(L"saved.tmp", "saved by an editor");
         return renameReplace(t.path(L"saved.tmp"), t.path(L"out/f.txt"));
       },
       false, "saved by an editor"},
      {"moved away, another file made at the name",
       [](ScratchTree& t) -> Status {
         TOLZEB_TRY(renameReplace(t.path(L"out/f.txt"), t.path(L"moved.txt")));
         t.writeText(L"out/f.txt", "made at the name");
         return {};
       },
       false, "made at the name"},
      {"deleted", [](ScratchTree& t) { return deleteFile(t.path(L"out/f.txt")); }, true, "extracted"},
  };
  const bool heldAtItsName = kPathSeparator != L'/';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.writeText(L"out/f.txt", "stood there");
    ExtractOptions options;
    options.overwrite = OverwritePolicy::overwrite;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    const Result<bool> begun = writer.begin(tree.path(L"out/f.txt"));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(*begun);
    ASSERT_TRUE(writer.write("extracted", 9).ok());
    const Status other = c.meanwhile(tree);
    EXPECT_EQ(other.failed(), heldAtItsName) << printable(other.message());
    const Result<bool> finished = writer.finish(0x01D0000000000000ull, 0);
    const bool placed = heldAtItsName || c.placedNatively;
    ASSERT_EQ(finished.hasValue(), placed) << (finished.failed() ? printable(finished.failure().message) : "");
    if (placed) {
      EXPECT_TRUE(*finished);
      EXPECT_EQ(tree.readText(L"out/f.txt"), "extracted");
    } else {
      EXPECT_EQ(finished.failure().code, StatusCode::already_exists);
      EXPECT_EQ(printable(finished.failure().message).rfind("Something else was put at '", 0), 0u)
          << printable(finished.failure().message);
      EXPECT_EQ(tree.readText(L"out/f.txt"), c.nativeText);
    }
    // Nothing the other program made or moved away is lost.
    if (tree.exists(L"moved.txt")) {
      EXPECT_EQ(tree.readText(L"moved.txt"), "stood there");
    }
    if (tree.exists(L"saved.tmp")) {
      EXPECT_EQ(tree.readText(L"saved.tmp"), "saved by an editor");
    }
    EXPECT_EQ(stagingFilesIn(tree, L"out"), std::vector<std::string>{});
  }
}

// The writer writes one file after another through one pending file: what was decided of an entry
// (that it may be the file standing at its name, how giving it its time went) is that entry's
// alone, and the next one, at a free name, is written and listed as itself.
TEST(ExtractedFileWriterTest, NothingOfOneEntryCarriesOverToTheNext) {
  constexpr uint64_t kTime = 0x01D0000000000000ull;
  // Each sequence in a function of its own, so that one that stops does not stop the other.
  [&] {
    SCOPED_TRACE("a file taken as the run's own, then one at a free name");
    ScratchTree tree;
    tree.writeText(L"out/same.txt", "data");
    ExtractOptions options;
    options.overwrite = OverwritePolicy::fail;
    options.adoptIdenticalFiles = true;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    for (const wchar_t* name : {L"same.txt", L"free.txt"}) {
      SCOPED_TRACE(printable(name));
      Result<bool> begun = writer.begin(tree.path(std::wstring(L"out/") + name));
      ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
      ASSERT_TRUE(*begun);
      ASSERT_TRUE(writer.write("data", 4).ok());
      const Result<bool> placed = writer.finish(kTime, 0);
      ASSERT_TRUE(placed.hasValue()) << printable(placed.failure().message);
      EXPECT_TRUE(*placed);
      EXPECT_EQ(tree.readText(std::wstring(L"out/") + name), "data");
    }
    EXPECT_EQ(writer.skippedExisting(), 0u);
  }();
  [&] {
    SCOPED_TRACE("a file whose time was refused and that was given up, then one given no time");
    ScratchTree tree;
    InjectedWriteFailures::Plan plan;
    plan.failing = fs_testing::WriteCall::stamp;
    plan.nth = 1;
    const InjectedWriteFailures failures(plan);
    ExtractOptions options;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    PendingFile file;
    Result<bool> opened = writer.open(tree.path(L"out/given-up.txt"), file);
    ASSERT_TRUE(opened.hasValue() && *opened);
    writer.stamp(file, kTime, 0);
    file.discard();
    opened = writer.open(tree.path(L"out/next.txt"), file);
    ASSERT_TRUE(opened.hasValue() && *opened);
    ASSERT_TRUE(file.append("data", 4).ok());
    const Result<bool> placed = writer.place(file, 0, 0);
    ASSERT_TRUE(placed.hasValue()) << printable(placed.failure().message);
    EXPECT_TRUE(*placed);
    EXPECT_EQ(tree.readText(L"out/next.txt"), "data");
    EXPECT_EQ(writer.unstamped().size(), 0u);
  }();
}

// The writer keeps the folders of the last file open for the next: files that go up, down and
// sideways in the tree, and deeper than the levels it holds one by one, each land in their own
// folder.
TEST(ExtractedFileWriterTest, FilesMovingAroundTheTreeLandInTheirFolders) {
  ScratchTree tree;
  ExtractOptions options;
  ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
  std::wstring deep = L"d";
  for (int level = 0; level < 40; ++level) deep += L"/l" + std::to_wstring(level);
  const std::vector<std::wstring> files = {L"top.txt",    L"a/b/c/1.txt",     L"a/b/c/2.txt",   L"a/b/d/3.txt",
                                           L"a/4.txt",    L"a/b/c/e/5.txt",   deep + L"/6.txt", deep + L"/7.txt",
                                           L"d/l0/8.txt", deep + L"/x/9.txt", L"z/10.txt"};
  for (const std::wstring& file : files) {
    SCOPED_TRACE(printable(file));
    const Status folder = writer.createFolder(tree.path(L"out/" + file + L".folder"));
    ASSERT_TRUE(folder.ok()) << printable(folder.message());
    Result<bool> begun = writer.begin(tree.path(L"out/" + file));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    const std::string contents = printable(file);
    ASSERT_TRUE(writer.write(contents.data(), contents.size()).ok());
    ASSERT_TRUE(writer.finish(0, 0).hasValue());
  }
  for (const std::wstring& file : files) {
    SCOPED_TRACE(printable(file));
    EXPECT_EQ(tree.readText(L"out/" + file), printable(file));
    EXPECT_TRUE(isDirectory(tree.path(L"out/" + file + L".folder")));
  }
}

// No file is deleted for its name: a user's "x.zebtmp" (or the one an extraction killed before
// its end left, which no run can tell apart from it) stays under every policy, for a new file and
// a replacement alike, unless the archive itself holds an entry of that name and the policy lets
// it replace that file; a folder of such a name stays too.
TEST(ExtractedFileWriterTest, ItemsNamedLikeStagingFilesAreNeverDeleted) {
  struct Case {
    const char* label;
    OverwritePolicy policy;
    bool replacing;         // out/x there before the run
    bool folder;            // out/x.zebtmp is a folder, else a file
    bool writtenAsAnEntry;  // this run writes "x.zebtmp" before "x"
    std::vector<std::string> changes;
  };
  const Case cases[] = {
      {"new file, stop policy", OverwritePolicy::fail, false, false, false, {"+ x file"}},
      {"new file, skip policy", OverwritePolicy::skip, false, false, false, {"+ x file"}},
      {"new file, overwrite policy", OverwritePolicy::overwrite, false, false, false, {"+ x file"}},
      {"replacement", OverwritePolicy::overwrite, true, false, false, {"~ x"}},
      {"an entry of the archive replaces it",
       OverwritePolicy::overwrite,
       false,
       false,
       true,
       {"+ x file", "~ x.zebtmp"}},
      {"a folder", OverwritePolicy::overwrite, false, true, false, {"+ x file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    if (c.replacing) tree.writeText(L"out/x", "old");
    if (c.folder) {
      tree.makeDirectory(L"out/x.zebtmp");
    } else {
      tree.writeText(L"out/x.zebtmp", "the user's");
    }
    tree.writeText(L"out/x.1.zebtmp", "another");
    tree.writeText(L"out/x.0badc0de0badc0de.zebtmp", "left by a killed run");
    const FolderSnapshot before = snapshotOf(tree.path(L"out"));
    ExtractOptions options;
    options.overwrite = c.policy;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    if (c.writtenAsAnEntry) {
      ASSERT_TRUE(writer.begin(tree.path(L"out/x.zebtmp")).hasValue());
      ASSERT_TRUE(writer.write("entry", 5).ok());
      ASSERT_TRUE(writer.finish(0, 0).hasValue());
    }
    Result<bool> begun = writer.begin(tree.path(L"out/x"));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(writer.write("x", 1).ok());
    ASSERT_TRUE(writer.finish(0, 0).hasValue());
    EXPECT_EQ(tree.readText(L"out/x"), "x");
    EXPECT_EQ(changesBetween(before, snapshotOf(tree.path(L"out"))), c.changes);
  }
}

// A run that fails removes the folders it made and left empty, deepest first, the destination
// itself included; a folder that was there before, one that holds anything, and one put in place
// of the folder it made stay. A run that succeeds keeps all it made, empty or not.
TEST(ExtractedFileWriterTest, AFailedRunRemovesOnlyTheEmptyFoldersItMade) {
  struct Case {
    const char* label;
    bool succeeded;
    bool destinationExisted;
    std::vector<std::string> left;  // below the tree's root, besides "keep"
  };
  const Case cases[] = {
      {"failed, destination made by the run", false, false, {"keep", "keep/mine.txt"}},
      {"failed, destination there before", false, true, {"keep", "keep/mine.txt", "out", "out/before"}},
      {"succeeded",
       true,
       false,
       {"keep", "keep/mine.txt", "out", "out/a", "out/a/b", "out/a/b/c", "out/e", "out/f", "out/f/g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.writeText(L"keep/mine.txt", "the user's");
    if (c.destinationExisted) tree.makeDirectory(L"out/before");
    {
      const ExtractOptions options;
      ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
      ASSERT_TRUE(writer.createFolder(tree.path(L"out/a/b/c")).ok());
      ASSERT_TRUE(writer.createFolder(tree.path(L"out/e")).ok());
      ASSERT_TRUE(writer.begin(tree.path(L"out/f/g/file.txt")).hasValue());
      ASSERT_TRUE(writer.write("unfinished", 10).ok());
      if (c.succeeded) {
        writer.discardUnfinished();
        writer.keepFolders();
      }
    }
    std::vector<std::string> left;
    for (const auto& [path, item] : snapshotOf(tree.root())) left.push_back(path);
    EXPECT_EQ(left, c.left);
  }
}

// The same below the levels the writer holds open one by one, where each folder is reached from
// the deepest one held: every folder the failed run made goes, down to the one that was there
// before, which stays with what it held.
TEST(ExtractedFileWriterTest, AFailedRunRemovesTheFoldersItMadeAnyLevelDeep) {
  ScratchTree tree;
  tree.writeText(L"out/before/mine.txt", "the user's");
  std::wstring deep = L"out/before";
  for (int level = 0; level < 60; ++level) deep += L"/d" + std::to_wstring(level);
  {
    const ExtractOptions options;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    ASSERT_TRUE(writer.createFolder(tree.path(deep)).ok());
    ASSERT_TRUE(writer.createFolder(tree.path(L"out/before/d0/d1/side")).ok());
    ASSERT_TRUE(writer.begin(tree.path(deep + L"/file.txt")).hasValue());
    ASSERT_TRUE(writer.write("unfinished", 10).ok());
  }
  std::vector<std::string> left;
  for (const auto& [path, item] : snapshotOf(tree.root())) left.push_back(path);
  EXPECT_EQ(left, (std::vector<std::string>{"out", "out/before", "out/before/mine.txt"}));
}

// A name at the file systems' limit (255 bytes in UTF-8, 255 UTF-16 units) has no room for the
// temporary suffix: the file is still written, under a shortened temporary name, and takes its
// own in the end. A second such file, the first's temporary name still taken, steps around it.
TEST(ExtractedFileWriterTest, NamesAtTheLengthLimitAreWritten) {
  std::wstring smileys = L"x";
  for (int i = 0; i < 63; ++i) smileys += L"\xD83D\xDE00";  // 4 bytes each in UTF-8: 253 in all
  const std::wstring names[] = {
      std::wstring(255, L'n'),
      std::wstring(85, L'\u65E5'),  // 3 bytes each in UTF-8
      smileys,
  };
  for (const OverwritePolicy policy : {OverwritePolicy::fail, OverwritePolicy::overwrite}) {
    for (const std::wstring& name : names) {
      SCOPED_TRACE(int(policy));
      SCOPED_TRACE(name.size());
      ScratchTree tree;
      if (policy == OverwritePolicy::overwrite) tree.writeText(L"out/" + name, "old");
      ExtractOptions options;
      options.overwrite = policy;
      ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
      PendingFile first, second;
      for (PendingFile* file : {&first, &second}) {
        Result<bool> opened = writer.open(tree.path(L"out/" + name), *file);
        // Where a new file holds its own name while it is written, a second one finds it taken.
        if (file == &second && policy == OverwritePolicy::fail && newFilesHoldTheirNames(tree.path(L"out"))) {
          ASSERT_TRUE(opened.failed());
          EXPECT_EQ(opened.failure().code, StatusCode::already_exists);
          break;
        }
        ASSERT_TRUE(opened.hasValue()) << printable(opened.failure().message);
        ASSERT_TRUE(*opened);
        ASSERT_TRUE(file->append("new", 3).ok());
      }
      second.discard();
      ASSERT_TRUE(writer.place(first, 0, 0).hasValue());
      EXPECT_EQ(tree.readText(L"out/" + name), "new");
      Result<std::vector<FileInfo>> left = enumerateTree(tree.path(L"out"));
      ASSERT_TRUE(left.hasValue());
      EXPECT_EQ(left->size(), 1u);
    }
  }
}

// A link already holding a file's name: skipping leaves it as it is and succeeds, as for any
// existing item; failing and overwriting refuse it, since either would go through or past it.
TEST(ExtractedFileWriterTest, ALinkAtTheNameIsSkippedOrRefused) {
  if (kPathSeparator != L'/') GTEST_SKIP() << "links are made with the POSIX file system here";
  for (const OverwritePolicy policy : {OverwritePolicy::skip, OverwritePolicy::fail, OverwritePolicy::overwrite}) {
    SCOPED_TRACE(int(policy));
    ScratchTree tree;
    tree.writeText(L"outside.txt", "outside");
    tree.makeDirectory(L"out");
    std::filesystem::create_symlink(printable(tree.path(L"outside.txt")), printable(tree.path(L"out/f.txt")));
    ExtractOptions options;
    options.overwrite = policy;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    Result<bool> begun = writer.begin(tree.path(L"out/f.txt"));
    if (policy == OverwritePolicy::skip) {
      ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
      EXPECT_FALSE(*begun);
    } else {
      ASSERT_TRUE(begun.failed());
      EXPECT_EQ(begun.failure().code, StatusCode::already_exists);
    }
    EXPECT_EQ(tree.readText(L"outside.txt"), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(printable(tree.path(L"out/f.txt"))));
    EXPECT_EQ(stagingFilesIn(tree, L"out"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tolzeb
