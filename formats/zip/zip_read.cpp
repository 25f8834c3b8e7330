/*
 * Reads ZIP entries for checking, extraction and single-entry reads, each starting from openZip.
 * streamZipPayload is the shared core: it refuses encrypted or unsupported entries and finds the
 * data through the local header. It then passes the data, stored or inflated, to a sink in pieces
 * while counting bytes and a CRC-32. It fails the entry if either disagrees with the central
 * directory. readZipPayload gathers those pieces into memory up to a cap, testZip only counts them
 * for progress, and extractZip gives them to an ExtractionRun that creates folders first and
 * writes files after.
 */
#include <algorithm>
#include <optional>

#include "codecs/crc32.h"
#include "codecs/deflate/inflate.h"
#include "engine/core/bytes.h"
#include "engine/core/entry_damage.h"
#include "engine/core/entry_path.h"
#include "engine/create/progress_report.h"
#include "engine/extract/extraction_run.h"
#include "formats/zip/zip.h"

namespace tolzeb {
namespace {

// Where the entry's data begins, from its local header; the central directory's values rule
// everything else.
Result<uint64_t> locatePayload(const ZipArchive& zip, const ZipEntry& entry) {
  // Built lazily, so the entry's name is only formed when an error message needs it.
  const auto path = [&] { return zip.path(entry); };
  if (!rangeFits(entry.localHeaderOffset, kZipLocalHeaderSize, zip.fileLength)) {
    return corrupt(L"ZIP local header lies outside the file: " + path());
  }
  uint8_t header[kZipLocalHeaderSize] = {};
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, zip.file.readAtNoSeek(entry.localHeaderOffset, header, sizeof header));
  // A short read means the file ends inside the header, and it is reported the same way as a wrong
  // signature.
  if (got < sizeof header || readU32le(header) != kZipLocalHeaderSignature) {
    return corrupt(L"ZIP local header is missing or damaged: " + path());
  }
  // Offset 8 holds the method; the decoder uses the directory's value, so a different one here is
  // reported as corruption.
  if (readU16le(header + 8) != entry.method) {
    return corrupt(L"ZIP local header disagrees with the directory about the compression method: " + path());
  }
  // The name length at offset 26 and extra length at offset 28 come from the local header, which
  // may differ from the directory's. For example, a header at 1000 with a 9-byte name and 4-byte
  // extra puts the data at 1000 + header size + 13.
  const uint64_t dataStart =
      entry.localHeaderOffset + kZipLocalHeaderSize + readU16le(header + 26) + readU16le(header + 28);
  // The size is the directory's compressed size, and the whole payload must lie inside the file
  // before any of it is read.
  if (!rangeFits(dataStart, entry.compressedSize, zip.fileLength)) {
    return corrupt(L"ZIP entry payload lies outside the file: " + path());
  }
  return dataStart;
}

}  // namespace

namespace {

// The name people know a compression method by (APPNOTE 4.4.5), else "method" and its number.
std::wstring zipMethodName(uint16_t method) {
  switch (method) {
    case 1:
      return L"Shrink";
    case 6:
      return L"Implode";
    case 9:
      return L"Deflate64";
    case 12:
      return L"BZip2";
    case 14:
      return L"LZMA";
    case 93:
      return L"Zstandard";
    case 95:
      return L"XZ";
    case 98:
      return L"PPMd";
    case kZipMethodAes:
      return L"AES";
    default:
      return L"method " + decimal(uint64_t(method));
  }
}

// AES marks itself as a method of its own; the flags alone mean the old ZIP encryption.
std::wstring zipEncryptionName(const ZipEntry& entry) { return entry.method == kZipMethodAes ? L"AES" : L"ZipCrypto"; }

// Runs before any data is read. Either encryption flag, or any method other than store or deflate,
// is refused, and the short method or cipher name goes with the message.
Status checkReadable(const ZipArchive& zip, const ZipEntry& entry) {
  if (entry.flags & (kZipFlagEncrypted | kZipFlagStrongEncryption)) {
    return unsupportedMethod(L"Entry is encrypted, which TOLZEB cannot read: " + zip.path(entry),
                             zipEncryptionName(entry));
  }
  if (entry.method != kZipMethodStored && entry.method != kZipMethodDeflate) {
    return unsupportedMethod(L"Entry uses compression method " + decimal(uint32_t(entry.method)) +
                                 L", which TOLZEB cannot read (only store and deflate): " + zip.path(entry),
                             zipMethodName(entry.method));
  }
  return Status();
}

constexpr size_t kStreamPiece = size_t(1) << 20;

}  // namespace

// The sink may fail to stop the stream, and its status comes back unchanged, which is how callers
// cancel. Size and CRC are judged only after the last piece, so the sink may already hold bytes of
// an entry that then fails.
Status streamZipPayload(ZipArchive& zip, const ZipEntry& entry, const InflateSink& sink) {
  const auto path = [&] { return zip.path(entry); };
  TOLZEB_TRY(checkReadable(zip, entry));
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t dataStart, locatePayload(zip, entry));
  // Caught before any byte reaches the sink, which the loop would notice only after streaming.
  if (entry.method == kZipMethodStored && entry.compressedSize != entry.uncompressedSize) {
    return corrupt(L"Stored entry declares mismatched sizes: " + path());
  }
  // The stored bytes, a piece at a time, and never past the entry's compressed size.
  uint64_t offset = 0;
  bool truncated = false;  // the decoder's input ran out, which its own message says
  const auto readStored = [&](uint8_t* buffer, size_t capacity) -> Result<size_t> {
    // offset never passes compressedSize, so this cannot wrap. When all bytes are read, want is 0
    // and the zero return signals the end of input to both the loop and the decoder.
    const uint64_t want = std::min<uint64_t>(capacity, entry.compressedSize - offset);
    if (want == 0) return size_t(0);
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, zip.file.readAtNoSeek(dataStart + offset, buffer, want));
    // A zero-byte read before compressedSize means the file is shorter than the directory says.
    truncated = got == 0;
    if (truncated) return corrupt(L"ZIP entry payload is truncated: " + path());
    offset += got;
    return size_t(got);
  };
  // At most kStreamPiece but no larger than the entry, with a floor of one byte for empty entries.
  // For example, a 3000-byte entry gets 3000 and a 5 MiB entry gets 1 MiB.
  Bytes piece(size_t(std::min<uint64_t>(kStreamPiece, std::max<uint64_t>(entry.uncompressedSize, 1))));
  uint32_t crc = 0;
  uint64_t total = 0;
  // Only a deflated entry needs the decoder and its input buffer, sized to the entry: archives of
  // many small files would otherwise allocate and clear 256 KiB once per file.
  std::optional<InflateInput> input;
  // The decoder stops one byte past the declared size: that byte proves the entry wrong.
  std::optional<DeflateStreamReader> inflater;
  if (entry.method == kZipMethodDeflate) {
    // The compressed size plus 16, capped at 256 KiB; a 40-byte deflate stream gets a 56-byte
    // buffer.
    input.emplace(readStored, size_t(std::min<uint64_t>(size_t(256) << 10, entry.compressedSize + 16)));
    // The max keeps the +1 from wrapping to 0 when the declared size is UINT64_MAX.
    inflater.emplace(*input, std::max(entry.uncompressedSize, entry.uncompressedSize + 1));
  }
  for (;;) {
    Result<size_t> got = inflater ? inflater->read(piece.data(), piece.size()) : readStored(piece.data(), piece.size());
    if (got.failed()) {
      if (got.failure().code == StatusCode::resource_limit)
        return corrupt(L"ZIP entry unpacks to more than its declared size: " + path());
      // Decoder errors are marked as damage in this entry. A truncation already names the path in
      // readStored's message, so it is returned as it is, as are read errors of stored entries.
      if (inflater && !truncated) return damageInEntry(std::move(got).failure(), path());
      return std::move(got).failure();
    }
    if (*got == 0) break;
    total += *got;
    // Checked before the sink sees the piece, so no output beyond the declared size is passed on.
    if (total > entry.uncompressedSize) return corrupt(L"ZIP entry unpacks to more than its declared size: " + path());
    crc = crc32(crc, piece.data(), *got);
    TOLZEB_TRY(sink(piece.data(), *got));
  }
  // A damaged stream may still end in good order, only short of the entry's size.
  if (total != entry.uncompressedSize)
    return damageInEntry(corrupt(L"Decompressed to " + decimal(total) + L" bytes, but the entry declares " +
                                 decimal(entry.uncompressedSize)),
                         path());
  // Compared only once the size matched, so a short entry is reported by its size, not its
  // checksum.
  if (crc != entry.crc32) return corrupt(L"Entry failed its CRC-32 check: " + path());
  return Status();
}

// cap bounds the bytes kept. With allowPrefix, an entry larger than cap gives its first cap bytes
// instead of failing.
Result<Bytes> readZipPayload(ZipArchive& zip, const ZipEntry& entry, uint64_t cap, bool allowPrefix) {
  TOLZEB_TRY(checkReadable(zip, entry));
  // Method and header are checked first, so a bad entry fails before the size limit is applied.
  TOLZEB_TRY(locatePayload(zip, entry).status());
  const bool whole = entry.uncompressedSize <= cap;
  if (!whole && !allowPrefix) {
    return Failure{StatusCode::resource_limit,
                   L"Entry is larger than the limit for this operation: " + zip.path(entry)};
  }
  // Decoded a piece at a time like an extraction, so memory follows the cap, never the entry's
  // stored size; a prefix stops decoding once it has its bytes.
  Bytes bytes;
  const Status streamed = streamZipPayload(zip, entry, [&](const uint8_t* data, size_t size) {
    // bytes never grow past cap, so the subtraction cannot wrap.
    const size_t taken = size_t(std::min<uint64_t>(size, cap - bytes.size()));
    bytes.insert(bytes.end(), data, data + taken);
    // Stops decoding once the prefix is full. With cap 4096 on a 1 MiB entry, the first 1 MiB
    // piece fills it and the rest is never inflated.
    if (!whole && bytes.size() == cap) return Status(StatusCode::canceled, L"");
    return Status();
  });
  // The cancel counts as success only when the sink raised it at a full prefix; every other
  // failure is returned.
  const bool prefixComplete = !whole && bytes.size() == cap && streamed.code() == StatusCode::canceled;
  if (streamed.failed() && !prefixComplete) return streamed.failure();
  return bytes;
}

// Decodes every file entry and checks its size and CRC without writing anything. A false from the
// progress callback ends the run as canceled.
Result<ArchiveStats> testZip(const std::wstring& path, const ProgressCallback& progress) {
  const Stopwatch stopwatch;
  Progress report;
  report.phase = Progress::Phase::Verifying;
  TOLZEB_ASSIGN_OR_RETURN(ZipArchive zip,
                          openZip(path, 0, EntryPulse(progress, report, &stopwatch, L"Check canceled")));
  report.bytesTotal = zip.totalUncompressed;
  report.itemsTotal = zip.entries.size();
  ArchiveStats stats;
  stats.entries = zip.entries.size();
  stats.archiveBytes = zip.fileLength;
  for (const ZipEntry& entry : zip.entries) {
    zip.names.copyTo(entry.path, report.currentItem);
    if (entry.isDirectory) {
      ++stats.directories;
      ++report.itemsDone;
      report.seconds = stopwatch.seconds();
      if (!reportProgress(progress, report)) return Failure{StatusCode::canceled, L"Check canceled"};
      continue;
    }
    // Reported per piece, so that a cancel stops a large entry within a piece.
    const auto checked = [&](uint64_t bytes) {
      stats.inputBytes += bytes;
      report.bytesDone = stats.inputBytes;
      report.seconds = stopwatch.seconds();
      return reportProgress(progress, report) ? Status() : Status(StatusCode::canceled, L"Check canceled");
    };
    TOLZEB_TRY(streamZipPayload(zip, entry, [&](const uint8_t*, size_t size) { return checked(size); }));
    ++stats.files;
    ++report.itemsDone;
    // A zero-byte report after each file publishes the new item count and offers one more chance
    // to cancel, even after an empty file.
    TOLZEB_TRY(checked(0));
  }
  stats.seconds = stopwatch.seconds();
  stats.skippedLinks = zip.skippedLinks;
  return stats;
}

// Directories are created in a first pass so that files land in folders that exist, then each
// selected file is streamed into the run.
Result<ArchiveStats> extractZip(const std::wstring& archive, const OutputName& destination,
                                const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                const ProgressCallback& progress) {
  if (destination.path.empty()) return Failure{StatusCode::invalid_argument, L"No destination directory was given"};
  const Stopwatch opened;
  Progress opening;
  opening.phase = Progress::Phase::Decoding;
  TOLZEB_ASSIGN_OR_RETURN(ZipArchive zip, openZip(archive, options.maxEntries,
                                                  EntryPulse(progress, opening, &opened, L"Extraction canceled")));
  TOLZEB_ASSIGN_OR_RETURN(PreparedRoot root, ExtractionRun::prepareRoot(destination));
  // A maxTotalBytes of 0 means no limit.
  const uint64_t budget = options.maxTotalBytes == 0 ? UINT64_MAX : options.maxTotalBytes;
  ExtractionRun run(archive, std::move(root), selection, options, progress, zip.totalUncompressed, zip.entries.size(),
                    L"A file already exists and the policy is to stop: ");
  for (const ZipEntry& entry : zip.entries)
    if (entry.storedFromRoot.length != 0) run.noteStoredFromRoot(zip.path(entry), zip.storedFromRoot(entry));
  TOLZEB_TRY(run.planNames(zip.entries, [&zip](const ZipEntry& entry, std::wstring& path) {
    zip.names.copyTo(entry.path, path);
    return entry.isDirectory;
  }));
  return run.ended([&]() -> Result<ArchiveStats> {
    std::wstring path;
    for (const ZipEntry& entry : zip.entries) {
      if (!entry.isDirectory) continue;
      zip.names.copyTo(entry.path, path);
      if (run.isSelected(path)) TOLZEB_TRY(run.createFolder(path));
    }
    for (const ZipEntry& entry : zip.entries) {
      if (entry.isDirectory) continue;
      zip.names.copyTo(entry.path, path);
      if (!run.isSelected(path)) continue;
      TOLZEB_ASSIGN_OR_RETURN(const bool writing, run.beginFile(path));
      if (!writing) continue;
      // Written as budget minus bytes written so the sum cannot overflow. For example, a budget of
      // 1000 with 900 already written rejects a 101-byte entry before any of it is written.
      if (entry.uncompressedSize > budget - run.bytesWritten()) {
        return Failure{StatusCode::resource_limit, L"Entry is larger than the limit for this operation: " + path};
      }
      TOLZEB_TRY(streamZipPayload(zip, entry, [&](const uint8_t* data, size_t size) { return run.write(data, size); }));
      // Time and attributes are applied only after the data has passed its size and CRC checks.
      TOLZEB_TRY(run.finishFile(path, zipEntryModified(entry), zipEntryAttributes(entry)));
    }
    TOLZEB_ASSIGN_OR_RETURN(ArchiveStats stats, run.finish(zip.entries.size(), zip.fileLength));
    stats.skippedLinks = zip.skippedLinks;
    return stats;
  }());
}

// The first entry whose stored UTF-16 name equals name unit for unit is read. With allowPrefix, a
// larger entry gives its first ceiling bytes and sets truncated.
Result<EntryBytes> readZipEntry(const std::wstring& archive, const std::wstring& name, uint64_t ceiling,
                                bool allowPrefix) {
  TOLZEB_ASSIGN_OR_RETURN(ZipArchive zip, openZip(archive, 0));
  const auto found = std::find_if(zip.entries.begin(), zip.entries.end(), [&](const ZipEntry& entry) {
    const std::u16string_view path = zip.names.view(entry.path);
    return std::equal(path.begin(), path.end(), name.begin(), name.end());
  });
  if (found == zip.entries.end()) return Failure{StatusCode::not_found, L"No such entry in this archive: " + name};
  if (found->isDirectory) {
    return Failure{StatusCode::invalid_argument, L"That entry is a directory, not a file: " + name};
  }
  EntryBytes result;
  result.fullSize = found->uncompressedSize;
  if (ceiling < result.fullSize) {
    if (!allowPrefix) {
      return Failure{StatusCode::resource_limit, L"That entry is larger than this operation allows"};
    }
    result.truncated = true;
  }
  // The cap is raised to 1 so that a ceiling of 0 still streams and checks the entry. The resize
  // below trims the one byte back to none.
  TOLZEB_ASSIGN_OR_RETURN(result.bytes, readZipPayload(zip, *found, std::max<uint64_t>(ceiling, 1), allowPrefix));
  if (result.bytes.size() > ceiling) result.bytes.resize(size_t(ceiling));
  return result;
}

}  // namespace tolzeb
