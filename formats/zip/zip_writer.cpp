#include "formats/zip/zip_writer.h"

#include <algorithm>
#include <functional>
#include <span>

#include "codecs/crc32.h"
#include "codecs/deflate/deflate.h"
#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/core/text.h"
#include "engine/create/progress_report.h"
#include "engine/create/source_file.h"
#include "formats/source_collection.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_platform.h"

namespace tolzeb {
namespace {

// Attribute bits that mean the same to every reader: read-only, hidden, system, folder, archive,
// not-content-indexed. Links, sparse, compressed and cloud-placeholder bits stay on this machine.
constexpr uint32_t kPortableAttributes = 0x01 | 0x02 | 0x04 | 0x10 | 0x20 | 0x2000;

// What the central directory says of one entry, its name aside: the name is made again from the
// source list when the directory is written, so that a large archive holds no copy of its names.
struct ZipCentralRecord {
  uint16_t method = kZipMethodStored;
  uint16_t dosDate = kZipDefaultDosDate;
  uint16_t dosTime = kZipDefaultDosTime;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localHeaderOffset = 0;
  uint32_t attributes = 0;
  bool isDirectory = false;
};

class ZipOutput {
 public:
  ZipOutput(const UniqueHandle& file, const ZipWriterThresholds& thresholds) : file_(file), thresholds_(thresholds) {}

  uint64_t offset() const { return offset_; }

  Status write(const Bytes& bytes) { return write(bytes.data(), bytes.size()); }
  // Gathers small records in `pending` and writes them about a MiB at a time.
  Status gather(const Bytes& bytes, Bytes& pending) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    if (pending.size() < kGatherBytes) return Status();
    return flush(pending);
  }
  Status flush(Bytes& pending) {
    TOLZEB_TRY(write(pending));
    pending.clear();
    return Status();
  }

  Status write(const uint8_t* data, size_t size) {
    if (size == 0) return Status();
    TOLZEB_TRY(file_.writeAll(data, size));
    const std::optional<uint64_t> next = checkedAdd(offset_, size);
    if (!next) return Failure{StatusCode::resource_limit, L"Archive size overflows"};
    offset_ = *next;
    return Status();
  }

  // Replaces bytes already written; the position stays at the end.
  Status rewrite(uint64_t at, const Bytes& bytes) {
    TOLZEB_TRY(file_.writeAt(at, bytes.data(), bytes.size()));
    return file_.setFileLength(offset_);
  }

  // Drops everything from `at` on, to write it again.
  Status cutBackTo(uint64_t at) {
    TOLZEB_TRY(file_.setFileLength(at));
    offset_ = at;
    return Status();
  }

  bool needs64(uint64_t value) const { return value >= thresholds_.largest32BitValue; }
  uint32_t field32(uint64_t value) const { return needs64(value) ? kZip32BitEscape : uint32_t(value); }

 private:
  static constexpr size_t kGatherBytes = size_t(1) << 20;
  const UniqueHandle& file_;
  const ZipWriterThresholds& thresholds_;
  uint64_t offset_ = 0;
};

Bytes localHeader(const ZipCentralRecord& record, std::span<const uint8_t> name, const ZipOutput& out) {
  const bool zip64 = out.needs64(record.uncompressedSize) || out.needs64(record.compressedSize);
  Bytes header;
  appendU32le(header, kZipLocalHeaderSignature);
  appendU16le(header, zip64 ? kZipVersionZip64 : kZipVersionDefault);
  appendU16le(header, kZipFlagUtf8Name);
  appendU16le(header, record.method);
  appendU16le(header, record.dosTime);
  appendU16le(header, record.dosDate);
  appendU32le(header, record.crc32);
  appendU32le(header, zip64 ? kZip32BitEscape : uint32_t(record.compressedSize));
  appendU32le(header, zip64 ? kZip32BitEscape : uint32_t(record.uncompressedSize));
  appendU16le(header, uint16_t(name.size()));
  appendU16le(header, zip64 ? 20 : 0);
  header.insert(header.end(), name.begin(), name.end());
  if (zip64) {
    appendU16le(header, kZip64ExtraId);
    appendU16le(header, 16);
    appendU64le(header, record.uncompressedSize);
    appendU64le(header, record.compressedSize);
  }
  return header;
}

Bytes centralHeader(const ZipCentralRecord& record, std::span<const uint8_t> name, const ZipOutput& out) {
  Bytes extra;
  for (uint64_t value : {record.uncompressedSize, record.compressedSize, record.localHeaderOffset}) {
    if (out.needs64(value)) appendU64le(extra, value);
  }
  const uint16_t version = extra.empty() ? kZipVersionDefault : kZipVersionZip64;
  Bytes header;
  appendU32le(header, kZipCentralHeaderSignature);
  appendU16le(header, version);
  appendU16le(header, version);
  appendU16le(header, kZipFlagUtf8Name);
  appendU16le(header, record.method);
  appendU16le(header, record.dosTime);
  appendU16le(header, record.dosDate);
  appendU32le(header, record.crc32);
  appendU32le(header, out.field32(record.compressedSize));
  appendU32le(header, out.field32(record.uncompressedSize));
  appendU16le(header, uint16_t(name.size()));
  appendU16le(header, uint16_t(extra.empty() ? 0 : 4 + extra.size()));
  appendU16le(header, 0);  // comment
  appendU16le(header, 0);  // disk number start
  appendU16le(header, 0);  // internal attributes
  appendU32le(header, (record.attributes & kPortableAttributes) | (record.isDirectory ? kZipDirectoryAttribute : 0));
  appendU32le(header, out.field32(record.localHeaderOffset));
  header.insert(header.end(), name.begin(), name.end());
  if (!extra.empty()) {
    appendU16le(header, kZip64ExtraId);
    appendU16le(header, uint16_t(extra.size()));
    header.insert(header.end(), extra.begin(), extra.end());
  }
  return header;
}

Bytes endRecords(uint64_t entryCount, uint64_t directoryOffset, uint64_t directorySize, const ZipOutput& out,
                 const ZipWriterThresholds& thresholds) {
  const bool manyEntries = entryCount >= thresholds.largestEntryCount;
  const bool zip64 = manyEntries || out.needs64(directoryOffset) || out.needs64(directorySize);
  Bytes records;
  if (zip64) {
    const uint64_t recordOffset = out.offset();
    appendU32le(records, kZip64EndRecordSignature);
    appendU64le(records, kZip64EndRecordSize - 12);
    appendU16le(records, kZipVersionZip64);
    appendU16le(records, kZipVersionZip64);
    appendU32le(records, 0);  // this disk
    appendU32le(records, 0);  // disk of the central directory
    appendU64le(records, entryCount);
    appendU64le(records, entryCount);
    appendU64le(records, directorySize);
    appendU64le(records, directoryOffset);
    appendU32le(records, kZip64LocatorSignature);
    appendU32le(records, 0);
    appendU64le(records, recordOffset);
    appendU32le(records, 1);  // total disks
  }
  const uint16_t count16 = manyEntries ? kZip16BitEscape : uint16_t(entryCount);
  appendU32le(records, kZipEndRecordSignature);
  appendU16le(records, 0);
  appendU16le(records, 0);
  appendU16le(records, count16);
  appendU16le(records, count16);
  appendU32le(records, out.field32(directorySize));
  appendU32le(records, out.field32(directoryOffset));
  appendU16le(records, 0);  // comment
  return records;
}

Failure creationCanceled() { return Failure{StatusCode::canceled, L"Archive creation canceled"}; }

// Copies the source's scanned bytes, in pieces, to `consume`; the checksum of what was read. A
// file that changed meanwhile is noted in `changed`. The pulse moves from `bytesBefore` with them.
Result<uint32_t> readSource(SourceReader& reader, size_t position, const SourceSink& consume,
                            std::vector<std::wstring>& changed, BytePulse& pulse, uint64_t bytesBefore) {
  uint32_t crc = 0;
  uint64_t read = 0;
  if (!pulse.moveTo(bytesBefore)) return creationCanceled();
  const SourceSink checksummed = [&](const uint8_t* data, size_t size) -> Status {
    crc = crc32(crc, data, size);
    TOLZEB_TRY(consume(data, size));
    read += size;
    return pulse.moveTo(bytesBefore + read) ? Status() : Status(creationCanceled());
  };
  Bytes piece;
  TOLZEB_TRY(readSourceFile(reader, position, piece, checksummed, changed));
  return crc;
}

// Writes one file's data behind its local header, compressed when that pays, and fills the
// record's data fields. The header goes first with the sizes still unknown and is written again
// once they are; its length is known from the start, since only a smaller compressed form is kept.
Status writeFileData(SourceReader& reader, size_t position, int level, ZipCentralRecord& record, const Bytes& name,
                     ZipOutput& out, std::vector<std::wstring>& changedWhileRead, BytePulse& pulse) {
  const SourceEntry& source = reader.entry(position);
  const uint64_t bytesBefore = pulse.bytesDone();
  // Read once or twice (when stored turns out smaller); the file is reported once.
  std::vector<std::wstring> changed;
  record.uncompressedSize = source.size;
  record.compressedSize = source.size;
  // Any size: past 32 bits the sizes go to the ZIP64 field, which the header has from the start
  // since the uncompressed size alone decides it.
  const bool tryDeflate = level >= 1 && source.size > 0;
  record.method = tryDeflate ? kZipMethodDeflate : kZipMethodStored;
  TOLZEB_TRY(out.write(localHeader(record, name, out)));
  const uint64_t dataStart = out.offset();

  if (tryDeflate) {
    DeflateStreamWriter deflater(level, [&](const uint8_t* data, size_t size) { return out.write(data, size); });
    const SourceSink toDeflater = [&](const uint8_t* data, size_t size) { return deflater.write(data, size); };
    TOLZEB_ASSIGN_OR_RETURN(record.crc32, readSource(reader, position, toDeflater, changed, pulse, bytesBefore));
    TOLZEB_TRY(deflater.finish());
    record.compressedSize = out.offset() - dataStart;
    if (record.compressedSize >= record.uncompressedSize) {
      // Stored is smaller: the data is written again as it is.
      record.method = kZipMethodStored;
      record.compressedSize = record.uncompressedSize;
      TOLZEB_TRY(out.cutBackTo(dataStart));
    }
  }
  if (record.method == kZipMethodStored) {
    const SourceSink toArchive = [&](const uint8_t* data, size_t size) { return out.write(data, size); };
    TOLZEB_ASSIGN_OR_RETURN(record.crc32, readSource(reader, position, toArchive, changed, pulse, bytesBefore));
  }
  if (!changed.empty()) changedWhileRead.push_back(source.sourcePath);
  return out.rewrite(record.localHeaderOffset, localHeader(record, name, out));
}

// The name an entry is stored under: its archive path, a folder's with a '/' after it, in UTF-8.
Status storedNameOf(const SourceEntry& source, Bytes& name) {
  const std::wstring wideName = source.isDirectory ? source.archivePath + L"/" : source.archivePath;
  TOLZEB_ASSIGN_OR_RETURN(name, utf16ToUtf8(wideName));
  if (name.size() > 0xFFFF) {
    return Failure{StatusCode::invalid_argument, L"Entry name is too long for the ZIP format: " + wideName};
  }
  return Status();
}

// Writes the entry and fills its record; `name` receives the name it is stored under.
Result<ZipCentralRecord> writeEntry(SourceReader& reader, size_t position, int level, Bytes& name, ZipOutput& out,
                                    std::vector<std::wstring>& changedWhileRead, BytePulse& pulse) {
  const SourceEntry& source = reader.entry(position);
  ZipCentralRecord record;
  record.isDirectory = source.isDirectory;
  record.attributes = source.attributes;
  record.localHeaderOffset = out.offset();
  if (source.modified != 0) {
    if (const std::optional<DosDateTime> dos = utcToLocalDosTime(source.modified)) {
      record.dosDate = dos->date;
      record.dosTime = dos->time;
    }
  }
  TOLZEB_TRY(storedNameOf(source, name));
  if (source.isDirectory) {
    TOLZEB_TRY(out.write(localHeader(record, name, out)));
  } else {
    TOLZEB_TRY(writeFileData(reader, position, level, record, name, out, changedWhileRead, pulse));
  }
  return record;
}

}  // namespace

Result<ArchiveStats> createZipWithThresholds(const std::vector<std::wstring>& sources, const OutputName& output,
                                             int level, const ProgressCallback& progress,
                                             const ZipWriterThresholds& thresholds) {
  const Stopwatch stopwatch;
  if (sources.empty()) return Failure{StatusCode::invalid_argument, L"No source files or folders were given"};
  if (output.path.empty()) return Failure{StatusCode::invalid_argument, L"No output path was given"};
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(output));
  TOLZEB_ASSIGN_OR_RETURN(const SourceList entries, collectArchiveSources(sources, target.path(), progress, stopwatch));

  Progress report;
  report.phase = Progress::Phase::Encoding;
  report.itemsTotal = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) report.bytesTotal += entries.fileSize(i);

  TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, StagedFile::create(std::move(target), kPartialSuffix));
  ZipOutput out(staged.file(), thresholds);
  ArchiveStats stats;

  std::vector<ZipCentralRecord> records;
  records.reserve(entries.size());
  Bytes name;
  SourceReader reader(entries);
  BytePulse pulse(progress, report, stopwatch);
  for (size_t i = 0; i < entries.size(); ++i) {
    const SourceEntry& entry = reader.entry(i);
    Result<ZipCentralRecord> record = writeEntry(reader, i, level, name, out, stats.changedWhileRead, pulse);
    if (record.failed()) return std::move(record).failure();
    if (entry.isDirectory) {
      ++stats.directories;
    } else {
      ++stats.files;
      stats.inputBytes += record->uncompressedSize;
    }
    report.bytesDone = stats.inputBytes;
    report.archiveBytes = out.offset();
    ++report.itemsDone;
    report.currentItem = entry.sourcePath;
    report.seconds = stopwatch.seconds();
    records.push_back(record.value());
    if (!reportProgress(progress, report)) return creationCanceled();
  }

  // The directory repeats the last report as it is written: the entries are all in.
  EntryPulse directoryPulse(progress, report, &stopwatch, L"Archive creation canceled");
  const uint64_t directoryOffset = out.offset();
  Bytes pending;
  for (size_t i = 0; i < records.size(); ++i) {
    TOLZEB_TRY(storedNameOf(reader.entry(i), name));
    TOLZEB_TRY(out.gather(centralHeader(records[i], name, out), pending));
    TOLZEB_TRY(directoryPulse.step());
  }
  TOLZEB_TRY(out.flush(pending));
  const uint64_t directorySize = out.offset() - directoryOffset;
  TOLZEB_TRY(out.write(endRecords(records.size(), directoryOffset, directorySize, out, thresholds)));
  stats.entries = records.size();
  stats.archiveBytes = out.offset();

  TOLZEB_TRY(staged.commit(StagedFile::Durability::onDisk));
  stats.seconds = stopwatch.seconds();
  report.phase = Progress::Phase::Done;
  report.seconds = stats.seconds;
  (void)reportProgress(progress, report);
  return stats;
}

Result<ArchiveStats> createZip(const std::vector<std::wstring>& sources, const OutputName& output, int level,
                               const ProgressCallback& progress) {
  return createZipWithThresholds(sources, output, level, progress, ZipWriterThresholds{});
}

}  // namespace tolzeb
