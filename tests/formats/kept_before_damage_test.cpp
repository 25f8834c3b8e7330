// Every reader, when damage stops an extraction midway: the files written in full before it stay,
// byte for byte, the count of them comes with the failure, and nothing else is left, the file being
// written included, and a file of the user's that a later entry would have replaced stays as it was;
// the same on every run. A tar is walked whole before anything is written, so
// damage anywhere in one leaves no file at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "support/archive_makers.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// Larger than a quarter of a ".zeb" chunk, so that each file has chunks of its own; incompressible,
// so that every writer stores its bytes as they are, where the damage can find them.
constexpr size_t kKeptFileBytes = 600000;
const std::string kUsersOwn = "the user's own file";

// Where the middle of `content` lies in `archive`.
size_t findMiddle(const std::vector<uint8_t>& archive, const std::vector<uint8_t>& content) {
  const auto middle = content.begin() + content.size() / 2;
  const auto found = std::search(archive.begin(), archive.end(), middle, middle + 64);
  return found == archive.end() ? 0 : size_t(found - archive.begin());
}

TEST(KeptBeforeDamageTest, EveryReaderKeepsTheWholeFilesBeforeTheDamage) {
  struct Case {
    const char* maker;
    bool truncate;  // cut the archive in the middle of b's bytes; else flip one there
    std::set<std::wstring> kept;
  };
  const Case cases[] = {
      {"zeb", false, {L"src/a"}}, {"zip", false, {L"src/a"}}, {"7z", false, {L"src/a"}},
      {"tar", true, {}},          {"tar.gz", false, {}},
  };
  ScratchTree tree;
  const std::vector<std::wstring> names = {L"a", L"b", L"c"};
  for (size_t i = 0; i < names.size(); ++i)
    tree.writeFile(L"src/" + names[i], testing::randomBytes(kKeptFileBytes, uint32_t(40 + i)));
  const std::vector<uint8_t> damagedFile = tree.read(L"src/b");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.maker);
    const auto maker = std::find_if(testing::archiveMakers().begin(), testing::archiveMakers().end(),
                                    [&](const testing::ArchiveMaker& m) { return std::string(m.name) == c.maker; });
    ASSERT_NE(maker, testing::archiveMakers().end());
    const std::wstring archive = L"damaged" + maker->extension;
    ASSERT_TRUE(maker->create({tree.path(L"src")}, tree.path(archive)).ok());
    std::vector<uint8_t> bytes = tree.read(archive);
    const size_t at = findMiddle(bytes, damagedFile);
    ASSERT_NE(at, 0u);
    if (c.truncate) {
      bytes.resize(at);
    } else {
      bytes[at] ^= 0x5A;
    }
    tree.writeFile(archive, bytes);
    const Result<ArchiveKind> kind = detectArchiveKind(tree.path(archive));
    ASSERT_TRUE(kind.hasValue()) << printable(kind.failure().message);

    // Over the user's own files too: the files before the damage replace theirs, the others leave
    // theirs as they were.
    for (const bool replacing : {false, true}) {
      for (const uint32_t threads : {1u, 8u}) {
        for (int round = 0; round < 2; ++round) {
          SCOPED_TRACE(std::string(replacing ? "replacing, " : "") + std::to_string(threads) + " threads, round " +
                       std::to_string(round));
          const std::wstring out = L"out-" + testing::wideOf(c.maker) + L"-" + std::to_wstring(replacing) + L"-" +
                                   std::to_wstring(threads) + L"-" + std::to_wstring(round);
          if (replacing)
            for (const std::wstring& name : names) tree.writeText(out + L"/src/" + name, kUsersOwn);
          ExtractOptions options;
          options.threads = threads;
          options.overwrite = OverwritePolicy::overwrite;
          const Result<ArchiveStats> run =
              extractAnyArchive(tree.path(archive), *kind, tree.path(out), {}, options, {});
          ASSERT_TRUE(run.failed());
          EXPECT_EQ(run.failure().code, StatusCode::corrupt_archive) << printable(run.failure().message);
          EXPECT_EQ(run.failure().facts.filesKept, c.kept.size());
          std::set<std::wstring> left;
          const Result<std::vector<FileInfo>> items = enumerateTree(tree.path(out));
          for (const FileInfo& item : items.hasValue() ? *items : std::vector<FileInfo>{})
            if (!item.isDirectory) left.insert(item.relativePath);
          std::set<std::wstring> expected = c.kept;
          if (replacing)
            for (const std::wstring& name : names) expected.insert(L"src/" + name);
          EXPECT_EQ(left, expected);
          for (const std::wstring& entry : expected) {
            if (c.kept.count(entry) != 0) {
              EXPECT_EQ(tree.read(out + L"/" + entry), tree.read(entry)) << printable(entry);
            } else {
              EXPECT_EQ(tree.readText(out + L"/" + entry), kUsersOwn) << printable(entry);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
