// The zip, 7z, tar and tar.gz writers take their sources as a .zeb is made: the archive being
// written is never one of its own sources, a file and a folder of one name are refused, and a link
// named as a source is the file it leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"
#include "support/folder_snapshot.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::itemsEndingIn;
using testing::printable;
using testing::randomBytes;
using testing::ScratchTree;
using testing::snapshotOf;

struct ForeignWriter {
  const char* name;
  std::wstring extension;
  ArchiveKind kind;
  std::function<Result<ArchiveStats>(const std::vector<std::wstring>&, const std::wstring&)> create;
};

const std::vector<ForeignWriter> kForeignWriters = {
    {"zip", L".zip", ArchiveKind::zip,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createZip(sources, output, 6, {});
     }},
    {"7z", L".7z", ArchiveKind::sevenZip,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createSevenZip(sources, output, 1, 1 << 20, {});
     }},
    {"tar", L".tar", ArchiveKind::tar,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createTar(sources, output, false, 6, {});
     }},
    {"tar.gz", L".tar.gz", ArchiveKind::tarGz,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createTar(sources, output, true, 6, {});
     }},
};

// Path (without a trailing '/') -> the listed entry.
std::map<std::wstring, ListedEntry> listedEntries(const std::wstring& archive, ArchiveKind kind) {
  std::map<std::wstring, ListedEntry> entries;
  Result<ArchiveListing> listing = listAnyArchive(archive, kind, nullptr);
  EXPECT_TRUE(listing.hasValue()) << printable(listing.failure().message);
  if (listing.failed()) return entries;
  for (const ListedEntry& entry : listing->entries) {
    std::wstring path = entry.path;
    if (!path.empty() && path.back() == L'/') path.pop_back();
    entries[path] = entry;
  }
  return entries;
}

// Path -> size, or -1 for a folder.
std::map<std::wstring, int64_t> listedSizes(const std::wstring& archive, ArchiveKind kind) {
  std::map<std::wstring, int64_t> sizes;
  for (const auto& [path, entry] : listedEntries(archive, kind))
    sizes[path] = entry.isDirectory ? -1 : int64_t(entry.size);
  return sizes;
}

// The archive a run replaces, a staging file a crashed run left (also under the shortened name an
// output at the name-length limit is staged under), all inside the source folder: none is read as
// a source, and the leftover is left where it is. Read, the old archive nested into each new one,
// and a leftover '.partial' was stored with bytes of the new archive itself or failed the run as a
// file that shrank.
TEST(WriterSourcesTest, AnOutputInsideASourceFolderIsNotArchived) {
  for (const ForeignWriter& writer : kForeignWriters) {
    SCOPED_TRACE(writer.name);
    ScratchTree tree;
    tree.writeFile(L"src/data.bin", randomBytes(70000, 21));
    const std::map<std::wstring, int64_t> expected = {{L"src", -1}, {L"src/data.bin", 70000}};
    const std::wstring longName = std::wstring(255 - writer.extension.size(), L'n') + writer.extension;
    const struct {
      std::wstring output;  // below src/
      uint32_t leftover;    // bytes of a staging file left beside it; 0: none
    } cases[] = {
        {L"out" + writer.extension, 0},
        {L"out" + writer.extension, 100},
        {L"out" + writer.extension, 5000000},
        {L"out" + writer.extension, 0},
        {longName, 100},
        {longName, 0},
    };
    std::wstring previous;
    std::wstring leftover;
    for (const auto& c : cases) {
      SCOPED_TRACE(printable(c.output.substr(0, 8)) + " leftover " + std::to_string(c.leftover));
      const std::wstring output = tree.path(L"src/" + c.output);
      // An archive under another name is no output of this run, and would be archived; so would
      // what a run writing it left.
      if (!previous.empty() && previous != output) {
        ASSERT_TRUE(deleteFile(previous).ok());
        ASSERT_TRUE(deleteFile(leftover).ok());
      }
      previous = output;
      leftover = tree.path(L"src/" + nameWithSuffix(c.output, std::wstring(L".0badc0de0badc0de") + kPartialSuffix));
      if (c.leftover > 0) {
        ASSERT_EQ(leftover.size(), c.output == longName ? output.size() : output.size() + 25);
        tree.writeFile(leftover.substr(tree.root().size() + 1), randomBytes(c.leftover, 22));
      }
      const std::vector<std::string> stagingBefore = itemsEndingIn(snapshotOf(tree.path(L"src")), ".partial");
      Result<ArchiveStats> stats = writer.create({tree.path(L"src")}, output);
      ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
      EXPECT_EQ(stats->files, 1u);
      EXPECT_EQ(itemsEndingIn(snapshotOf(tree.path(L"src")), ".partial"), stagingBefore);
      EXPECT_EQ(listedSizes(output, writer.kind), expected);
    }

    // Named as a source itself, an existing archive is archived like any file.
    const std::wstring& named = previous;
    Result<ArchiveStats> stats = writer.create({named}, named);
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    EXPECT_EQ(stats->files, 1u);
    EXPECT_EQ(listedSizes(named, writer.kind).count(longName), 1u);
  }
}

// A file 'x' with entries below it could not be extracted anywhere; with the file named first it
// was written all the same.
TEST(WriterSourcesTest, AFileAndAFolderOfOneNameAreRefusedInEitherOrder) {
  ScratchTree tree;
  tree.writeText(L"p/x", "file");
  tree.writeText(L"q/x/in.txt", "inner");
  const std::vector<std::wstring> orders[] = {{tree.path(L"p/x"), tree.path(L"q/x")},
                                              {tree.path(L"q/x"), tree.path(L"p/x")}};
  for (const ForeignWriter& writer : kForeignWriters) {
    for (const std::vector<std::wstring>& sources : orders) {
      SCOPED_TRACE(std::string(writer.name) + (sources[0] == tree.path(L"p/x") ? ", file first" : ", folder first"));
      const std::wstring output = tree.path(L"out" + writer.extension);
      Result<ArchiveStats> stats = writer.create(sources, output);
      ASSERT_TRUE(stats.failed());
      EXPECT_EQ(stats.failure().code, StatusCode::invalid_argument);
      EXPECT_EQ(stats.failure().message, L"Two sources map to the same archive path: x");
      EXPECT_FALSE(pathExists(output));
      EXPECT_EQ(itemsEndingIn(snapshotOf(tree.root()), ".partial"), std::vector<std::string>{});
    }
  }
}

// A link named as a source is archived as its file: that file's bytes, size and time, not the
// link's own time.
TEST(WriterSourcesTest, ALinkNamedAsASourceIsArchivedAsItsFile) {
  if (kPathSeparator != L'/') GTEST_SKIP() << "links are made with the POSIX file system here";
  ScratchTree tree;
  tree.writeText(L"target.txt", "what the link leads to");
  const uint64_t fileTime = 132223104000000000;  // 2020-01-01 00:00:00 UTC, an even second for zip
  ASSERT_TRUE(setFileTimes(tree.path(L"target.txt"), fileTime).ok());
  std::filesystem::create_symlink(printable(tree.path(L"target.txt")), printable(tree.path(L"lnk")));
  for (const ForeignWriter& writer : kForeignWriters) {
    SCOPED_TRACE(writer.name);
    const std::wstring output = tree.path(L"out" + writer.extension);
    Result<ArchiveStats> stats = writer.create({tree.path(L"lnk")}, output);
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    const std::map<std::wstring, ListedEntry> entries = listedEntries(output, writer.kind);
    ASSERT_EQ(entries.size(), 1u);
    const ListedEntry& entry = entries.begin()->second;
    EXPECT_EQ(printable(entries.begin()->first), "lnk");
    EXPECT_FALSE(entry.isDirectory);
    EXPECT_EQ(entry.size, 22u);
    EXPECT_EQ(entry.modified / 10000000, fileTime / 10000000);
    Result<EntryBytes> bytes = readAnyEntry(output, writer.kind, L"lnk", 1000, false, nullptr);
    ASSERT_TRUE(bytes.hasValue()) << printable(bytes.failure().message);
    EXPECT_EQ(std::string(bytes->bytes.begin(), bytes->bytes.end()), "what the link leads to");
  }
}

}  // namespace
}  // namespace tolzeb
