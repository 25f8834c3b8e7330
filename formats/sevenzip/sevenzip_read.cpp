/*
 * Reads 7z archives: probing the signature, extracting, listing, testing, and reading one entry
 * into memory, each after openSevenZip has parsed the header into a SevenZipArchive. Extraction,
 * testing and single-entry reads pass entries to FolderCursor, which keeps one
 * SevenZipFolderStream open and only moves forward, so callers first sort entries with
 * inFolderOrder. Moving backwards reopens the folder and decodes it again from its start.
 * FolderCursor::finish must follow the last entry, so the open folder's remainder is decoded and a
 * wrong length is caught. Decoder failures are reported under the names of the entries they cost.
 */
#include "formats/sevenzip/sevenzip_read.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "codecs/crc32.h"
#include "engine/core/bytes.h"
#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "engine/create/progress_report.h"
#include "engine/extract/extraction_run.h"
#include "engine/core/entry_damage.h"
#include "formats/sevenzip/folder_stream.h"
#include "formats/sevenzip/header_parser.h"
#include "formats/stored_attributes.h"

namespace tolzeb {
namespace {

constexpr uint64_t kReaderEntryLimit = 2000000;

// Entries are decoded through a buffer of at most 2^20 bytes, which also sets how often the sink
// sees data and so how soon a cancel is noticed.
constexpr size_t kEntryPiece = size_t(1) << 20;

// The attributes an entry's stored word gives a file. Writers on Unix flag the word and keep the
// file's mode in its upper half; a mode is taken as such only when it names a file or a folder,
// as Windows' own bits up there never do alone.
uint32_t fileAttributesOf(uint32_t stored) {
  constexpr uint32_t kUnixExtension = 0x8000;
  uint32_t attributes = stored & kStoredFileAttributes;
  // The upper 16 bits are read as a Unix mode, where type 0x8000 is a regular file and 0x4000 a
  // directory. Stored 0x81A48000 has the flag set and gives mode 0x81A4 of type 0x8000, so
  // attributesOfUnixMode adds to the result.
  const uint32_t mode = stored >> 16;
  const uint32_t type = mode & 0xF000;
  if ((stored & kUnixExtension) != 0 && (type == 0x8000 || type == 0x4000)) attributes |= attributesOfUnixMode(mode);
  return attributes;
}

// Walks the folders' decoded bytes forwards, one entry after another, keeping one folder open.
// `checkpoint` is asked after each piece decoded to skip or finish a folder, so that a cancel
// also stops the bytes decoded between the entries handed out.
class FolderCursor {
 public:
  FolderCursor(SevenZipArchive& archive, uint64_t windowLimit, SevenZipFolderStream::Checkpoint checkpoint)
      : archive_(archive), windowLimit_(windowLimit), checkpoint_(std::move(checkpoint)) {}

  // Hands the entry's bytes to `sink` in pieces and checks its stored CRC. Damage the decoder
  // meets on the way names this entry, as a failed CRC does.
  Status streamEntry(const SevenZipEntry& entry, uint64_t length,
                     const std::function<Status(const uint8_t*, size_t)>& sink) {
    TOLZEB_TRY(moveTo(entry));
    lastEntry_ = &entry;
    // The buffer is never larger than the bytes wanted, so a short entry does not allocate the
    // full piece.
    Bytes piece(size_t(std::min<uint64_t>(length, kEntryPiece)));
    uint32_t crc = 0;
    for (uint64_t left = length; left > 0;) {
      const size_t n = size_t(std::min<uint64_t>(left, piece.size()));
      // A read failure is reported against this entry and every later entry of the folder.
      if (Status read = stream_->read(piece.data(), n); read.failed())
        return damageFrom(std::move(read).failure(), entry);
      crc = crc32(crc, piece.data(), n);
      TOLZEB_TRY(sink(piece.data(), n));
      left -= n;
    }
    // The stored CRC covers the whole entry, so it is checked only when all of it was read; a
    // prefix read by readSevenZipEntry goes unchecked.
    if (length == entry.size && entry.crcDefined && crc != entry.crc)
      return corrupt(L"Checksum mismatch in " + archive_.name(entry));
    return Status();
  }

  // Decodes the rest of the open folder, so that a wrong length is caught. Damage there is named
  // by the folder's last entry handed out, the one whose block holds it.
  Status finish() {
    if (!stream_) return Status();
    // The remainder is decoded with the same checkpoint, so a cancel can stop it. The stream is
    // dropped before the result is examined, so a failed folder is not left open for the next
    // entry.
    Status status = stream_->finish(checkpoint_);
    stream_.reset();
    if (status.failed() && lastEntry_) return damageFrom(std::move(status).failure(), *lastEntry_);
    return status;
  }

 private:
  Status moveTo(const SevenZipEntry& entry) {
    if (entry.folderIndex >= archive_.streams.folders.size()) return corrupt(L"7z: folder index is out of range");
    const SevenZipFolder& folder = archive_.streams.folders[size_t(entry.folderIndex)];
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t mainOutput, folder.mainOutput());
    // An entry whose offset and size do not fit the main output's unpack size is rejected before
    // anything is decoded.
    if (mainOutput >= folder.unpackSizes.size() ||
        !rangeFits(entry.offsetInFolder, entry.size, folder.unpackSizes[size_t(mainOutput)]))
      return corrupt(L"7z: an entry reaches past its folder: " + archive_.name(entry));
    // Moving to another folder first finishes the open one, decoding its tail so that a wrong
    // length is reported there.
    if (stream_ && stream_->folderIndex() != entry.folderIndex) TOLZEB_TRY(finish());
    // The stream only goes forwards. An entry that starts before the current position drops the
    // stream, and the folder is reopened and decoded again from its start.
    if (stream_ && stream_->position() > entry.offsetInFolder) stream_.reset();
    if (!stream_) {
      Result<SevenZipFolderStream> opened = SevenZipFolderStream::open(archive_, entry.folderIndex, windowLimit_);
      if (opened.failed()) return damageFrom(std::move(opened).failure(), entry);
      stream_.emplace(std::move(*opened));
      // A freshly opened folder has no entry handed out yet, so finish reports its damage unnamed
      // until streamEntry sets lastEntry_.
      lastEntry_ = nullptr;
    }
    // The gap up to the entry's offset is decoded and discarded. The reset above keeps the
    // position at or below the offset, so the subtraction cannot wrap.
    Status skipped = stream_->skip(entry.offsetInFolder - stream_->position(), checkpoint_);
    if (skipped.failed()) return damageFrom(std::move(skipped).failure(), entry);
    return skipped;
  }

  // Damage met in `entry`'s stretch of its folder: a folder decodes as one stream, so every entry
  // whose bytes lie from there on in that folder is lost with it, and all are named or counted.
  Failure damageFrom(Failure failure, const SevenZipEntry& entry) const {
    std::vector<const SevenZipEntry*> lost;
    // Lost entries are those in the same folder that are not directories, have bytes, and start at
    // or after the damaged entry.
    for (const SevenZipEntry& other : archive_.entries) {
      if (other.folderIndex == entry.folderIndex && !other.isDirectory && other.size > 0 &&
          other.offsetInFolder >= entry.offsetInFolder)
        lost.push_back(&other);
    }
    // When nothing qualifies, only the given entry is named.
    if (lost.empty()) return damageInEntry(std::move(failure), archive_.name(entry));
    std::stable_sort(lost.begin(), lost.end(), [](const SevenZipEntry* a, const SevenZipEntry* b) {
      return a->offsetInFolder < b->offsetInFolder;
    });
    std::vector<std::wstring> first;
    // Up to kNamedDamagedEntries names are kept, in folder order, while the count passed along
    // covers every lost entry.
    for (size_t i = 0; i < lost.size() && i < kNamedDamagedEntries; ++i) first.push_back(archive_.name(*lost[i]));
    return damageInEntries(std::move(failure), first, lost.size(), false);
  }

  SevenZipArchive& archive_;
  uint64_t windowLimit_;
  SevenZipFolderStream::Checkpoint checkpoint_;
  std::optional<SevenZipFolderStream> stream_;
  const SevenZipEntry* lastEntry_ = nullptr;  // of the open folder; the archive holds it
};

// In folder order, so that each folder is decoded once, front to back, whatever order the
// header lists the entries in.
void inFolderOrder(const SevenZipArchive& archive, std::vector<size_t>& indices) {
  // Ties keep header order because the sort is stable. For entries in folder 1 at offsets 500 and
  // 0 and one entry in folder 0, the order becomes folder 0, then folder 1 at 0, then folder 1 at
  // 500.
  std::stable_sort(indices.begin(), indices.end(), [&](size_t a, size_t b) {
    const SevenZipEntry& x = archive.entries[a];
    const SevenZipEntry& y = archive.entries[b];
    return x.folderIndex != y.folderIndex ? x.folderIndex < y.folderIndex : x.offsetInFolder < y.offsetInFolder;
  });
}

}  // namespace

Result<bool> probeSevenZip(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openForRead(path));
  uint8_t head[sizeof kSevenZipSignature];
  // A file shorter than the six signature bytes gives false rather than a failure.
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, file.readAt(0, head, sizeof head));
  return got == sizeof head && std::equal(head, head + sizeof head, kSevenZipSignature);
}

Result<ArchiveStats> extractSevenZip(const std::wstring& archivePath, const OutputName& destination,
                                     const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                     const ProgressCallback& progress) {
  if (destination.path.empty()) return makeFailure(StatusCode::invalid_argument, L"No destination directory was given");
  const Stopwatch stopwatch;
  Progress opening;
  opening.phase = Progress::Phase::Decoding;
  TOLZEB_ASSIGN_OR_RETURN(
      SevenZipArchive archive,
      openSevenZip(archivePath, options.maxEntries, EntryPulse(progress, opening, &stopwatch, L"Extraction canceled")));
  TOLZEB_ASSIGN_OR_RETURN(PreparedRoot root, ExtractionRun::prepareRoot(destination));
  ExtractionRun run(archivePath, std::move(root), selection, options, progress, archive.totalFileBytes(),
                    archive.entries.size(), L"A file already exists and the policy is to stop: ");
  // planNames gets each entry's path through this callback, which also reports whether the entry
  // is a directory.
  TOLZEB_TRY(run.planNames(archive.entries, [&archive](const SevenZipEntry& entry, std::wstring& path) {
    archive.names.copyTo(entry.name, path);
    return entry.isDirectory;
  }));
  return run.ended([&]() -> Result<ArchiveStats> {
    std::vector<size_t> files;
    std::wstring name;
    // Selected directories are created in header order as they are met, while files are gathered
    // to be written later in folder order.
    for (size_t i = 0; i < archive.entries.size(); ++i) {
      const SevenZipEntry& entry = archive.entries[i];
      archive.names.copyTo(entry.name, name);
      if (!run.isSelected(name)) continue;
      if (entry.isDirectory) {
        TOLZEB_TRY(run.createFolder(name));
      } else {
        files.push_back(i);
      }
    }
    inFolderOrder(archive, files);

    const uint64_t limit = options.maxTotalBytes;
    FolderCursor cursor(archive, options.memoryBudget, [&run] { return run.checkpoint(); });
    for (size_t index : files) {
      const SevenZipEntry& entry = archive.entries[index];
      archive.names.copyTo(entry.name, name);
      TOLZEB_ASSIGN_OR_RETURN(const bool writing, run.beginFile(name));
      // When beginFile declines a file, nothing is decoded for it; a later entry of the same
      // folder skips over its bytes.
      if (!writing) continue;
      const uint64_t written = run.bytesWritten();
      // The comparison avoids overflow by testing the bytes written against the limit minus the
      // size. With a limit of 100, 60 bytes written and a 50-byte entry, 60 > 50 fails before any
      // decoding. A limit of 0 means no limit.
      if (limit != 0 && (entry.size > limit || written > limit - entry.size))
        return makeFailure(StatusCode::resource_limit, L"Extraction would write more than the configured limit");
      // Empty files skip the cursor but still go through finishFile.
      if (entry.size > 0)
        TOLZEB_TRY(cursor.streamEntry(entry, entry.size,
                                      [&run](const uint8_t* data, size_t size) { return run.write(data, size); }));
      TOLZEB_TRY(run.finishFile(name, entry.modified, fileAttributesOf(entry.attributes)));
    }
    // After the last file, the open folder is decoded to its end, so a wrong length is caught even
    // when no entry is left to read.
    TOLZEB_TRY(cursor.finish());
    return run.finish(archive.entries.size(), archive.fileSize);
  }());
}

Status walkSevenZip(const std::wstring& archivePath, const ProgressCallback& progress, const ListingWalk& walk) {
  const Stopwatch stopwatch;
  Progress report;
  report.phase = Progress::Phase::Decoding;
  // Listing reads the header with the fixed entry bound and reports parse progress with its own
  // cancel message.
  TOLZEB_ASSIGN_OR_RETURN(const SevenZipArchive archive,
                          openSevenZip(archivePath, kReaderEntryLimit,
                                       EntryPulse(progress, report, &stopwatch, L"Listing canceled")));
  ArchiveListing head;
  head.totalBytes = archive.totalFileBytes();
  head.archiveBytes = archive.fileSize;
  TOLZEB_TRY(walk.begin(head, archive.entries.size()));
  // The header is read: making its listing counts the entries listed.
  EntryPulse pulse(progress, report, &stopwatch, L"Listing canceled", EntryPulse::Items::entriesTaken);
  pulse.expect(archive.entries.size());
  for (const SevenZipEntry& entry : archive.entries) {
    TOLZEB_TRY(walk.entry({.path = archive.name(entry),
                           .isDirectory = entry.isDirectory,
                           .size = entry.size,
                           .modified = entry.modified,
                           .attributes = entry.attributes}));
    TOLZEB_TRY(pulse.step());
  }
  return {};
}

Result<ArchiveListing> listSevenZip(const std::wstring& archivePath, const ProgressCallback& progress) {
  return collectListing([&](const ListingWalk& walk) { return walkSevenZip(archivePath, progress, walk); });
}

Result<ArchiveStats> testSevenZip(const std::wstring& archivePath, const ProgressCallback& progress,
                                  uint64_t memoryBudget) {
  const Stopwatch stopwatch;
  Progress report;
  report.phase = Progress::Phase::Verifying;
  TOLZEB_ASSIGN_OR_RETURN(SevenZipArchive archive, openSevenZip(archivePath, kReaderEntryLimit,
                                                                EntryPulse(progress, report, &stopwatch, L"Check canceled")));
  report.bytesTotal = archive.totalFileBytes();
  report.itemsTotal = archive.entries.size();
  ArchiveStats stats;
  stats.entries = archive.entries.size();
  stats.archiveBytes = archive.fileSize;
  uint64_t unchecked = 0;
  // Every checkpoint sends the elapsed time with the report, and a false answer from the callback
  // cancels the check.
  const auto checkpoint = [&] {
    report.seconds = stopwatch.seconds();
    return reportProgress(progress, report) ? Status() : Status(StatusCode::canceled, L"Check canceled");
  };
  FolderCursor cursor(archive, memoryBudget, checkpoint);
  // Reported per piece, so that a cancel stops a large entry within a piece.
  const auto discard = [&](const uint8_t*, size_t size) {
    report.bytesDone += size;
    return checkpoint();
  };
  std::vector<size_t> order(archive.entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  inFolderOrder(archive, order);
  for (size_t index : order) {
    const SevenZipEntry& entry = archive.entries[index];
    if (entry.isDirectory) {
      ++stats.directories;
      ++report.itemsDone;
      archive.names.copyTo(entry.name, report.currentItem);
      TOLZEB_TRY(checkpoint());
      continue;
    }
    archive.names.copyTo(entry.name, report.currentItem);
    if (entry.size > 0) TOLZEB_TRY(cursor.streamEntry(entry, entry.size, discard));
    // Entries without a CRC are only decoded; they are counted and mentioned once at the end.
    if (!entry.crcDefined) ++unchecked;
    ++stats.files;
    stats.inputBytes += entry.size;
    ++report.itemsDone;
    TOLZEB_TRY(checkpoint());
  }
  TOLZEB_TRY(cursor.finish());
  if (unchecked > 0) {
    // The closing note goes out as currentItem, and its cancel answer is ignored because the check
    // has already run.
    report.currentItem = decimal(unchecked) + L" entries carry no checksum and were only decoded";
    (void)reportProgress(progress, report);
  }
  stats.seconds = stopwatch.seconds();
  return stats;
}

Result<EntryBytes> readSevenZipEntry(const std::wstring& archivePath, const std::wstring& entryName,
                                     uint64_t byteCeiling, bool allowPrefix) {
  TOLZEB_ASSIGN_OR_RETURN(SevenZipArchive archive, openSevenZip(archivePath, kReaderEntryLimit));
  const SevenZipEntry* found = nullptr;
  // The loop runs to the end, so with duplicate names the last matching entry is the one read.
  for (const SevenZipEntry& entry : archive.entries) {
    const std::u16string_view name = archive.names.view(entry.name);
    if (std::equal(name.begin(), name.end(), entryName.begin(), entryName.end())) found = &entry;
  }
  if (!found) return makeFailure(StatusCode::not_found, L"No such entry in this archive: " + entryName);
  if (found->isDirectory)
    return makeFailure(StatusCode::invalid_argument, L"That entry is a directory, not a file: " + entryName);
  // With allowPrefix, an entry above the ceiling is read only up to byteCeiling bytes and marked
  // truncated.
  if (found->size > byteCeiling && !allowPrefix)
    return makeFailure(StatusCode::resource_limit, L"That entry is larger than this operation allows");
  EntryBytes result;
  result.fullSize = found->size;
  if (found->size == 0) return result;
  const uint64_t length = std::min(byteCeiling, found->size);
  result.truncated = length < found->size;
  // A truncated read leaves the CRC unchecked, since streamEntry checks it only when the full size
  // is read.
  FolderCursor cursor(archive, kSevenZipDefaultWindowLimit, {});
  TOLZEB_TRY(cursor.streamEntry(*found, length, [&result](const uint8_t* data, size_t size) {
    result.bytes.insert(result.bytes.end(), data, data + size);
    return Status();
  }));
  return result;
}

}  // namespace tolzeb
