// The reading operations on small hand-built archives: probe, extraction (paths, policy, limits,
// selection), listing, testing and reading one entry.
#include "formats/sevenzip/sevenzip_read.h"

#include <gtest/gtest.h>

#include "support/scratch_tree.h"
#include "formats/sevenzip/sevenzip_test_archive.h"

namespace tolzeb {
namespace {

using namespace sevenziptest;
using testing::printable;
using testing::ScratchTree;

// storedFiles fills `packed` with the files' data and returns the header that describes it.
// sevenZipFile then frames the two as one archive, so callers need only the name and content
// pairs.
Bytes storedArchive(const std::vector<std::pair<std::wstring, std::string>>& files) {
  Bytes packed;
  const Bytes header = storedFiles(files, packed);
  return sevenZipFile(packed, header);
}

// Every archive goes to the same path, a.7z, so each call replaces the one before. Each extract
// writes into the same "out" directory, so files from an earlier extract are still there for the
// next one, which the overwrite tests depend on.
class SevenZipReadTest : public ::testing::Test {
 protected:
  std::wstring archive(const Bytes& bytes) {
    tree_.writeFile(L"a.7z", bytes);
    return tree_.path(L"a.7z");
  }
  Result<ArchiveStats> extract(const Bytes& bytes, const ExtractOptions& options = {},
                               const std::vector<std::wstring>& selection = {}) {
    return extractSevenZip(archive(bytes), tree_.path(L"out"), selection, options, {});
  }
  ScratchTree tree_;
};

TEST_F(SevenZipReadTest, Probe) {
  // A file of only three bytes probes as false rather than failing. An empty stored archive probes
  // true, and only a missing file is an error.
  tree_.writeFile(L"short", {0x37, 0x7A, 0xBC});
  EXPECT_FALSE(*probeSevenZip(tree_.path(L"short")));
  EXPECT_TRUE(*probeSevenZip(archive(storedArchive({}))));
  Result<bool> missing = probeSevenZip(tree_.path(L"missing"));
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.failure().code, StatusCode::not_found);
}

TEST_F(SevenZipReadTest, ExtractionStaysInsideTheDestination) {
  // Each name leaves the destination by parent steps, a leading slash, a drive letter or backslash
  // separators. The whole extraction fails with path_unsafe even when overwriting is allowed, and
  // nothing may appear beside "out".
  for (const wchar_t* name : {L"../evil.txt", L"a/../../evil.txt", L"/abs.txt", L"C:/x.txt", L"a\\..\\..\\evil.txt"}) {
    ExtractOptions overwrite;
    overwrite.overwrite = OverwritePolicy::overwrite;
    Result<ArchiveStats> result = extract(storedArchive({{L"fine.txt", "ok"}, {name, "bad"}}), overwrite);
    ASSERT_TRUE(result.failed()) << printable(name);
    EXPECT_EQ(result.failure().code, StatusCode::path_unsafe) << printable(name);
  }
  EXPECT_FALSE(tree_.exists(L"evil.txt"));
  EXPECT_FALSE(tree_.exists(L"abs.txt"));
}

TEST_F(SevenZipReadTest, OverwritePolicyAndLimits) {
  const Bytes bytes = storedArchive({{L"x.txt", "new content"}, {L"y.txt", "y"}});
  // The existing out/x.txt makes the default policy stop on the first entry.
  tree_.writeText(L"out/x.txt", "old");

  ExtractOptions fail;
  Result<ArchiveStats> stopped = extract(bytes, fail);
  ASSERT_TRUE(stopped.failed());
  EXPECT_EQ(stopped.failure().code, StatusCode::already_exists);
  EXPECT_EQ(stopped.failure().message, L"A file already exists and the policy is to stop: " + tree_.path(L"out/x.txt"));

  ExtractOptions skip;
  skip.overwrite = OverwritePolicy::skip;
  Result<ArchiveStats> skipped = extract(bytes, skip);
  ASSERT_TRUE(skipped.hasValue());
  // Under skip, only y.txt counts as written and x.txt keeps "old". Selecting just x.txt then
  // writes nothing, yet still succeeds.
  EXPECT_EQ(skipped->files, 1u);
  EXPECT_EQ(tree_.readText(L"out/x.txt"), "old");
  Result<ArchiveStats> onlySkipped = extract(bytes, skip, {L"x.txt"});
  ASSERT_TRUE(onlySkipped.hasValue());
  EXPECT_EQ(onlySkipped->files, 0u);

  ExtractOptions overwrite;
  overwrite.overwrite = OverwritePolicy::overwrite;
  Result<ArchiveStats> replaced = extract(bytes, overwrite);
  ASSERT_TRUE(replaced.hasValue());
  EXPECT_EQ(tree_.readText(L"out/x.txt"), "new content");
  EXPECT_EQ(replaced->entries, 2u);
  // 12 input bytes: 11 for "new content" plus 1 for "y".
  EXPECT_EQ(replaced->inputBytes, 12u);

  ExtractOptions limited;
  limited.overwrite = OverwritePolicy::overwrite;
  // The limit of 10 is below those 12 bytes. x.txt is first reset to "old" so the test can show
  // the refusal comes before anything is overwritten.
  limited.maxTotalBytes = 10;
  tree_.writeText(L"out/x.txt", "old");
  Result<ArchiveStats> tooMuch = extract(bytes, limited);
  ASSERT_TRUE(tooMuch.failed());
  EXPECT_EQ(tooMuch.failure().code, StatusCode::resource_limit);
  EXPECT_EQ(tooMuch.failure().message, L"Extraction would write more than the configured limit");
  EXPECT_EQ(tree_.readText(L"out/x.txt"), "old");

  ExtractOptions fewEntries;
  // Two files against a limit of one: the refusal carries the header parser's message about the
  // file count, not an extraction message.
  fewEntries.maxEntries = 1;
  Result<ArchiveStats> tooMany = extract(bytes, fewEntries);
  ASSERT_TRUE(tooMany.failed());
  EXPECT_EQ(tooMany.failure().message, L"7z: implausible count for files");

  Result<ArchiveStats> noDestination = extractSevenZip(archive(bytes), L"", {}, {}, {});
  ASSERT_TRUE(noDestination.failed());
  EXPECT_EQ(noDestination.failure().code, StatusCode::invalid_argument);
}

TEST_F(SevenZipReadTest, SelectionAndCancel) {
  // "d" is a data-less directory entry, "d/f" a file below it, "g" a stored file.
  Bytes packed;
  // The three packed bytes split 2 + 1 across two folders: "hi" for d/f and "!" for g. The bit
  // list flags only the first name, d, as having no stream.
  const Bytes header = plainHeader(cat({packAndUnpack({2, 1}, {simpleFolder(0), simpleFolder(0)}, {2, 1})}),
                                   filesInfo({L"d", L"d/f", L"g"}, property(0x0E, bits({true, false, false}))));
  const Bytes bytes = sevenZipFile({'h', 'i', '!'}, header);

  // Selecting "d" makes the directory but not the file below it, so a selected directory does not
  // pull in its contents.
  Result<ArchiveStats> onlyDirectory = extract(bytes, {}, {L"d"});
  ASSERT_TRUE(onlyDirectory.hasValue()) << printable(onlyDirectory.failure().message);
  EXPECT_EQ(onlyDirectory->directories, 1u);
  EXPECT_TRUE(isDirectory(tree_.path(L"out/d")));
  EXPECT_FALSE(tree_.exists(L"out/d/f"));

  // Matching is case-sensitive: "D/F" does not select "d/f". When no selected name matches, the
  // result is not_found, not an empty success.
  Result<ArchiveStats> nothing = extract(bytes, {}, {L"D/F", L"zzz"});
  ASSERT_TRUE(nothing.failed());
  EXPECT_EQ(nothing.failure().code, StatusCode::not_found);
  EXPECT_EQ(nothing.failure().message, L"None of the selected entries are in this archive");

  std::vector<Progress> reports;
  // Returning false from the first report cancels. That one report already carries totals for all
  // three items and all 3 bytes.
  Result<ArchiveStats> canceled =
      extractSevenZip(archive(bytes), tree_.path(L"cancel"), {}, {}, [&](const Progress& p) {
        reports.push_back(p);
        return false;
      });
  ASSERT_TRUE(canceled.failed());
  EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
  EXPECT_EQ(canceled.failure().message, L"Extraction canceled");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].currentItem, L"d");  // the folder, made first, is the first item done
  EXPECT_EQ(reports[0].bytesTotal, 3u);
  EXPECT_EQ(reports[0].itemsTotal, 3u);
}

TEST_F(SevenZipReadTest, ChecksumsAndBounds) {
  Bytes bad = storedArchive({{L"x.txt", "hello"}});
  bad[32] ^= 0x20;  // the stored data, not the header
  // Extract, test and a full read of the entry must all report the same checksum failure for the
  // damaged data.
  for (auto operation : {0, 1, 2}) {
    const std::wstring path = archive(bad);
    Status status = operation == 0   ? extractSevenZip(path, tree_.path(L"out"), {}, {}, {}).status()
                    : operation == 1 ? testSevenZip(path, {}).status()
                                     : readSevenZipEntry(path, L"x.txt", 100, false).status();
    ASSERT_TRUE(status.failed());
    EXPECT_EQ(status.message(), L"Checksum mismatch in x.txt");
  }
  // A truncated read is not checked.
  Result<EntryBytes> prefix = readSevenZipEntry(archive(bad), L"x.txt", 2, true);
  ASSERT_TRUE(prefix.hasValue());

  // Substream sizes that pass the folder's data: the folder declares 5 bytes but decodes 3.
  const Bytes shortFolder =
      sevenZipFile({'a', 'b', 'c'}, plainHeader(cat({packAndUnpack({3}, {simpleFolder(0)}, {5})}), filesInfo({L"x"})));
  // The declared 5 bytes cannot come from 3 stored bytes. Test reports this as damage and names
  // the entry.
  Result<ArchiveStats> tested = testSevenZip(archive(shortFolder), {});
  ASSERT_TRUE(tested.failed());
  EXPECT_EQ(tested.failure().message, L"Archive is damaged in entry (7z: Copy coder sizes do not agree): x");
}

// Every size and property a decoder gets comes from the archive: one it cannot use marks the archive
// damaged, not the caller's request as invalid.
TEST_F(SevenZipReadTest, UnusableCoderParametersAreDamage) {
  const Bytes lzmaFolder = cat({{1, 0x23, 0x03, 0x01, 0x01}, number(5), {0x5D, 0x00, 0x00, 0x01, 0x00}});
  // An unpack size of UINT64_MAX comes from the archive itself, so both test and extract must fail
  // with corrupt_archive rather than invalid_argument.
  const Bytes unknownLength =
      sevenZipFile({0, 0, 0, 0, 0}, plainHeader(cat({packAndUnpack({5}, {lzmaFolder}, {UINT64_MAX})}),
                                                filesInfo({L"x"})));
  const std::wstring path = archive(unknownLength);
  for (const Status& status : {testSevenZip(path, {}).status(),
                               extractSevenZip(path, tree_.path(L"out"), {}, {}, {}).status()}) {
    ASSERT_TRUE(status.failed());
    EXPECT_EQ(status.code(), StatusCode::corrupt_archive) << printable(status.message());
  }
}

TEST_F(SevenZipReadTest, ListTestAndReadOneEntry) {
  // Two files without CRCs in one folder of 100 + 3 bytes, the second name used twice.
  const std::string hundred(100, 'h');
  // The substream record gives 2 streams with a first size of 100, so the second, "dup", gets the
  // remaining 3. The third and fourth names carry no stream. Going by the reads below, the second
  // bit list marks the later "dup" as an empty file and leaves "dir" a directory.
  const Bytes header = plainHeader(
      cat({packAndUnpack({103}, {simpleFolder(0)}, {103}), {0x08, 0x0D, 0x02, 0x09, 100, 0x00}}),
      filesInfo({L"big", L"dup", L"dup", L"dir"},
                cat({property(0x0E, bits({false, false, true, true})), property(0x0F, bits({true, false}))})));
  Bytes packed(hundred.begin(), hundred.end());
  packed.insert(packed.end(), {'d', 'u', 'p'});
  const std::wstring path = archive(sevenZipFile(packed, header));

  // 103 total bytes: 100 + 3, with the empty entry and the directory adding nothing.
  Result<ArchiveListing> listing = listSevenZip(path);
  ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
  ASSERT_EQ(listing->entries.size(), 4u);
  EXPECT_EQ(listing->totalBytes, 103u);
  EXPECT_EQ(listing->entries[1].path, L"dup");
  EXPECT_EQ(listing->entries[2].path, L"dup");
  EXPECT_TRUE(listing->entries[3].isDirectory);

  std::vector<Progress> reports;
  // The three files have no CRCs, so the test only decodes them and says so in its last report.
  Result<ArchiveStats> tested = testSevenZip(path, [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
  EXPECT_EQ(tested->files, 3u);
  EXPECT_EQ(tested->directories, 1u);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().currentItem, L"3 entries carry no checksum and were only decoded");

  // One table drives every read. A 10-byte prefix comes back marked truncated. A full read within
  // its ceiling returns all 100 bytes, while the same read over the ceiling fails with
  // resource_limit. A repeated name resolves to the later, empty entry. A directory is
  // invalid_argument and an unknown name is not_found.
  const struct {
    const wchar_t* name;
    uint64_t ceiling;
    bool prefix;
    size_t bytes;
    bool truncated;
    StatusCode code;  // general: success expected
  } reads[] = {
      {L"big", 10, true, 10, true, StatusCode::general},
      {L"big", 100, false, 100, false, StatusCode::general},
      {L"big", 10, false, 0, false, StatusCode::resource_limit},
      {L"dup", 10, false, 0, false, StatusCode::general},  // the later entry: empty
      {L"dir", 10, false, 0, false, StatusCode::invalid_argument},
      {L"nope", 10, false, 0, false, StatusCode::not_found},
  };
  for (const auto& r : reads) {
    Result<EntryBytes> entry = readSevenZipEntry(path, r.name, r.ceiling, r.prefix);
    // StatusCode::general stands for "success expected", so only other codes take the failure
    // branch.
    if (r.code != StatusCode::general) {
      ASSERT_TRUE(entry.failed()) << printable(r.name);
      EXPECT_EQ(entry.failure().code, r.code) << printable(r.name);
      continue;
    }
    ASSERT_TRUE(entry.hasValue()) << printable(r.name);
    EXPECT_EQ(entry->bytes.size(), r.bytes) << printable(r.name);
    EXPECT_EQ(entry->truncated, r.truncated) << printable(r.name);
  }

  // archive() has just replaced a.7z with the empty archive, so the listed archive size must equal
  // that file's size while the content total stays 0.
  Result<ArchiveListing> empty = listSevenZip(archive(storedArchive({})));
  ASSERT_TRUE(empty.hasValue());
  EXPECT_EQ(empty->totalBytes, 0u);
  EXPECT_EQ(empty->archiveBytes, tree_.read(L"a.7z").size());
}

}  // namespace
}  // namespace tolzeb
