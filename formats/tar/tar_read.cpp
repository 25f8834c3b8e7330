/*
 * Opens a plain or gzip-compressed tar, walks its headers once through scanTarHeaders, and then
 * lists, checks, extracts or reads entries from the scan's entry list and name arena. probeTar
 * recognises a tar by its magic or checksum, decoding only as much of a gzip stream as the first
 * header needs. During the walk, progress comes through a checkpoint that reportDecoding builds
 * over a Progress record and clock the caller keeps alive; extraction later swaps in the run's own
 * checkpoint. Entry bytes, sparse or not, reach a file or memory through streamEntryBytes in
 * pieces of at most 1 MiB.
 */
#include "formats/tar/tar_read.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "codecs/deflate/inflate.h"
#include "codecs/gzip.h"
#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "engine/create/progress_report.h"
#include "engine/extract/extraction_run.h"
#include "formats/tar/tar_archive.h"
#include "formats/tar/tar_fields.h"
#include "formats/tar/tar_format.h"
#include "formats/tar/tar_scan.h"

namespace tolzeb {
namespace {

using namespace tarformat;

// A header counts when it carries the ustar magic or, lacking it, when its stored checksum
// matches. An unreadable checksum field means no.
bool looksLikeTarHeader(const uint8_t* header) {
  if (std::memcmp(header + kMagicOffset, kUstarMagic, kUstarMagicCompared) == 0) return true;
  Result<uint64_t> checksum = parseTarNumber(header + kChecksumOffset, kChecksumWidth);
  return checksum.hasValue() && tarChecksumMatches(header, *checksum);
}

// The first tar block from a bounded prefix of the file and of its inflation; a stream damaged
// further on still shows what it is.
Result<bool> probeGzipPrefix(const UniqueHandle& file) {
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t fileSize, file.fileSize());
  Bytes head(size_t(std::min(fileSize, kProbeGzipReadBytes)), 0);
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, file.readAt(0, head.data(), head.size()));
  head.resize(size_t(got));
  Result<size_t> bodyOffset = parseGzipHeader(head.data(), head.size());
  // A damaged gzip header, or one that leaves no compressed bytes inside the prefix, is a "no"
  // here, which sends probeGzipBody on to the full decode.
  if (bodyOffset.failed() || *bodyOffset >= head.size()) return false;
  Result<Bytes> body = inflatePrefix(head.data() + *bodyOffset, head.size() - *bodyOffset, kProbeInflateBytes);
  // Fewer than 512 decoded bytes, or a decode failure inside the prefix, also mean no.
  if (body.failed() || body->size() < kUstarHeaderSize) return false;
  return looksLikeTarHeader(body->data());
}

// The first tar block of a gzip file, also when empty blocks or empty members come first: the
// stream is decoded until that block is there.
Result<bool> probeGzipBody(const UniqueHandle& file) {
  // A yes from the bounded prefix is final; a no falls through to decoding the stream itself.
  TOLZEB_ASSIGN_OR_RETURN(const bool inPrefix, probeGzipPrefix(file));
  if (inPrefix) return true;
  uint64_t offset = 0;
  InflateInput input([&](uint8_t* buffer, size_t capacity) -> Result<size_t> {
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, file.readAt(offset, buffer, capacity));
    offset += got;
    return size_t(got);
  });
  Bytes head;
  // Decoded bytes are collected until 512 are held, taking from each piece only what is still
  // missing.
  const InflateSink firstBlock = [&](const uint8_t* data, size_t size) {
    head.insert(head.end(), data, data + std::min(size, kUstarHeaderSize - head.size()));
    // Enough seen: stopping here is not a fault of the file.
    if (head.size() == kUstarHeaderSize) return Status(StatusCode::canceled, L"");
    return Status();
  };
  (void)gunzipStream(input, firstBlock, UINT64_MAX);
  return head.size() == kUstarHeaderSize && looksLikeTarHeader(head.data());
}

struct OpenedTar {
  TarArchive archive;
  TarScan scan;
};

// A .tar.gz is decoded whole by the walk; `checkpoint` is asked as it goes, and as the walk passes
// the headers of either kind. `walkReport`, the record the checkpoint reports, learns a plain tar's
// length as the total.
Result<OpenedTar> openAndScan(const std::wstring& path, TarArchive::Checkpoint checkpoint = {},
                              Progress* walkReport = nullptr) {
  OpenedTar opened;
  bool isGzip = false;
  TOLZEB_ASSIGN_OR_RETURN(opened.archive, openTarGz(path, isGzip));
  // A plain tar's length is known before the walk, but a .tar.gz's only once it is decoded to its
  // end, so for a .tar.gz the total is left as it was.
  if (walkReport && !isGzip) walkReport->bytesTotal = opened.archive.size();
  // The checkpoint is set before the scan, so the walk's own decoding is already reported and can
  // be canceled.
  opened.archive.setCheckpoint(checkpoint);
  TOLZEB_ASSIGN_OR_RETURN(opened.scan, scanTarHeaders(opened.archive, checkpoint));
  return opened;
}

// Reports the walk's progress through the stream, at the position it has reached.
TarArchive::Checkpoint reportDecoding(const ProgressCallback& progress, Progress& report, const Stopwatch& clock,
                                      const wchar_t* canceledMessage) {
  // Everything is captured by reference, so `progress`, `report` and `clock` must outlive every
  // use of the checkpoint; in the callers all three are locals of the function that runs the walk.
  return [&progress, &report, &clock, canceledMessage](uint64_t position) {
    report.bytesDone = position;
    report.seconds = clock.seconds();
    // A false answer becomes a canceled status, which ends this read and every later read of the
    // stream.
    return reportProgress(progress, report) ? Status() : Status(StatusCode::canceled, canceledMessage);
  };
}

Status walkTarListing(const TarScan& scan, uint64_t archiveBytes, EntryPulse pulse, const ListingWalk& walk) {
  ArchiveListing head;
  head.totalBytes = scan.totalBytes;
  head.archiveBytes = archiveBytes;
  head.skippedLinks = scan.skippedLinks;
  head.skippedSpecial = scan.skippedSpecial;
  head.skippedNameless = scan.skippedNameless;
  head.replacedCopies = scan.replacedCopies;
  TOLZEB_TRY(walk.begin(head, scan.entries.size()));
  for (const TarEntry& entry : scan.entries) {
    TOLZEB_TRY(walk.entry({.path = scan.path(entry),
                           .isDirectory = entry.isDirectory,
                           .size = entry.size,
                           .modified = entry.modified,
                           .attributes = entry.attributes}));
    // A failing pulse ends the listing before the next entry.
    TOLZEB_TRY(pulse.step());
  }
  return {};
}

// Where the bytes of an entry go: its data a piece at a time, and a sparse file's holes as
// lengths of zeros.
struct EntrySinks {
  std::function<Status(const uint8_t* data, uint64_t length)> data;
  std::function<Status(uint64_t length)> hole;
};

// The first `length` bytes of the file an entry holds, a sparse file's pieces from the packed
// data in stream order.
Status streamEntryBytes(const TarArchive& archive, const TarEntry& entry, uint64_t length, Bytes& buffer,
                        const EntrySinks& sink) {
  // Stream bytes are copied in pieces of at most kCopyPieceBytes through one buffer that only
  // grows, so an entry is never held whole.
  const auto copy = [&](uint64_t streamOffset, uint64_t count) -> Status {
    for (uint64_t done = 0; done < count;) {
      const uint64_t piece = std::min(count - done, kCopyPieceBytes);
      if (buffer.size() < piece) buffer.resize(size_t(piece));
      TOLZEB_TRY(archive.read(streamOffset + done, buffer.data(), piece));
      TOLZEB_TRY(sink.data(buffer.data(), piece));
      done += piece;
    }
    return {};
  };
  // A plain entry's file is its data, read from dataOffset onward.
  if (!entry.isSparse) return copy(entry.dataOffset, length);
  const auto zeroFill = [&](uint64_t count) { return count == 0 ? Status() : sink.hole(count); };
  uint64_t position = 0;  // in the file
  uint64_t packed = entry.dataOffset;
  // The pieces must come in increasing, non-overlapping order for the unsigned subtractions to
  // hold. With pieces {0, 512} and {4096, 512} and a length of 8192, 512 bytes are copied from
  // dataOffset, then 3584 zeros, then 512 bytes from dataOffset + 512, and the final fill adds
  // 3584 zeros. With the length cut to 1000, the second step gives 488 zeros and copies nothing.
  for (const SparsePiece& piece : entry.pieces) {
    if (position >= length) return {};
    TOLZEB_TRY(zeroFill(std::min(piece.offset, length) - position));
    TOLZEB_TRY(copy(packed, std::min(piece.length, length - std::min(piece.offset, length))));
    position = std::min(piece.offset + piece.length, length);
    packed += piece.length;
  }
  return zeroFill(length - position);
}

}  // namespace

Result<bool> probeTar(const std::wstring& path, bool& isGzip) {
  isGzip = false;
  TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle file, openForRead(path));
  uint8_t header[kUstarHeaderSize] = {};
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, file.readAt(0, header, kUstarHeaderSize));
  // Fewer than 3 bytes cannot hold the gzip signature and are shorter than any tar header.
  if (got < 3) return false;
  if (looksLikeGzip(header, size_t(got))) {
    isGzip = true;
    return probeGzipBody(file);
  }
  // A plain tar needs a whole first header to be judged.
  if (got < kUstarHeaderSize) return false;
  return looksLikeTarHeader(header);
}

Status walkTar(const std::wstring& path, const ProgressCallback& progress, const ListingWalk& walk) {
  const Stopwatch clock;
  Progress report;
  report.phase = Progress::Phase::Scanning;
  TOLZEB_ASSIGN_OR_RETURN(OpenedTar opened,
                          openAndScan(path, reportDecoding(progress, report, clock, L"Listing canceled"), &report));
  // The listed archive size is the file's size on disk, which for a .tar.gz differs from the tar
  // stream's length; if reopening fails, the stream length stands.
  uint64_t archiveBytes = opened.archive.size();
  if (Result<UniqueHandle> file = openForRead(path); file.hasValue())
    if (Result<uint64_t> size = file->fileSize(); size.hasValue()) archiveBytes = *size;
  // The headers are read: making their listing counts the entries listed.
  report.phase = Progress::Phase::Decoding;
  report.bytesDone = report.bytesTotal = 0;
  EntryPulse pulse(progress, report, &clock, L"Listing canceled", EntryPulse::Items::entriesTaken);
  pulse.expect(opened.scan.entries.size());
  return walkTarListing(opened.scan, archiveBytes, std::move(pulse), walk);
}

Result<ArchiveListing> listTar(const std::wstring& path, const ProgressCallback& progress) {
  return collectListing([&](const ListingWalk& walk) { return walkTar(path, progress, walk); });
}

Result<ArchiveStats> testTar(const std::wstring& path, const ProgressCallback& progress) {
  const Stopwatch clock;
  Progress report;
  report.phase = Progress::Phase::Verifying;
  // All reading of the archive happens in this walk, reported in the Verifying phase; the loop
  // below only counts entries and reports each name.
  TOLZEB_ASSIGN_OR_RETURN(const OpenedTar opened,
                          openAndScan(path, reportDecoding(progress, report, clock, L"Check canceled"), &report));
  report.bytesDone = 0;
  report.bytesTotal = opened.scan.totalBytes;
  report.itemsTotal = opened.scan.entries.size();
  ArchiveStats stats;
  stats.entries = opened.scan.entries.size();
  for (const TarEntry& entry : opened.scan.entries) {
    if (entry.isDirectory) {
      stats.directories += 1;
    } else {
      stats.files += 1;
      stats.inputBytes += entry.size;
    }
    report.bytesDone = stats.inputBytes;
    report.itemsDone += 1;
    opened.scan.names.copyTo(entry.path, report.currentItem);
    report.seconds = clock.seconds();
    if (!reportProgress(progress, report)) return Failure{StatusCode::canceled, L"Check canceled"};
  }
  // For a .tar.gz this is the tar stream's length as the walk found it, not the compressed file's
  // size that walkTar lists.
  stats.archiveBytes = opened.archive.size();
  stats.seconds = clock.seconds();
  stats.skippedLinks = opened.scan.skippedLinks;
  stats.skippedSpecial = opened.scan.skippedSpecial;
  stats.skippedNameless = opened.scan.skippedNameless;
  stats.replacedCopies = opened.scan.replacedCopies;
  return stats;
}

Result<ArchiveStats> extractTar(const std::wstring& archive, const OutputName& destination,
                                const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                const ProgressCallback& progress) {
  if (destination.path.empty()) return Failure{StatusCode::invalid_argument, L"No destination directory was given"};
  const Stopwatch clock;
  Progress scanning;
  scanning.phase = Progress::Phase::Scanning;
  TOLZEB_ASSIGN_OR_RETURN(
      const OpenedTar opened,
      openAndScan(archive, reportDecoding(progress, scanning, clock, L"Extraction canceled"), &scanning));
  TOLZEB_ASSIGN_OR_RETURN(PreparedRoot root, ExtractionRun::prepareRoot(destination));
  const uint64_t budget = options.maxTotalBytes == 0 ? UINT64_MAX : options.maxTotalBytes;
  ExtractionRun run(archive, std::move(root), selection, options, progress, opened.scan.totalBytes,
                    opened.scan.entries.size(), L"A file already exists and the policy is to stop: ");
  // Reaching an entry of a .tar.gz decodes the stream again from its start.
  opened.archive.setCheckpoint([&run](uint64_t) { return run.checkpoint(); });
  const NameArena& names = opened.scan.names;
  // Before names are planned, each entry with a non-empty storedFromRoot passes that name to the
  // run, together with its path.
  for (const TarEntry& entry : opened.scan.entries)
    if (entry.storedFromRoot.length != 0)
      run.noteStoredFromRoot(names.text(entry.path), names.text(entry.storedFromRoot));
  // The planner reads each entry's path into `path` and learns from the return value whether the
  // entry is a folder.
  TOLZEB_TRY(run.planNames(opened.scan.entries, [&names](const TarEntry& entry, std::wstring& path) {
    names.copyTo(entry.path, path);
    return entry.isDirectory;
  }));
  return run.ended([&]() -> Result<ArchiveStats> {
    std::wstring path;
    // Every selected folder is created before any file is written.
    for (const TarEntry& entry : opened.scan.entries) {
      if (!entry.isDirectory) continue;
      names.copyTo(entry.path, path);
      if (run.isSelected(path)) TOLZEB_TRY(run.createFolder(path));
    }
    Bytes buffer;
    for (const TarEntry& entry : opened.scan.entries) {
      if (entry.isDirectory) continue;
      names.copyTo(entry.path, path);
      if (!run.isSelected(path)) continue;
      TOLZEB_ASSIGN_OR_RETURN(const bool writing, run.beginFile(path));
      if (!writing) continue;
      // The budget is checked before a file's bytes are written, against everything written so far
      // plus this entry's full size; a sum that overflows counts as over the limit.
      const auto after = checkedAdd(run.bytesWritten(), entry.size);
      if (!after || *after > budget)
        return Failure{StatusCode::resource_limit, L"Extracted data exceeds the limit for this operation"};
      const EntrySinks toFile{[&run](const uint8_t* data, uint64_t length) { return run.write(data, length); },
                              [&run](uint64_t length) { return run.writeHole(length); }};
      TOLZEB_TRY(streamEntryBytes(opened.archive, entry, entry.size, buffer, toFile));
      TOLZEB_TRY(run.finishFile(path, entry.modified, entry.attributes));
    }
    TOLZEB_ASSIGN_OR_RETURN(ArchiveStats stats, run.finish(opened.scan.entries.size(), opened.archive.size()));
    stats.skippedLinks = opened.scan.skippedLinks;
    stats.skippedSpecial = opened.scan.skippedSpecial;
    stats.skippedNameless = opened.scan.skippedNameless;
    stats.replacedCopies = opened.scan.replacedCopies;
    return stats;
  }());
}

Result<EntryBytes> readTarEntry(const std::wstring& archive, const std::wstring& name, uint64_t ceiling,
                                bool allowPrefix) {
  // With no progress callback and no checkpoint, the walk reports nothing and has nothing that
  // could stop it.
  TOLZEB_ASSIGN_OR_RETURN(const OpenedTar opened, openAndScan(archive));
  const auto& entries = opened.scan.entries;
  // The first entry whose path equals `name` code unit for code unit is taken.
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const TarEntry& e) {
    const std::u16string_view path = opened.scan.names.view(e.path);
    return std::equal(path.begin(), path.end(), name.begin(), name.end());
  });
  if (found == entries.end()) return Failure{StatusCode::not_found, L"No such entry in this archive: " + name};
  if (found->isDirectory)
    return Failure{StatusCode::invalid_argument, L"That entry is a directory, not a file: " + name};
  EntryBytes result;
  result.fullSize = found->size;
  // An entry over the ceiling fails unless a prefix is allowed; then only its first `ceiling`
  // bytes are returned, marked truncated.
  if (ceiling < found->size) {
    if (!allowPrefix) return Failure{StatusCode::resource_limit, L"That entry is larger than this operation allows"};
    result.truncated = true;
  }
  const uint64_t length = std::min(found->size, ceiling);
  result.bytes.reserve(size_t(length));
  Bytes buffer;
  const EntrySinks toMemory{[&](const uint8_t* data, uint64_t count) {
                              result.bytes.insert(result.bytes.end(), data, data + count);
                              return Status();
                            },
                            [&](uint64_t count) {
                              result.bytes.resize(result.bytes.size() + size_t(count), 0);
                              return Status();
                            }};
  TOLZEB_TRY(streamEntryBytes(opened.archive, *found, length, buffer, toMemory));
  return result;
}

}  // namespace tolzeb
