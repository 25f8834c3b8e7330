// Every extracted file as its archive stores it: its attributes (read-only, hidden, system) and its
// modification time, the finest the archive holds, in each form the writers of the four formats
// give them, this system's own and the peers'. Each value is checked twice: the listing says what
// the writer stored, and the extracted file carries what the listing says, on a new name and over a
// protected file alike, at every thread count.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/file_time.h"
#include "engine/core/fs.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_test_archive.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_fixture.h"
#include "formats/zip/zip_platform.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

constexpr uint32_t kAsked = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;
// What a file can carry here: Windows has all three; POSIX only read-only, as the owner's write
// permission.
const uint32_t kHeldHere = kPathSeparator == L'\\' ? kAsked : kAttributeReadOnly;

constexpr uint64_t fileTimeOf(uint64_t unixSeconds, uint64_t ticks = 0) {
  return kUnixEpochTicks + unixSeconds * kTicksPerSecond + ticks;
}

uint64_t unixSecondsOf(uint64_t fileTime) { return (fileTime - kUnixEpochTicks) / kTicksPerSecond; }

// One file of the archives: the attributes and time its writer is asked to store.
struct Sample {
  std::wstring path;
  std::string content;
  uint32_t attributes = 0;
  uint64_t modified = 0;
};

// Each attribute alone, and none, at each time: the first second of 1970; the last second of
// 1999, which a DOS time cannot hold (odd) and a rounding one carries into 2000; a time with a
// fraction of a second to 100 ns; and a time past 2038, beyond 32 signed bits of seconds.
std::vector<Sample> samples() {
  const uint32_t attributes[] = {0, kAttributeReadOnly, kAttributeHidden, kAttributeSystem};
  const uint64_t times[] = {fileTimeOf(0), fileTimeOf(946684799), fileTimeOf(1000000000, 1234567),
                            fileTimeOf(2222164801)};
  std::vector<Sample> all;
  for (size_t a = 0; a < std::size(attributes); ++a) {
    for (size_t t = 0; t < std::size(times); ++t) {
      const std::wstring name = L"src/a" + std::to_wstring(attributes[a]) + L"t" + std::to_wstring(t) + L".txt";
      all.push_back({name, "sample " + std::to_string(a) + " " + std::to_string(t), attributes[a], times[t]});
    }
  }
  return all;
}

std::string asciiOf(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

// What a form keeps of a time.
enum class TimeForm {
  exact,         // FILETIME to 100 ns
  wholeSeconds,  // Unix seconds, the fraction cut
  dosLocal,      // DOS date and time in local time: even seconds, 1980 to 2107
};

DosDateTime dosFieldsOf(uint64_t modified) {
  return utcToLocalDosTime(modified).value_or(DosDateTime{kZipDefaultDosDate, kZipDefaultDosTime});
}

uint64_t storedTime(TimeForm form, uint64_t modified) {
  switch (form) {
    case TimeForm::exact:
      return modified;
    case TimeForm::wholeSeconds:
      return modified - modified % kTicksPerSecond;
    case TimeForm::dosLocal: {
      const DosDateTime dos = dosFieldsOf(modified);
      return dosTimeToFileTime(dos.date, dos.time);
    }
  }
  return 0;
}

uint32_t unixModeOf(const Sample& sample) { return 0100000 | ((sample.attributes & kAttributeReadOnly) ? 0444 : 0644); }

// --- Archives by this system's writers, from files given the attributes and times ---

using SourceWriter = std::function<Status(const std::wstring& source, const std::wstring& archive)>;

void writeFromSources(const ScratchTree& tree, const std::wstring& archive, const std::vector<Sample>& all,
                      const SourceWriter& writer) {
  for (const Sample& sample : all) {
    tree.writeText(sample.path, sample.content);
    ASSERT_TRUE(setFileTimes(tree.path(sample.path), sample.modified).ok());
    ASSERT_TRUE(setAttributes(tree.path(sample.path), sample.attributes).ok());
  }
  const Status written = writer(tree.path(L"src"), tree.path(archive));
  ASSERT_TRUE(written.ok()) << printable(written.message());
}

// --- Archives in the forms peers write, built byte by byte ---

// As `zip` (Info-ZIP 3.0) writes on Linux: made on Unix, the mode in the upper half of the external
// attributes and read-only in the lowest bit, an extended timestamp (flags for the modification
// and access times, the central header holding the first; seconds past 2038 in the upper half of
// the 32 bits) and a Unix owner block.
Bytes zipLikeInfoZip(const std::vector<Sample>& all) {
  std::vector<testing::FixtureEntry> entries;
  for (const Sample& sample : all) {
    testing::FixtureEntry entry = testing::fileEntry(asciiOf(sample.path), sample.content, true);
    entry.flags = 0;
    entry.madeBy = 0x031E;
    entry.externalAttributes = unixModeOf(sample) << 16 | (sample.attributes & kAttributeReadOnly);
    entry.dosDate = dosFieldsOf(sample.modified).date;
    entry.dosTime = dosFieldsOf(sample.modified).time;
    appendU16le(entry.centralExtra, kZipExtendedTimestampExtraId);
    appendU16le(entry.centralExtra, 5);
    entry.centralExtra.push_back(0x03);
    appendU32le(entry.centralExtra, uint32_t(unixSecondsOf(sample.modified)));
    appendU16le(entry.centralExtra, 0x7875);
    appendU16le(entry.centralExtra, 11);
    for (const uint8_t byte : {1, 4, 0xE8, 3, 0, 0, 4, 0xE8, 3, 0, 0}) entry.centralExtra.push_back(byte);
    entries.push_back(std::move(entry));
  }
  return testing::buildZip(entries);
}

// As Python's zipfile writes on Linux: made on Unix, the mode in the upper half, nothing in the
// DOS attribute bits, no extra field; the DOS time of the local time, seconds halved, a time
// before 1980 put at its start (strict_timestamps=False).
Bytes zipLikePython(const std::vector<Sample>& all) {
  std::vector<testing::FixtureEntry> entries;
  for (const Sample& sample : all) {
    testing::FixtureEntry entry = testing::fileEntry(asciiOf(sample.path), sample.content);
    entry.flags = 0;
    entry.madeBy = 0x0314;
    entry.externalAttributes = unixModeOf(sample) << 16;
    entry.dosDate = dosFieldsOf(sample.modified).date;
    entry.dosTime = dosFieldsOf(sample.modified).time;
    entries.push_back(std::move(entry));
  }
  return testing::buildZip(entries);
}

// As writers on Windows write with NTFS times (7-Zip's zip, for one): made on MS-DOS, the Windows
// attributes in the external attributes, and the NTFS block's last-write, last-access and creation
// times.
Bytes zipWithNtfsTimes(const std::vector<Sample>& all) {
  std::vector<testing::FixtureEntry> entries;
  for (const Sample& sample : all) {
    testing::FixtureEntry entry = testing::fileEntry(asciiOf(sample.path), sample.content, true);
    entry.madeBy = 0x003F;
    entry.externalAttributes = sample.attributes | kAttributeArchive;
    entry.dosDate = dosFieldsOf(sample.modified).date;
    entry.dosTime = dosFieldsOf(sample.modified).time;
    appendU16le(entry.centralExtra, kZipNtfsExtraId);
    appendU16le(entry.centralExtra, 32);
    appendU32le(entry.centralExtra, 0);
    appendU16le(entry.centralExtra, 1);
    appendU16le(entry.centralExtra, 24);
    for (int i = 0; i < 3; ++i) appendU64le(entry.centralExtra, sample.modified);
    entries.push_back(std::move(entry));
  }
  return testing::buildZip(entries);
}

// As `7z a` writes on Linux: the attribute word flagged as holding the Unix mode in its upper half,
// with the archive bit, and read-only where the mode has no owner write; times to 100 ns. Stored
// (Copy) folders, a plain header.
Bytes sevenZipLikeLinux(const std::vector<Sample>& all) {
  using namespace sevenziptest;
  Bytes packed;
  std::vector<uint64_t> sizes;
  std::vector<Bytes> folders;
  std::vector<std::wstring> names;
  Bytes crcs = {0x0A, 0x01};
  Bytes times = {1, 0};
  Bytes words = {1, 0};
  for (const Sample& sample : all) {
    packed.insert(packed.end(), sample.content.begin(), sample.content.end());
    sizes.push_back(sample.content.size());
    folders.push_back(simpleFolder(0x00));
    names.push_back(sample.path);
    appendU32le(crcs, crc32(0, sample.content.data(), sample.content.size()));
    appendU64le(times, sample.modified);
    appendU32le(words,
                0x8000 | unixModeOf(sample) << 16 | kAttributeArchive | (sample.attributes & kAttributeReadOnly));
  }
  const Bytes streams = cat({packAndUnpack(sizes, folders, sizes), {0x08}, crcs, {0x00}});
  const Bytes properties = cat({property(sevenzip_id::kMTime, times), property(sevenzip_id::kWinAttributes, words)});
  return sevenZipFile(packed, plainHeader(streams, filesInfo(names, properties)));
}

// As GNU tar --format=ustar and Python's tarfile (USTAR_FORMAT) write: the mode, whole seconds.
// With `pax`, as GNU tar --format=posix writes a time with a fraction: an extended header before
// each file whose "mtime" holds nanoseconds.
Bytes tarLikePeers(const std::vector<Sample>& all, bool pax) {
  testing::TarStream stream;
  for (const Sample& sample : all) {
    const uint64_t seconds = unixSecondsOf(sample.modified);
    const uint64_t ticks = sample.modified % kTicksPerSecond;
    if (pax && ticks != 0) {
      std::string nanoseconds = std::to_string(ticks * 100 + 89);
      nanoseconds.insert(0, 9 - nanoseconds.size(), '0');
      stream.meta('x', testing::paxRecord("mtime", std::to_string(seconds) + "." + nanoseconds));
    }
    stream
        .header(testing::TarHeader(asciiOf(sample.path), '0', sample.content.size(), seconds)
                    .octal(100, 8, unixModeOf(sample) & 07777))
        .data(sample.content);
  }
  return stream.end().bytes();
}

// --- The table ---

struct Shape {
  const char* name;
  std::wstring archive;
  uint32_t carried;  // the attributes the form holds
  TimeForm time;
  std::function<void(const ScratchTree&, const std::wstring& archive, const std::vector<Sample>&)> make;
};

std::function<void(const ScratchTree&, const std::wstring&, const std::vector<Sample>&)> built(
    std::function<Bytes(const std::vector<Sample>&)> build) {
  return [build](const ScratchTree& tree, const std::wstring& archive, const std::vector<Sample>& all) {
    tree.writeFile(archive, build(all));
  };
}

std::function<void(const ScratchTree&, const std::wstring&, const std::vector<Sample>&)> fromSources(
    SourceWriter writer) {
  return [writer](const ScratchTree& tree, const std::wstring& archive, const std::vector<Sample>& all) {
    writeFromSources(tree, archive, all, writer);
  };
}

std::vector<Shape> shapes() {
  return {
      // This system's writers store what the source file had, which here is kHeldHere at most. Its
      // tar writer stores no mode but 644.
      {"zeb", L"own.zeb", kHeldHere, TimeForm::exact,
       fromSources([](const std::wstring& source, const std::wstring& out) {
         return createArchive({source}, out, CompressionOptions{}, {}).status();
       })},
      {"7z by this system", L"own.7z", kHeldHere, TimeForm::exact,
       fromSources([](const std::wstring& source, const std::wstring& out) {
         return createSevenZip({source}, out, 1, 1 << 20, {}).status();
       })},
      {"zip by this system", L"own.zip", kHeldHere, TimeForm::dosLocal,
       fromSources([](const std::wstring& source, const std::wstring& out) {
         return createZip({source}, out, 6, {}).status();
       })},
      {"tar by this system", L"own.tar", 0, TimeForm::wholeSeconds,
       fromSources([](const std::wstring& source, const std::wstring& out) {
         return createTar({source}, out, false, 6, {}).status();
       })},
      {"zip as zip makes it", L"infozip.zip", kAttributeReadOnly, TimeForm::wholeSeconds, built(zipLikeInfoZip)},
      {"zip as Python makes it", L"python.zip", kAttributeReadOnly, TimeForm::dosLocal, built(zipLikePython)},
      {"zip with NTFS times", L"ntfs.zip", kAsked, TimeForm::exact, built(zipWithNtfsTimes)},
      {"7z as 7z a makes it on Linux", L"linux.7z", kAttributeReadOnly, TimeForm::exact, built(sevenZipLikeLinux)},
      {"tar in ustar", L"ustar.tar", kAttributeReadOnly, TimeForm::wholeSeconds,
       built([](const std::vector<Sample>& all) { return tarLikePeers(all, false); })},
      {"tar in pax", L"pax.tar", kAttributeReadOnly, TimeForm::exact,
       built([](const std::vector<Sample>& all) { return tarLikePeers(all, true); })},
  };
}

// Each sample's listed time and attributes are what the form stores of what was asked.
void expectListedAsStored(const Shape& shape, const ArchiveListing& listing, const std::vector<Sample>& all) {
  for (const Sample& sample : all) {
    SCOPED_TRACE(printable(sample.path));
    const ListedEntry* listed = nullptr;
    for (const ListedEntry& entry : listing.entries) {
      if (entry.path == sample.path) listed = &entry;
    }
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->modified, storedTime(shape.time, sample.modified));
    EXPECT_EQ(listed->attributes & kAsked, sample.attributes & shape.carried);
  }
}

// Each extracted file holds its bytes, the listed time and, of the listed attributes, those a file
// here can carry; `withAttributes` false: none of them.
void expectExtractedAsListed(const ScratchTree& tree, const std::wstring& folder, const ArchiveListing& listing,
                             const std::vector<Sample>& all, bool withAttributes) {
  for (const Sample& sample : all) {
    SCOPED_TRACE(printable(sample.path));
    const std::wstring path = folder + L"/" + sample.path;
    EXPECT_EQ(tree.readText(path), sample.content);
    const Result<FileInfo> info = statPath(tree.path(path));
    ASSERT_TRUE(info.hasValue()) << printable(info.failure().message);
    for (const ListedEntry& entry : listing.entries) {
      if (entry.path != sample.path) continue;
      EXPECT_EQ(info->modified, entry.modified);
      EXPECT_EQ(info->attributes & kHeldHere, withAttributes ? entry.attributes & kHeldHere : 0);
    }
  }
}

Status extractInto(const ScratchTree& tree, const std::wstring& archive, const std::wstring& folder,
                   const ExtractOptions& options) {
  TOLZEB_ASSIGN_OR_RETURN(const ArchiveKind kind, detectArchiveKind(tree.path(archive)));
  return extractAnyArchive(tree.path(archive), kind, tree.path(folder), {}, options, {}).status();
}

TEST(ExtractedAsStored, EachFileTakesTheAttributesAndTimeItsArchiveStores) {
  const std::vector<Sample> all = samples();
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    ScratchTree tree;
    shape.make(tree, shape.archive, all);
    if (::testing::Test::HasFatalFailure()) return;
    const Result<ArchiveKind> kind = detectArchiveKind(tree.path(shape.archive));
    ASSERT_TRUE(kind.hasValue());
    const Result<ArchiveListing> listing = listAnyArchive(tree.path(shape.archive), *kind, {});
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    expectListedAsStored(shape, *listing, all);

    // The pipeline of a .zeb stamps its files on its writing threads; the others take one thread.
    const std::vector<uint32_t> threadCounts =
        shape.archive.ends_with(L".zeb") ? std::vector<uint32_t>{1, 2, 8} : std::vector<uint32_t>{1};
    for (const uint32_t threads : threadCounts) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      ExtractOptions options;
      options.threads = threads;
      const std::wstring folder = L"out" + std::to_wstring(threads);
      const Status extracted = extractInto(tree, shape.archive, folder, options);
      ASSERT_TRUE(extracted.ok()) << printable(extracted.message());
      expectExtractedAsListed(tree, folder, *listing, all, true);
    }

    // Over files made read-only, hidden and system, each replaced file is as the archive says, the
    // plain ones writable again.
    for (const Sample& sample : all) ASSERT_TRUE(setAttributes(tree.path(L"out1/" + sample.path), kAsked).ok());
    ExtractOptions replacing;
    replacing.overwrite = OverwritePolicy::overwrite;
    const Status replaced = extractInto(tree, shape.archive, L"out1", replacing);
    ASSERT_TRUE(replaced.ok()) << printable(replaced.message());
    expectExtractedAsListed(tree, L"out1", *listing, all, true);

    // --no-attrs: the times, and no attribute.
    ExtractOptions noAttributes;
    noAttributes.restoreAttributes = false;
    const Status plain = extractInto(tree, shape.archive, L"plain", noAttributes);
    ASSERT_TRUE(plain.ok()) << printable(plain.message());
    expectExtractedAsListed(tree, L"plain", *listing, all, false);
  }
}

}  // namespace
}  // namespace tolzeb
