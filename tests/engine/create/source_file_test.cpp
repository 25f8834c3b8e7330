/*
 * Tests reading a source file at its scanned size. readSourceFile streams exactly the scanned
 * bytes to a sink and records growth, while SourceFile reads pieces at offsets and reports
 * afterwards whether the file changed. Each case scans the same 10-byte file at a different size.
 */
#include "engine/create/source_file.h"

#include <gtest/gtest.h>

#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// Every writer reads through here: the scanned size and no more, a shortfall a failure, bytes
// beyond it a growth to report.
TEST(SourceFileTest, ReadsTheScannedSizeAndTellsGrowthFromShrinking) {
  ScratchTree tree;
  tree.writeText(L"f.bin", "0123456789");
  struct Case {
    const char* name;
    uint64_t scannedSize;
    std::string read;
    bool grew;
    bool shrank;
  };
  // Scanned at 4, only "0123" is read and the six extra bytes count as growth. Scanned at 11, one
  // byte is missing and the read fails.
  const Case cases[] = {
      {"as scanned", 10, "0123456789", false, false},
      {"grown since the scan", 4, "0123", true, false},
      {"shrunk since the scan", 11, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceList list = SourceList::of(
        {SourceEntry{.sourcePath = tree.path(L"f.bin"), .archivePath = L"f.bin", .size = c.scannedSize}});
    SourceReader reader(list);
    std::string read;
    std::vector<std::wstring> changed;
    Bytes buffer;
    // The sink appends each piece it receives, and `changed` gains one path for a file found
    // larger than scanned.
    const Status status = readSourceFile(
        reader, 0, buffer,
        [&](const uint8_t* data, size_t length) {
          read.append(reinterpret_cast<const char*>(data), length);
          return Status();
        },
        changed);
    if (c.shrank) {
      ASSERT_TRUE(status.failed());
      EXPECT_EQ(status.code(), StatusCode::io_failure);
      EXPECT_EQ(status.message(), L"File shrank while being archived: " + tree.path(L"f.bin"));
      continue;
    }
    ASSERT_TRUE(status.ok()) << printable(status.message());
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(changed.size(), c.grew ? 1u : 0u);

    // Read in pieces at offsets, as .zeb chunks read a file.
    Result<SourceFile> file = SourceFile::open(reader, 0);
    ASSERT_TRUE(file.hasValue());
    std::string pieces(size_t(c.scannedSize), '\0');
    const uint64_t half = c.scannedSize / 2;
    // The second half is read before the first, so each read must depend only on its offset, not
    // on where the previous read stopped.
    ASSERT_TRUE(file->read(half, reinterpret_cast<uint8_t*>(pieces.data()) + half, c.scannedSize - half).ok());
    ASSERT_TRUE(file->read(0, reinterpret_cast<uint8_t*>(pieces.data()), half).ok());
    EXPECT_EQ(pieces, c.read);
    const Result<bool> changedSince = file->changedWhileRead();
    ASSERT_TRUE(changedSince.hasValue());
    EXPECT_EQ(*changedSince, c.grew);
  }
}

}  // namespace
}  // namespace tolzeb
