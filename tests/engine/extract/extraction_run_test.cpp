#include "engine/extract/extraction_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// Whatever moment an extraction is stopped at (a crash, a kill, a lost power supply), the final
// name holds either nothing, the old file, or the complete new one: while a file is being
// written, only its ".zebtmp" exists.
TEST(ExtractedFileWriterTest, AFileBeingWrittenNeverHasItsFinalName) {
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "new file");
    ScratchTree tree;
    if (replacing) tree.writeText(L"out/f.txt", "old contents");
    ExtractOptions options;
    options.overwrite = OverwritePolicy::overwrite;
    ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
    const std::wstring target = tree.path(L"out/f.txt");

    Result<bool> begun = writer.begin(target);
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(*begun);
    ASSERT_TRUE(writer.write("new ", 4).ok());
    EXPECT_EQ(tree.exists(L"out/f.txt"), replacing);
    if (replacing) {
      EXPECT_EQ(tree.readText(L"out/f.txt"), "old contents");
    }
    EXPECT_TRUE(tree.exists(L"out/f.txt.zebtmp"));
    ASSERT_TRUE(writer.write("contents", 8).ok());
    ASSERT_TRUE(writer.finish(0, 0).ok());
    EXPECT_EQ(tree.readText(L"out/f.txt"), "new contents");
    EXPECT_FALSE(tree.exists(L"out/f.txt.zebtmp"));

    // Stopped midway: the unfinished file goes, the last complete one stays, and a new file
    // never shows under its name.
    ASSERT_TRUE(writer.begin(target).hasValue());
    ASSERT_TRUE(writer.write("trunc", 5).ok());
    writer.discardUnfinished();
    EXPECT_EQ(tree.readText(L"out/f.txt"), "new contents");
    EXPECT_FALSE(tree.exists(L"out/f.txt.zebtmp"));
    ASSERT_TRUE(writer.begin(tree.path(L"out/g.txt")).hasValue());
    ASSERT_TRUE(writer.write("trunc", 5).ok());
    EXPECT_FALSE(tree.exists(L"out/g.txt"));
    writer.discardUnfinished();
    EXPECT_FALSE(tree.exists(L"out/g.txt"));
    EXPECT_FALSE(tree.exists(L"out/g.txt.zebtmp"));
  }
}

// A name as long as a folder takes leaves no room for the temporary suffix: the temporary name
// keeps what fits of the name's start, however many bytes its characters take, and an item
// already there that is no leftover file (a folder) is stepped around as for any name.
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
      {"shortened temporary name held by a folder", ascii, std::wstring(248, L'a') + L".zebtmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.makeDirectory(L"out");
    if (!c.heldTemporary.empty()) tree.makeDirectory(L"out/" + c.heldTemporary);
    const ExtractOptions options;  // the writer keeps a reference to it
    ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
    Result<bool> begun = writer.begin(tree.path(L"out/" + c.name));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(*begun);
    ASSERT_TRUE(writer.write("data", 4).ok());
    EXPECT_FALSE(tree.exists(L"out/" + c.name));
    ASSERT_TRUE(writer.finish(0, 0).ok());
    EXPECT_EQ(tree.readText(L"out/" + c.name), "data");
    if (!c.heldTemporary.empty()) {
      EXPECT_TRUE(isDirectory(tree.path(L"out/" + c.heldTemporary)));
    }
  }
}

// A file that was new when it began may find its name taken by the time it is complete (another
// program, or the user, made it). The policy decides as it would have at the start, and the
// item that came is never replaced without it.
TEST(ExtractedFileWriterTest, ANameTakenWhileTheFileIsWrittenGoesByThePolicy) {
  struct Case {
    OverwritePolicy policy;
    bool succeeds;
    const char* left;  // what the name holds afterwards
  };
  const Case cases[] = {
      {OverwritePolicy::overwrite, true, "extracted"},
      {OverwritePolicy::skip, true, "came meanwhile"},
      {OverwritePolicy::fail, false, "came meanwhile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.policy));
    ScratchTree tree;
    ExtractOptions options;
    options.overwrite = c.policy;
    ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
    Result<bool> begun = writer.begin(tree.path(L"out/f.txt"));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(*begun);
    ASSERT_TRUE(writer.write("extracted", 9).ok());
    tree.writeText(L"out/f.txt", "came meanwhile");
    const Status finished = writer.finish(0, 0);
    EXPECT_EQ(finished.ok(), c.succeeds) << printable(finished.message());
    if (!c.succeeds) {
      EXPECT_EQ(finished.code(), StatusCode::already_exists);
      EXPECT_EQ(finished.message(), L"exists: " + tree.path(L"out/f.txt"));
    }
    EXPECT_EQ(tree.readText(L"out/f.txt"), c.left);
    EXPECT_FALSE(tree.exists(L"out/f.txt.zebtmp"));
  }
}

// The writer keeps the folders of the last file open for the next: files that go up, down and
// sideways in the tree, and deeper than the levels it holds one by one, each land in their own
// folder.
TEST(ExtractedFileWriterTest, FilesMovingAroundTheTreeLandInTheirFolders) {
  ScratchTree tree;
  ExtractOptions options;
  ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
  std::wstring deep = L"d";
  for (int level = 0; level < 40; ++level) deep += L"/l" + std::to_wstring(level);
  const std::vector<std::wstring> files = {
      L"top.txt", L"a/b/c/1.txt", L"a/b/c/2.txt", L"a/b/d/3.txt", L"a/4.txt", L"a/b/c/e/5.txt",
      deep + L"/6.txt", deep + L"/7.txt", L"d/l0/8.txt", deep + L"/x/9.txt", L"z/10.txt"};
  for (const std::wstring& file : files) {
    SCOPED_TRACE(printable(file));
    const Status folder = writer.createFolder(tree.path(L"out/" + file + L".folder"));
    ASSERT_TRUE(folder.ok()) << printable(folder.message());
    Result<bool> begun = writer.begin(tree.path(L"out/" + file));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    const std::string contents = printable(file);
    ASSERT_TRUE(writer.write(contents.data(), contents.size()).ok());
    ASSERT_TRUE(writer.finish(0, 0).ok());
  }
  for (const std::wstring& file : files) {
    SCOPED_TRACE(printable(file));
    EXPECT_EQ(tree.readText(L"out/" + file), printable(file));
    EXPECT_TRUE(isDirectory(tree.path(L"out/" + file + L".folder")));
  }
}

// A file under the first temporary name is a leftover of an extraction killed before its end and
// is deleted, for a new file and a replacement alike; one this run wrote as an entry ("x.zebtmp"
// before "x"), a folder there and the later temporary names are stepped around and kept.
TEST(ExtractedFileWriterTest, ALeftoverTemporaryGoesAndEverythingElseIsKept) {
  struct Case {
    const char* label;
    bool replacing;
    bool leftoverFile;      // out/x.zebtmp there before the run: a file, else a folder
    bool writtenAsAnEntry;  // this run writes "x.zebtmp" before "x"
    bool temporaryRemains;  // out/x.zebtmp is there afterwards
  };
  const Case cases[] = {
      {"leftover, new file", false, true, false, false},
      {"leftover, replacement", true, true, false, false},
      {"an entry of this run", false, true, true, true},
      {"a folder", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    if (c.replacing) tree.writeText(L"out/x", "old");
    if (c.leftoverFile) {
      tree.writeText(L"out/x.zebtmp", "left by a killed run");
    } else {
      tree.makeDirectory(L"out/x.zebtmp");
    }
    tree.writeText(L"out/x.1.zebtmp", "another");
    ExtractOptions options;
    options.overwrite = OverwritePolicy::overwrite;
    ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
    if (c.writtenAsAnEntry) {
      ASSERT_TRUE(writer.begin(tree.path(L"out/x.zebtmp")).hasValue());
      ASSERT_TRUE(writer.write("entry", 5).ok());
      ASSERT_TRUE(writer.finish(0, 0).ok());
    }
    Result<bool> begun = writer.begin(tree.path(L"out/x"));
    ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
    ASSERT_TRUE(writer.write("x", 1).ok());
    ASSERT_TRUE(writer.finish(0, 0).ok());
    EXPECT_EQ(tree.readText(L"out/x"), "x");
    EXPECT_EQ(tree.exists(L"out/x.zebtmp"), c.temporaryRemains);
    if (c.writtenAsAnEntry) {
      EXPECT_EQ(tree.readText(L"out/x.zebtmp"), "entry");
    }
    if (!c.leftoverFile) {
      EXPECT_TRUE(isDirectory(tree.path(L"out/x.zebtmp")));
    }
    EXPECT_EQ(tree.readText(L"out/x.1.zebtmp"), "another");
    EXPECT_FALSE(tree.exists(L"out/x.2.zebtmp"));
  }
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
      ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
      PendingFile first, second;
      for (PendingFile* file : {&first, &second}) {
        Result<bool> opened = writer.open(tree.path(L"out/" + name), *file);
        ASSERT_TRUE(opened.hasValue()) << printable(opened.failure().message);
        ASSERT_TRUE(*opened);
        ASSERT_TRUE(file->writeAt(0, "new", 3).ok());
      }
      second.discard();
      ASSERT_TRUE(writer.place(first, 0, 0).ok());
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
    ExtractedFileWriter writer(tree.path(L"out"), options, L"exists: ");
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
    EXPECT_FALSE(tree.exists(L"out/f.txt.zebtmp"));
  }
}

}  // namespace
}  // namespace tolzeb
