// A DEFLATE stream that is damaged where an entry's data lies, in a zip entry, a .tar.gz or a 7z
// folder:
// every operation that decodes it, through the calls both front ends make, says the archive is
// damaged and names the entry, as a failed checksum does, keeping the decoder's reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/bytes.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_test_archive.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/zip/zip_fixture.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

const std::string kEntryName = "docs/d.txt";
const std::string kContent(2000, 'd');
// A final block of the reserved type 3: where the decoder meets it, the stream is damaged.
constexpr uint8_t kReservedBlock = 0x07;

// The entry deflated, its stream's first block turned into a reserved one.
Bytes damagedZip() {
  Bytes zip = testing::buildZip({testing::fileEntry(kEntryName, kContent, true)});
  zip[kZipLocalHeaderSize + kEntryName.size()] = kReservedBlock;
  return zip;
}

// One gzip member whose DEFLATE stream holds the entry's header and half its data in a stored
// block, then a reserved block. The entry is stored under "./" as peers write it, and named as
// listed.
Bytes damagedTarGz() {
  const Bytes tar = testing::TarStream().file("./" + kEntryName, kContent).end().bytes();
  const uint16_t intact = 512 + 1000;
  Bytes gz = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF};
  gz.push_back(0x00);  // a stored block, not the last
  appendU16le(gz, intact);
  appendU16le(gz, uint16_t(~intact));
  gz.insert(gz.end(), tar.begin(), tar.begin() + intact);
  gz.push_back(kReservedBlock);
  gz.resize(gz.size() + 8, 0);  // a trailer the decoder never reaches
  return gz;
}

// One folder of one DEFLATE coder whose stream is a reserved block, unpacking to the entry.
Bytes damagedSevenZip() {
  using namespace sevenziptest;
  const Bytes packed = {kReservedBlock};
  const Bytes folder = {1, 0x03, 0x04, 0x01, 0x08};
  const Bytes streams = packAndUnpack({packed.size()}, {folder}, {kContent.size()});
  return sevenZipFile(packed, plainHeader(streams, filesInfo({L"docs/d.txt"})));
}

TEST(DamagedStreamTest, EveryOperationNamesTheEntryAndSaysTheArchiveIsDamaged) {
  using Operation = std::function<Status(const std::wstring& archive, ArchiveKind kind, const ScratchTree& tree)>;
  const struct {
    const char* name;
    Operation run;
    bool lists;
  } operations[] = {
      {"list",
       [](const std::wstring& archive, ArchiveKind kind, const ScratchTree&) {
         return listAnyArchive(archive, kind, nullptr).status();
       },
       true},
      {"test",
       [](const std::wstring& archive, ArchiveKind kind, const ScratchTree&) {
         return testAnyArchive(archive, kind, ExtractOptions{}, {}).status();
       },
       false},
      {"extract",
       [](const std::wstring& archive, ArchiveKind kind, const ScratchTree& tree) {
         return extractAnyArchive(archive, kind, tree.path(L"out"), {}, ExtractOptions{}, {}).status();
       },
       false},
      {"read one entry",
       [](const std::wstring& archive, ArchiveKind kind, const ScratchTree&) {
         return readAnyEntry(archive, kind, L"docs/d.txt", 1 << 20, false, nullptr).status();
       },
       false},
  };
  const struct {
    const char* name;
    std::wstring file;
    ArchiveKind kind;
    Bytes bytes;
    bool listDecodes;  // a zip and a 7z are listed from their directories alone
  } archives[] = {
      {"zip", L"d.zip", ArchiveKind::zip, damagedZip(), false},
      {"tar.gz", L"d.tar.gz", ArchiveKind::tarGz, damagedTarGz(), true},
      {"7z", L"d.7z", ArchiveKind::sevenZip, damagedSevenZip(), false},
  };
  for (const auto& archive : archives) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(std::string(archive.name) + ": " + operation.name);
      if (operation.lists && !archive.listDecodes) continue;
      ScratchTree tree;
      tree.writeFile(archive.file, archive.bytes);
      const Status status = operation.run(tree.path(archive.file), archive.kind, tree);
      ASSERT_TRUE(status.failed());
      EXPECT_EQ(status.code(), StatusCode::corrupt_archive);
      EXPECT_EQ(status.message(), L"Archive is damaged in entry (DEFLATE: reserved block type): docs/d.txt")
          << printable(status.message());
    }
  }
}

}  // namespace
}  // namespace tolzeb
