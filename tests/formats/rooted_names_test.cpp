// A name stored from a root ("/etc/x", "\\srv\share\x", "\x", "C:\x", "C:/x") in a zip or a tar is
// read below the destination, listed, and extraction writes it there; the run lists it among the
// renamed entries, by its stored name and for that reason, so that nobody takes it for the place it
// names. The other entries of the archive are read as ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/archive_kind.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/zip/zip_fixture.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

struct RootedName {
  std::string stored;
  std::wstring writtenAs;
};

const std::vector<RootedName> kRootedNames = {
    {"/etc/rooted.txt", L"etc/rooted.txt"},
    {"\\\\srv\\share\\unc.txt", L"srv/share/unc.txt"},
    {"\\backslash.txt", L"backslash.txt"},
    {"C:\\drive.txt", L"C/drive.txt"},
    {"D:/slashed/drive.txt", L"D/slashed/drive.txt"},
};

TEST(RootedNamesTest, AreWrittenBelowTheDestinationAndListedAsRenamed) {
  std::vector<testing::FixtureEntry> zipEntries = {testing::fileEntry("plain.txt", "plain")};
  testing::TarStream tar;
  tar.file("plain.txt", "plain");
  for (const RootedName& name : kRootedNames) {
    zipEntries.push_back(testing::fileEntry(name.stored, name.stored));
    tar.file(name.stored, name.stored);
  }
  const struct {
    const char* name;
    std::wstring file;
    ArchiveKind kind;
    Bytes bytes;
  } archives[] = {
      {"zip", L"rooted.zip", ArchiveKind::zip, testing::buildZip(zipEntries)},
      {"tar", L"rooted.tar", ArchiveKind::tar, tar.end().bytes()},
  };
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive.name);
    ScratchTree tree;
    tree.writeFile(archive.file, archive.bytes);
    const Result<ArchiveStats> stats =
        extractAnyArchive(tree.path(archive.file), archive.kind, tree.path(L"out"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    const Result<ArchiveListing> listing = listAnyArchive(tree.path(archive.file), archive.kind, nullptr);
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    EXPECT_EQ(listing->entries.size(), kRootedNames.size() + 1);
    EXPECT_EQ(stats->files, kRootedNames.size() + 1);
    ASSERT_EQ(stats->renamed.size(), kRootedNames.size());
    for (size_t i = 0; i < kRootedNames.size(); ++i) {
      const RootedName& name = kRootedNames[i];
      const RenamedEntry& renamed = stats->renamed[i];
      EXPECT_EQ(renamed.path, std::wstring(name.stored.begin(), name.stored.end())) << printable(renamed.path);
      EXPECT_EQ(renamed.writtenAs, name.writtenAs) << printable(renamed.writtenAs);
      EXPECT_EQ(renamed.reason, RenameReason::fromRoot);
      EXPECT_EQ(tree.readText(L"out/" + name.writtenAs), name.stored);
    }
  }
}

}  // namespace
}  // namespace tolzeb
