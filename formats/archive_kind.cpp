/*
 * Runs each archive task (extract, list, test, read one entry) on whatever kind a file turns out
 * to be. detectArchiveKind probes the formats one after another and keeps the first that claims
 * the file, and each *Any function switches on that kind to the matching reader. A kind with no
 * reader falls to notAnArchive, which tells a split part or a stream-compressed file apart from an
 * unknown one. walkAnyArchive wraps the caller's walk so it can send one closing progress report.
 * listAnyArchive and extractEntryAs are built on the walk and on extraction.
 */
#include "formats/archive_kind.h"

#include <algorithm>
#include <array>

#include "engine/container/open_archive.h"
#include "engine/container/verify_archive.h"
#include "engine/core/fs.h"
#include "engine/extract/extract_archive.h"
#include "engine/read/list_archive.h"
#include "engine/tools/part_format.h"
#include "formats/sevenzip/sevenzip_read.h"
#include "formats/tar/tar_read.h"
#include "formats/zip/zip.h"

namespace tolzeb {
namespace {

// The memory budget testAnyArchive gives testArchive for .zeb archives; options.memoryBudget is
// used only by the 7z test.
constexpr uint64_t kTestMemoryBudget = 0x20000000;

// A stream compressor's signature at the start of a file, and its name: such a file is a tar (or a
// single file) packed with a compression this program does not read, not "no archive" at all.
struct StreamSignature {
  std::array<uint8_t, 6> bytes;
  // Only the first `length` bytes of `bytes` are compared; any elements past that are zero-filled
  // by the aggregate initializer and never read.
  size_t length;
  const wchar_t* method;
};
// unreadCompressionOf checks these in this order and returns the first whose leading bytes match.
constexpr StreamSignature kUnreadCompressions[] = {
    {{0xFD, '7', 'z', 'X', 'Z', 0x00}, 6, L"xz"},
    {{'B', 'Z', 'h'}, 3, L"bzip2"},
    {{0x28, 0xB5, 0x2F, 0xFD}, 4, L"Zstandard"},
    {{'L', 'Z', 'I', 'P'}, 4, L"lzip"},
};

// A part of a split archive is said to be one, so that the user knows to merge the parts.
Failure notAnArchive(const std::wstring& archive) {
  // The split-part check comes first, so a part is named as a part rather than being tested
  // against the compression signatures.
  if (std::optional<Failure> part = splitPartInstead(archive)) return std::move(*part);
  // An empty method means no signature matched, including when the file could not be opened or
  // read.
  const std::wstring method = unreadCompressionOf(archive);
  if (!method.empty())
    return unsupportedMethod(L"This file is compressed with " + method + L", which TOLZEB cannot read", method);
  return makeFailure(StatusCode::unsupported_version, L"This file is not an archive TOLZEB can read");
}

}  // namespace

// Reads up to the first 6 bytes. An open or read failure leaves `got` at 0, so no signature can
// match and the result is empty rather than a failure. A file only 3 bytes long can match only a
// 3-byte signature, because `got >= signature.length` is checked before comparing.
std::wstring unreadCompressionOf(const std::wstring& path) {
  std::array<uint8_t, 6> head{};
  uint64_t got = 0;
  if (Result<UniqueHandle> file = openForRead(path); file.hasValue()) {
    const Result<uint64_t> read = file->readAt(0, head.data(), head.size());
    if (read.hasValue()) got = read.value();
  }
  for (const StreamSignature& signature : kUnreadCompressions) {
    if (got >= signature.length &&
        std::equal(signature.bytes.begin(), signature.bytes.begin() + signature.length, head.begin()))
      return signature.method;
  }
  return {};
}

// ArchiveKind::unknown breaks out to the shared return, as does any value outside the listed
// cases, so each of them gets "unknown".
const wchar_t* archiveKindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::zeb: return L"TOLZEB";
    case ArchiveKind::zip: return L"ZIP";
    case ArchiveKind::tar: return L"TAR";
    case ArchiveKind::tarGz: return L"TAR.GZ";
    case ArchiveKind::sevenZip: return L"7Z";
    case ArchiveKind::unknown: break;
  }
  return L"unknown";
}

bool isZebKind(ArchiveKind kind) { return kind == ArchiveKind::zeb; }

// Order matters: .zeb, then zip, then 7z, then tar, and the first probe that claims the file
// decides its kind. The .zeb probe counts only when it succeeds; the others must also return true.
Result<ArchiveKind> detectArchiveKind(const std::wstring& path) {
  if (probeZebArchive(path).hasValue()) return ArchiveKind::zeb;
  Result<bool> zip = probeZip(path);
  if (zip.hasValue() && zip.value()) return ArchiveKind::zip;
  Result<bool> sevenZip = probeSevenZip(path);
  if (sevenZip.hasValue() && sevenZip.value()) return ArchiveKind::sevenZip;
  bool isGzip = false;
  // probeTar sets isGzip through the reference, which picks tarGz over tar.
  Result<bool> tar = probeTar(path, isGzip);
  if (tar.hasValue() && tar.value()) return isGzip ? ArchiveKind::tarGz : ArchiveKind::tar;
  // A ".zeb" whose header is damaged is still one, to be called damaged rather than unknown.
  if (looksLikeZebArchive(path)) return ArchiveKind::zeb;
  // A file that is missing or cannot be read is not "no archive": the zip probe fails only to open
  // or read it, and that is reported as it is, while the other probes' refusals just mean "not
  // this kind".
  if (zip.failed()) return std::move(zip).failure();
  // Reached only when every probe declined and the zip probe did not fail, which means the file
  // was opened and read.
  return ArchiveKind::unknown;
}

Result<ArchiveStats> extractAnyArchive(const std::wstring& archive, ArchiveKind kind, const OutputName& destination,
                                       const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                       const ProgressCallback& progress) {
  switch (kind) {
    case ArchiveKind::zeb: return extractArchive(archive, destination, selection, options, progress);
    case ArchiveKind::zip: return extractZip(archive, destination, selection, options, progress);
    case ArchiveKind::tar:
    case ArchiveKind::tarGz: return extractTar(archive, destination, selection, options, progress);
    case ArchiveKind::sevenZip: return extractSevenZip(archive, destination, selection, options, progress);
    default:
      return notAnArchive(archive);
  }
}

Result<ArchiveStats> extractEntryAs(const std::wstring& archive, ArchiveKind kind, const std::wstring& entry,
                                    const OutputName& output, const ExtractOptions& options,
                                    const ProgressCallback& progress) {
  // The output path is cut into folder and file name, so extraction writes into the folder and the
  // one entry is given the file name through entryAs.
  std::wstring folder, name;
  splitPath(output.path, folder, name);
  if (folder.empty() || name.empty())
    return Failure{StatusCode::invalid_argument, L"Not a file's path to write the entry to: " + output.path};
  ExtractOptions asEntry = options;
  asEntry.entryAs = OutputName(std::move(name));
  // Carries the caller's nextFreeName over to the entry's own name.
  asEntry.entryAs->nextFreeName = output.nextFreeName;
  TOLZEB_ASSIGN_OR_RETURN(ArchiveStats stats, extractAnyArchive(archive, kind, folder, {entry}, asEntry, progress));
  // A run that placed no file or folder is a failure. A non-empty `unplaced` means the entry
  // matched but its path was too long to place, and the message says so.
  if (stats.files + stats.directories == 0) {
    const std::wstring why = stats.unplaced.empty()
                                 ? L""
                                 : L": under names Windows can hold, its path would be longer than 32768 characters";
    return Failure{StatusCode::not_found, L"Nothing was extracted of " + entry + why};
  }
  return stats;
}

// Builds the closing report of a listing: done equals total for both bytes and items, taken from
// the head and count the walk saw.
Progress listedProgress(const ArchiveListing& head, uint64_t entryCount, double seconds) {
  Progress listed;
  listed.phase = Progress::Phase::Decoding;
  listed.bytesDone = listed.bytesTotal = head.totalBytes;
  listed.archiveBytes = head.archiveBytes;
  listed.itemsDone = listed.itemsTotal = entryCount;
  listed.seconds = seconds;
  return listed;
}

namespace {

Status walkOfKind(const std::wstring& archive, ArchiveKind kind, const Password& password,
                  const ProgressCallback& progress, const ListingWalk& walk) {
  switch (kind) {
    case ArchiveKind::zeb: return walkArchive(archive, password, progress, walk);
    case ArchiveKind::zip: return walkZip(archive, progress, walk);
    case ArchiveKind::tar:
    case ArchiveKind::tarGz: return walkTar(archive, progress, walk);
    case ArchiveKind::sevenZip: return walkSevenZip(archive, progress, walk);
    default:
      return notAnArchive(archive);
  }
}

}  // namespace

// With no callback, the walk goes straight through. Otherwise begin is wrapped to capture the head
// and entry count before the caller's begin runs; entry is passed on unchanged. A callback that
// returns false on the closing report turns a finished walk into a cancel.
Status walkAnyArchive(const std::wstring& archive, ArchiveKind kind, const Password& password,
                      const ProgressCallback& progress, const ListingWalk& walk) {
  const Stopwatch stopwatch;
  if (!progress) return walkOfKind(archive, kind, password, progress, walk);
  ArchiveListing head;
  uint64_t entries = 0;
  const ListingWalk counted{.begin =
                                [&](const ArchiveListing& walkedHead, uint64_t entryCount) {
                                  head = walkedHead;
                                  entries = entryCount;
                                  return walk.begin(walkedHead, entryCount);
                                },
                            .entry = walk.entry};
  TOLZEB_TRY(walkOfKind(archive, kind, password, progress, counted));
  if (!progress(listedProgress(head, entries, stopwatch.seconds())))
    return makeFailure(StatusCode::canceled, L"Listing canceled");
  return {};
}

// collectListing gathers the walk's head and entries into one listing, running the walk through
// walkAnyArchive, so it also gets the closing report.
Result<ArchiveListing> listAnyArchive(const std::wstring& archive, ArchiveKind kind, const Password& password,
                                      const ProgressCallback& progress) {
  return collectListing(
      [&](const ListingWalk& walk) { return walkAnyArchive(archive, kind, password, progress, walk); });
}

// Only the .zeb test takes the password, and only the 7z test takes options.memoryBudget; the zip
// and tar tests take no options.
Result<ArchiveStats> testAnyArchive(const std::wstring& archive, ArchiveKind kind, const ExtractOptions& options,
                                    const ProgressCallback& progress) {
  switch (kind) {
    case ArchiveKind::zeb: return testArchive(archive, progress, 0, kTestMemoryBudget, options.password);
    case ArchiveKind::zip: return testZip(archive, progress);
    case ArchiveKind::tar:
    case ArchiveKind::tarGz: return testTar(archive, progress);
    case ArchiveKind::sevenZip: return testSevenZip(archive, progress, options.memoryBudget);
    default:
      return notAnArchive(archive);
  }
}

Result<EntryBytes> readAnyEntry(const std::wstring& archive, ArchiveKind kind, const std::wstring& entryName,
                                uint64_t byteCeiling, bool allowPrefix, const Password& password) {
  // Both checks come before the kind switch, so an empty name or a zero ceiling is reported even
  // for an unknown kind.
  if (entryName.empty()) return makeFailure(StatusCode::invalid_argument, L"No entry was named");
  if (byteCeiling == 0) return makeFailure(StatusCode::invalid_argument, L"The byte ceiling must not be zero");
  switch (kind) {
    case ArchiveKind::zeb: return readEntry(archive, entryName, byteCeiling, allowPrefix, password);
    case ArchiveKind::zip: return readZipEntry(archive, entryName, byteCeiling, allowPrefix);
    case ArchiveKind::tar:
    case ArchiveKind::tarGz: return readTarEntry(archive, entryName, byteCeiling, allowPrefix);
    case ArchiveKind::sevenZip: return readSevenZipEntry(archive, entryName, byteCeiling, allowPrefix);
    default:
      return notAnArchive(archive);
  }
}

}  // namespace tolzeb
