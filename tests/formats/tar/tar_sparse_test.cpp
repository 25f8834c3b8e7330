// Members that hold a regular file's bytes are files to every command, whatever form the writer
// chose: a contiguous file ('7'), and a sparse file in each of its four map forms, whose holes
// read as zeros. Plain and gzipped alike. Extraction leaves the holes as holes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codecs/gzip.h"
#include "formats/tar/tar_read.h"
#include "formats/tar/tar_test_stream.h"
#include "support/allocated_size.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::paxRecord;
using testing::printable;
using testing::ScratchTree;
using testing::TarStream;

constexpr uint64_t kRealSize = 70000;
// A piece at the start, one in the middle, and a hole to the end; more pieces than an old GNU
// header holds, so that its map continues in a block of its own.
const TarStream::Pieces kPieces = {{0, "start"},   {1000, std::string(600, 'm')}, {4096, "a"}, {5000, "b"}, {6000, "c"},
                                   {65536, "late"}};

std::string logicalFile(const TarStream::Pieces& pieces, uint64_t size) {
  std::string file(size, '\0');
  for (const auto& [offset, bytes] : pieces) file.replace(offset, bytes.size(), bytes);
  return file;
}

std::string packed(const TarStream::Pieces& pieces) {
  std::string all;
  for (const auto& piece : pieces) all += piece.second;
  return all;
}

std::string mapNumbers(const TarStream::Pieces& pieces, const char* separator) {
  std::string text;
  for (const auto& [offset, bytes] : pieces) {
    if (!text.empty()) text += separator;
    text += std::to_string(offset) + separator + std::to_string(bytes.size());
  }
  return text;
}

struct MemberForm {
  const char* name;
  std::function<TarStream&(TarStream&)> add;  // adds "f" holding logicalFile(kPieces, kRealSize)
};

const std::vector<MemberForm> kMemberForms = {
    {"contiguous file", [](TarStream& s) -> TarStream& { return s.file("f", logicalFile(kPieces, kRealSize), '7'); }},
    {"old GNU sparse", [](TarStream& s) -> TarStream& { return s.gnuSparse("f", kRealSize, kPieces); }},
    {"pax sparse 0.0",
     [](TarStream& s) -> TarStream& {
       std::string records = paxRecord("GNU.sparse.size", std::to_string(kRealSize)) +
                             paxRecord("GNU.sparse.numblocks", std::to_string(kPieces.size()));
       for (const auto& [offset, bytes] : kPieces) {
         records += paxRecord("GNU.sparse.offset", std::to_string(offset)) +
                    paxRecord("GNU.sparse.numbytes", std::to_string(bytes.size()));
       }
       return s.meta('x', records + paxRecord("path", "f")).file("GNUSparseFile.7/f", packed(kPieces));
     }},
    {"pax sparse 0.1",
     [](TarStream& s) -> TarStream& {
       return s
           .meta('x', paxRecord("GNU.sparse.size", std::to_string(kRealSize)) +
                          paxRecord("GNU.sparse.map", mapNumbers(kPieces, ",")) + paxRecord("GNU.sparse.name", "f"))
           .file("GNUSparseFile.7/f", packed(kPieces));
     }},
    {"pax sparse 1.0", [](TarStream& s) -> TarStream& { return s.paxSparse("f", kRealSize, kPieces); }},
};

TEST(TarSparseTest, EveryCommandSeesTheWholeFile) {
  const std::string expected = logicalFile(kPieces, kRealSize);
  for (const MemberForm& form : kMemberForms) {
    for (const bool gzip : {false, true}) {
      SCOPED_TRACE(std::string(form.name) + (gzip ? " in .tar.gz" : " in .tar"));
      TarStream stream;
      form.add(stream).file("after", "next").end();
      ScratchTree tree;
      Bytes bytes = stream.bytes();
      if (gzip) bytes = gzipCompress(bytes.data(), bytes.size(), 6).value();
      tree.writeFile(L"a.tar", bytes);
      const std::wstring archive = tree.path(L"a.tar");

      const Result<ArchiveListing> listing = listTar(archive);
      ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
      ASSERT_EQ(listing->entries.size(), 2u);
      EXPECT_EQ(listing->entries[0].path, L"f");
      EXPECT_EQ(listing->entries[0].size, kRealSize);
      EXPECT_EQ(listing->skippedSpecial, 0u);

      const Result<ArchiveStats> tested = testTar(archive, {});
      ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
      EXPECT_EQ(tested->inputBytes, kRealSize + 4);

      const Result<ArchiveStats> extracted = extractTar(archive, tree.path(L"out"), {}, ExtractOptions{}, {});
      ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
      EXPECT_EQ(extracted->files, 2u);
      EXPECT_TRUE(tree.readText(L"out/f") == expected) << "the file differs from its pieces and holes";
      EXPECT_EQ(tree.readText(L"out/after"), "next");

      const Result<EntryBytes> prefix = readTarEntry(archive, L"f", 4097, true);
      ASSERT_TRUE(prefix.hasValue()) << printable(prefix.failure().message);
      EXPECT_EQ(prefix->fullSize, kRealSize);
      EXPECT_TRUE(std::string(prefix->bytes.begin(), prefix->bytes.end()) == expected.substr(0, 4097));
    }
  }
}

// A few bytes of archive may describe a file of 6 GiB that is almost all hole: extracting it
// takes the time and the disk its stored pieces take, not its size. The hole still counts in full
// against the extraction's byte limit.
TEST(TarSparseTest, HolesAreNotWritten) {
  constexpr uint64_t kSize = 6ull << 30;  // below the 8 GiB an octal size field holds
  ScratchTree tree;
  const Bytes tar = TarStream().gnuSparse("huge", kSize, {{0, "head"}, {kSize - 4, "tail"}}).end().bytes();
  tree.writeFile(L"huge.tar", tar);
  Result<ArchiveStats> extracted = extractTar(tree.path(L"huge.tar"), tree.path(L"out"), {}, ExtractOptions{}, {});
  ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
  EXPECT_EQ(extracted->inputBytes, kSize);
  const Result<UniqueHandle> written = openForRead(tree.path(L"out/huge"));
  ASSERT_TRUE(written.hasValue());
  EXPECT_EQ(written->fileSize().value(), kSize);
  char tail[4] = {};
  ASSERT_TRUE(written->readAt(kSize - 4, tail, 4).hasValue());
  EXPECT_EQ(std::string(tail, 4), "tail");
  // Wine keeps no sparse files as far as its programs can tell; the call that asks for them is
  // made there all the same.
  if (const std::optional<uint64_t> allocated = testing::allocatedBytes(tree.path(L"out/huge"))) {
    EXPECT_LT(*allocated, 1u << 20) << "the holes were written out";
  }
  Result<EntryBytes> head = readTarEntry(tree.path(L"huge.tar"), L"huge", 8, true);
  ASSERT_TRUE(head.hasValue());
  EXPECT_EQ(std::string(head->bytes.begin(), head->bytes.end()), std::string("head\0\0\0\0", 8));

  ExtractOptions limited;
  limited.maxTotalBytes = kSize - 1;
  Result<ArchiveStats> refused = extractTar(tree.path(L"huge.tar"), tree.path(L"limited"), {}, limited, {});
  ASSERT_TRUE(refused.failed());
  EXPECT_EQ(refused.failure().code, StatusCode::resource_limit);
}

}  // namespace
}  // namespace tolzeb
