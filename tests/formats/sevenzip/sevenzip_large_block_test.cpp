// A file larger than the 64 MiB block is a block of its own, whatever its size: its archive keeps
// the exact bytes the writer gave it when it still held such a file whole in memory.
#include <gtest/gtest.h>

#include "codecs/crc32.h"
#include "codecs/velt/test_data.h"
#include "formats/sevenzip/header_parser.h"
#include "formats/sevenzip/sevenzip_read.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// 70 MiB in 4 KiB pieces: mostly copies of a 128 KiB pool (matches well inside the 1 MiB
// dictionary of level 1, cheap to encode), runs of fresh random pieces long enough to be stored,
// and some text.
Bytes largeBlockContent() {
  constexpr size_t kPiece = 4096;
  constexpr size_t kSize = size_t(70) << 20;
  const Bytes pool = testdata::randomBytes(32 * kPiece, 41);
  testdata::Rng rng{42};
  Bytes out;
  out.reserve(kSize);
  uint64_t seed = 43;
  while (out.size() < kSize) {
    const uint32_t kind = rng.below(512);
    if (kind == 0) {
      const Bytes fresh = testdata::randomBytes(24 * kPiece, seed++);
      out.insert(out.end(), fresh.begin(), fresh.end());
    } else if (kind < 8) {
      const Bytes words = testdata::text(kPiece, seed++);
      out.insert(out.end(), words.begin(), words.end());
    } else {
      const size_t start = rng.below(32) * kPiece;
      out.insert(out.end(), pool.begin() + start, pool.begin() + start + kPiece);
    }
  }
  out.resize(kSize);
  return out;
}

TEST(SevenZipLargeBlockTest, FileAboveTheBlockSizeKeepsItsBytes) {
  ScratchTree tree;
  tree.writeFile(L"in/a.txt", testdata::text(100000, 44));
  tree.writeFile(L"in/big.bin", largeBlockContent());
  tree.writeFile(L"in/c.txt", testdata::text(50000, 45));
  for (const wchar_t* name : {L"in/a.txt", L"in/big.bin", L"in/c.txt"})
    ASSERT_TRUE(setFileTimes(tree.path(name), 133000000000000000ull).ok());

  Result<ArchiveStats> made = createSevenZip({tree.path(L"in/a.txt"), tree.path(L"in/big.bin"), tree.path(L"in/c.txt")},
                                             tree.path(L"big.7z"), 1, 0, {});
  ASSERT_TRUE(made.hasValue()) << printable(made.failure().message);
  const Bytes archive = tree.read(L"big.7z");
  // What the writer wrote while it read each file whole.
  EXPECT_EQ(archive.size(), 4250978u);
  EXPECT_EQ(crc32(0, archive.data(), archive.size()), 0x10D1CFC8u);

  Result<SevenZipArchive> opened = openSevenZip(tree.path(L"big.7z"), 0);
  ASSERT_TRUE(opened.hasValue()) << printable(opened.failure().message);
  ASSERT_EQ(opened->streams.folders.size(), 3u);
  EXPECT_EQ(opened->streams.folders[1].coders[0].methodId, 0x21u);
  Result<ArchiveStats> tested = testSevenZip(tree.path(L"big.7z"), {});
  EXPECT_TRUE(tested.hasValue()) << printable(tested.failure().message);
}

}  // namespace
}  // namespace tolzeb
