// An extraction stopped by what already stands in the destination names that item beside its
// message (a file the stop policy keeps, a file where a folder of the archive goes), in every
// format: the window words the failure by that name, never by the destination folder's.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "formats/support/archive_makers.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::ArchiveMaker;
using testing::archiveMakers;
using testing::printable;
using testing::ScratchTree;

TEST(ExtractNamesWhatStands, TheItemInTheWayIsTheFailuresFile) {
  const struct {
    const char* name;
    const wchar_t* standing;  // a file put in the destination before the extraction
    const wchar_t* named;     // the item the failure names, below the destination
  } cases[] = {
      {"a file of the same name", L"X/deep/clash.txt", L"X/deep/clash.txt"},
      {"a file where a folder goes", L"X/deep", L"X/deep"},
  };
  for (const ArchiveMaker& format : archiveMakers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      ScratchTree tree;
      tree.writeText(L"X/deep/clash.txt", "from the archive");
      const std::wstring archive = tree.path(L"a" + format.extension);
      const Status created = format.create({tree.path(L"X")}, archive);
      ASSERT_TRUE(created.ok()) << printable(created.message());
      tree.writeText(L"out/" + std::wstring(c.standing), "the user's");

      Result<ArchiveKind> kind = detectArchiveKind(archive);
      ASSERT_TRUE(kind.hasValue());
      const Result<ArchiveStats> extracted =
          extractAnyArchive(archive, *kind, tree.path(L"out"), {}, ExtractOptions{}, {});
      ASSERT_TRUE(extracted.failed());
      EXPECT_EQ(extracted.failure().code, StatusCode::already_exists) << printable(extracted.failure().message);
      EXPECT_EQ(printable(extracted.failure().facts.path), printable(tree.path(L"out/" + std::wstring(c.named))));
      EXPECT_EQ(tree.readText(L"out/" + std::wstring(c.standing)), "the user's");
    }
  }
}

}  // namespace
}  // namespace tolzeb
