// What an extraction of each format leaves where it writes. An archive whose entry lands where the
// archive itself lies is never replaced by its extraction, whatever the overwrite policy allows and
// whatever the entry's size (an empty entry is made in another pass than one with data): the entry
// is refused with code 9, the archive keeps its bytes and nothing else in the destination changes,
// also when the destination reaches it by a second hard link. An extraction that fails part way
// keeps the files it had finished, and its failure says how many.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "formats/support/archive_makers.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::ArchiveMaker;
using testing::archiveMakers;
using testing::changesBetween;
using testing::FolderSnapshot;
using testing::printable;
using testing::ScratchTree;
using testing::snapshotOf;

// The scratch folders' paths are ASCII, so the narrowing is exact.
std::filesystem::path nativeOf(const std::wstring& path) {
  return std::filesystem::path(std::string(path.begin(), path.end()));
}

TEST(ExtractOverOwnArchiveTest, TheArchiveBeingReadIsNeverReplaced) {
  for (const ArchiveMaker& format : archiveMakers()) {
    for (const bool byHardLink : {false, true}) {
      for (const bool emptyEntry : {false, true}) {
        SCOPED_TRACE(std::string(format.name) + (byHardLink ? " through a hard link" : " at its own path") +
                     (emptyEntry ? ", empty entry" : ""));
        ScratchTree tree;
        const std::wstring archiveName = L"a" + format.extension;
        tree.writeText(L"X/" + archiveName, emptyEntry ? "" : "an entry named like the archive");
        tree.writeText(L"X/data.txt", "data");
        const std::wstring made = tree.path(L"made" + format.extension);
        const Status created = format.create({tree.path(L"X")}, made);
        ASSERT_TRUE(created.ok()) << printable(created.message());

        // P/X/a.ext is the archive, or a second name of it; extracting into P puts its entry there.
        tree.makeDirectory(L"P/X");
        const std::wstring archive = byHardLink ? made : tree.path(L"P/X/" + archiveName);
        std::error_code error;
        if (byHardLink) {
          std::filesystem::create_hard_link(nativeOf(made), nativeOf(tree.path(L"P/X/" + archiveName)), error);
        } else {
          std::filesystem::rename(nativeOf(made), nativeOf(archive), error);
        }
        ASSERT_FALSE(error) << error.message();
        const Bytes before = tree.read(byHardLink ? L"made" + format.extension : L"P/X/" + archiveName);
        const FolderSnapshot destinationBefore = snapshotOf(tree.path(L"P"));

        Result<ArchiveKind> kind = detectArchiveKind(archive);
        ASSERT_TRUE(kind.hasValue());
        ExtractOptions options;
        options.overwrite = OverwritePolicy::overwrite;
        const Result<ArchiveStats> extracted = extractAnyArchive(archive, *kind, tree.path(L"P"), {}, options, {});
        EXPECT_TRUE(extracted.failed());
        if (extracted.failed()) {
          EXPECT_EQ(extracted.failure().code, StatusCode::path_unsafe) << printable(extracted.failure().message);
          EXPECT_NE(extracted.failure().message.find(L"archive being extracted"), std::wstring::npos)
              << printable(extracted.failure().message);
        }
        EXPECT_EQ(tree.read(L"P/X/" + archiveName), before);
        EXPECT_EQ(changesBetween(destinationBefore, snapshotOf(tree.path(L"P"))), std::vector<std::string>{});
      }
    }
  }
}

TEST(ExtractOverOwnArchiveTest, AFailureCountsTheFilesItKept) {
  for (const ArchiveMaker& format : archiveMakers()) {
    SCOPED_TRACE(format.name);
    ScratchTree tree;
    for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt"}) tree.writeText(std::wstring(L"X/") + name, "text");
    const std::wstring archive = tree.path(L"made" + format.extension);
    const Status created = format.create({tree.path(L"X")}, archive);
    ASSERT_TRUE(created.ok()) << printable(created.message());
    // The last entry meets a file of the user's, and the policy is to stop there.
    tree.writeText(L"P/X/3.txt", "the user's");

    Result<ArchiveKind> kind = detectArchiveKind(archive);
    ASSERT_TRUE(kind.hasValue());
    const Result<ArchiveStats> extracted = extractAnyArchive(archive, *kind, tree.path(L"P"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(extracted.failed());
    EXPECT_EQ(extracted.failure().code, StatusCode::already_exists) << printable(extracted.failure().message);
    EXPECT_EQ(extracted.failure().facts.filesKept, 2u);
    EXPECT_EQ(tree.readText(L"P/X/1.txt"), "text");
    EXPECT_EQ(tree.readText(L"P/X/2.txt"), "text");
    EXPECT_EQ(tree.readText(L"P/X/3.txt"), "the user's");
  }
}

}  // namespace
}  // namespace tolzeb
