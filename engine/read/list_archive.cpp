/*
 * Opens an archive to list its header fields and every manifest entry through a ListingWalk, or to
 * copy one entry's bytes into memory. walkArchive hands the header to walk.begin and then each
 * entry to walk.entry, reporting progress per entry. listArchive gathers that walk through
 * collectListing. readEntry finds the entry by its UTF-8 path, then decodes its chunks in order
 * until the wanted byte count is reached.
 */
#include "engine/read/list_archive.h"

#include <algorithm>

#include "engine/container/chunk_decode.h"
#include "engine/container/open_archive.h"
#include "engine/core/text.h"

namespace tolzeb {

Status walkArchive(const std::wstring& archivePath, const Password& password, const ProgressCallback& progress,
                   const ListingWalk& walk) {
  const Stopwatch stopwatch;
  Progress report;
  report.phase = Progress::Phase::Decoding;
  // The first pulse reports during opening, counting entries taken; the dictionary is not needed
  // just to list.
  TOLZEB_ASSIGN_OR_RETURN(OpenArchive archive, openArchive(archivePath, 0, password,
                                                           EntryPulse(progress, report, &stopwatch, L"Listing canceled",
                                                                      EntryPulse::Items::entriesTaken),
                                                           DictionaryUse::notNeeded));
  ArchiveListing head;
  head.versionMajor = archive.header.versionMajor;
  head.versionMinor = archive.header.versionMinor;
  head.flags = archive.header.flags;
  head.chunkSize = archive.header.chunkSize;
  head.chunkCount = archive.header.chunkCount;
  head.totalBytes = archive.header.totalBytes;
  head.archiveBytes = archive.fileSize;
  head.dictionaryDamage = std::move(archive.dictionaryDamage);
  // A failure from begin or from any entry stops the walk and is returned unchanged.
  TOLZEB_TRY(walk.begin(head, archive.entries.size()));
  // The manifest is read: making its listing repeats that.
  report.itemsDone = report.itemsTotal = archive.entries.size();
  // A fresh pulse counts the walk's steps, and a cancel from the callback ends the loop with the
  // "Listing canceled" status.
  EntryPulse pulse(progress, report, &stopwatch, L"Listing canceled");
  for (const ManifestEntry& entry : archive.entries) {
    // An entry of type 1 is reported as a directory; chunkCount is the number of chunks the entry
    // spans.
    TOLZEB_TRY(walk.entry({.path = archive.path(entry),
                           .isDirectory = entry.type == 1,
                           .size = entry.size,
                           .modified = entry.modified,
                           .attributes = entry.attributes,
                           .chunkCount = entry.chunks.size()}));
    TOLZEB_TRY(pulse.step());
  }
  return {};
}

Result<ArchiveListing> listArchive(const std::wstring& archivePath, const Password& password,
                                   const ProgressCallback& progress) {
  // The lambda captures by reference, so it must run before this call returns, which
  // collectListing does.
  return collectListing([&](const ListingWalk& walk) { return walkArchive(archivePath, password, progress, walk); });
}

Result<EntryBytes> readEntry(const std::wstring& archivePath, const std::wstring& entryPath, uint64_t ceiling,
                             bool allowPrefix, const Password& password) {
  // Only one entry is read, so the dictionary use is left at its default.
  TOLZEB_ASSIGN_OR_RETURN(const OpenArchive archive, openArchive(archivePath, 0, password));
  // Looked for as the manifest stores it; a path that is not UTF-16 text names no entry.
  const Result<Bytes> wanted = utf16ToUtf8(entryPath);
  const auto found = std::find_if(archive.entries.begin(), archive.entries.end(), [&](const ManifestEntry& entry) {
    // A failed UTF-8 conversion is checked per entry and matches none, so such a path ends in
    // not_found.
    return wanted.hasValue() && archive.hasPath(entry, wanted.value());
  });
  if (found == archive.entries.end()) {
    return Failure{StatusCode::not_found, L"No such entry in this archive: " + entryPath};
  }
  const ManifestEntry& entry = *found;
  if (entry.type == 1)
    return Failure{StatusCode::invalid_argument, L"That entry is a directory, not a file: " + entryPath};

  EntryBytes result;
  result.fullSize = entry.size;
  // A size equal to the ceiling fits; only a larger one is cut or refused.
  if (entry.size > ceiling) {
    if (!allowPrefix) return Failure{StatusCode::resource_limit, L"That entry is larger than this operation allows"};
    result.truncated = true;
  }
  uint64_t want = std::min(ceiling, entry.size);
  // The manifest's size is only a claim until the chunks are decoded: reserve no more than they hold.
  result.bytes.reserve(std::min<uint64_t>(want, uint64_t(entry.chunks.size()) * archive.header.chunkSize));

  // Only the first chunk starts partway in; each later chunk is read from its start.
  uint64_t offset = entry.firstChunkOffset;
  Bytes chunk;
  for (size_t i = 0; i < entry.chunks.size() && want > 0; ++i) {
    TOLZEB_TRY(decodeChunk(archive, entry.chunks[i], chunk));
    if (chunk.size() < offset) return corrupt(L"An entry points past the end of its block");
    // Example: offset 100, a 4096-byte chunk and want 5000 give take 3996 and leave want 1004; the
    // next chunk then gives its first 1004 bytes.
    const uint64_t take = std::min<uint64_t>(want, chunk.size() - offset);
    result.bytes.insert(result.bytes.end(), chunk.begin() + offset, chunk.begin() + offset + take);
    want -= take;
    offset = 0;
  }
  // Running out of chunks with bytes still wanted means the manifest overstates the entry.
  if (want > 0) return corrupt(L"This entry is shorter than its manifest says");
  return result;
}

}  // namespace tolzeb
