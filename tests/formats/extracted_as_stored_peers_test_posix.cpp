// The peers' own archives of read-only and writable files at the times that test a format's time
// field (1970, the last second of 1999, a fraction of a second, 2040): zip, Python's zipfile,
// 7z a and GNU tar in ustar and pax form as black-box writers. Each file's listed and extracted
// time and read-only attribute are what the peer's form holds of the source file's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/file_time.h"
#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_platform.h"
#include "support/peer_tools.h"

namespace tolzeb {
namespace {

using namespace peertools;

// The source files' times, in nanoseconds since 1970.
constexpr uint64_t kPeerTimes[] = {0, 946684799000000000ull, 1000000000123456789ull, 2222164801000000000ull};

enum class PeerTimeForm { hundredNanoseconds, wholeSeconds, dosLocal };

uint64_t peerStoredTime(PeerTimeForm form, uint64_t nanoseconds) {
  const uint64_t exact = kUnixEpochTicks + nanoseconds / 100;
  switch (form) {
    case PeerTimeForm::hundredNanoseconds:
      return exact;
    case PeerTimeForm::wholeSeconds:
      return exact - exact % kTicksPerSecond;
    case PeerTimeForm::dosLocal: {
      // Python's zipfile puts a time before 1980 at its start (strict_timestamps=False).
      const DosDateTime dos = utcToLocalDosTime(exact).value_or(DosDateTime{kZipDefaultDosDate, kZipDefaultDosTime});
      return dosTimeToFileTime(dos.date, dos.time);
    }
  }
  return 0;
}

std::wstring wideOf(const std::filesystem::path& path) {
  const std::string narrow = path.string();
  return std::wstring(narrow.begin(), narrow.end());
}

TEST(ExtractedAsStoredByPeers, EachFileTakesTheReadOnlyAttributeAndTimeThePeerStored) {
  TOLZEB_REQUIRE_PEER(python() + " -c 'import zipfile'", "Python with zipfile");
  TOLZEB_REQUIRE_PEER("zip -v", "zip");
  TOLZEB_REQUIRE_PEER("7z i", "The 7z program");
  TOLZEB_REQUIRE_PEER("tar --version", "GNU tar");
  ScratchDirectory scratch;
  const std::filesystem::path src = scratch.path() / "src";
  std::filesystem::create_directories(src);
  std::string names;
  std::string script = "import os, sys, zipfile\nfiles = []\n";
  for (size_t t = 0; t < std::size(kPeerTimes); ++t) {
    for (const bool readOnly : {false, true}) {
      const std::string name = std::string(readOnly ? "ro" : "rw") + std::to_string(t) + ".txt";
      names += " " + name;
      script += "open('src/" + name + "', 'w').write('" + name + "')\n";
      script += "os.chmod('src/" + name + "', " + (readOnly ? "0o444" : "0o644") + ")\n";
      script += "os.utime('src/" + name + "', ns=(" + std::to_string(kPeerTimes[t]) + ", " +
                std::to_string(kPeerTimes[t]) + "))\nfiles.append('" + name + "')\n";
    }
  }
  script +=
      "with zipfile.ZipFile('python.zip', 'w', strict_timestamps=False) as z:\n"
      "    for f in files: z.write('src/' + f, f)\n";
  writeFile(scratch.path() / "make.py", Bytes(script.begin(), script.end()));
  const std::string inScratch = "cd " + quoted(scratch.path()) + " && ";
  ASSERT_TRUE(run({inScratch + python(), "make.py"}));
  const std::string inSource = "cd " + quoted(src) + " && ";
  ASSERT_TRUE(run({inSource + "zip -q ../infozip.zip" + names}));
  ASSERT_TRUE(run({inSource + "7z a -bd -bso0 ../linux.7z" + names}));
  ASSERT_TRUE(run({inSource + "tar --format=ustar -cf ../ustar.tar" + names}));
  ASSERT_TRUE(run({inSource + "tar --format=posix -cf ../pax.tar" + names}));

  struct Peer {
    const char* archive;
    PeerTimeForm time;
  };
  const Peer peers[] = {
      {"infozip.zip", PeerTimeForm::wholeSeconds},     // the extended timestamp, UTC seconds
      {"python.zip", PeerTimeForm::dosLocal},          // the DOS fields alone
      {"linux.7z", PeerTimeForm::hundredNanoseconds},  // FILETIME
      {"ustar.tar", PeerTimeForm::wholeSeconds},       // the header's seconds
      {"pax.tar", PeerTimeForm::hundredNanoseconds},   // "mtime" in nanoseconds, to 100 ns
  };
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.archive);
    const std::wstring archive = wideOf(scratch.path() / peer.archive);
    const Result<ArchiveKind> kind = detectArchiveKind(archive);
    ASSERT_TRUE(kind.hasValue());
    const Result<ArchiveListing> listing = listAnyArchive(archive, *kind, {});
    ASSERT_TRUE(listing.hasValue());
    const std::wstring out = wideOf(scratch.path() / (std::string("out-") + peer.archive));
    ASSERT_TRUE(extractAnyArchive(archive, *kind, out, {}, ExtractOptions{}, {}).hasValue());
    ASSERT_EQ(listing->entries.size(), 2 * std::size(kPeerTimes));
    for (const ListedEntry& entry : listing->entries) {
      SCOPED_TRACE(std::string(entry.path.begin(), entry.path.end()));
      const size_t t = size_t(entry.path[2] - L'0');
      const uint32_t readOnly = entry.path.starts_with(L"ro") ? kAttributeReadOnly : 0;
      const uint64_t expected = peerStoredTime(peer.time, kPeerTimes[t]);
      EXPECT_EQ(entry.modified, expected);
      EXPECT_EQ(entry.attributes & kAttributeReadOnly, readOnly);
      const Result<FileInfo> extracted = statPath(joinPath(out, entry.path));
      ASSERT_TRUE(extracted.hasValue());
      EXPECT_EQ(extracted->modified, expected);
      EXPECT_EQ(extracted->attributes & kAttributeReadOnly, readOnly);
    }
  }
}

}  // namespace
}  // namespace tolzeb
