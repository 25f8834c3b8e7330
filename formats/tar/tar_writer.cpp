/*
 * Writes .tar and .tar.gz archives. createTar checks its arguments, collects the sources and sums
 * their sizes for progress, then writes into a staged file through a TarSink, which either gathers
 * bytes for the file or hands them to a gzip stream. writeTarEntries writes, for each entry, a
 * ustar header, preceded by a GNU long-name record where the name cannot be split. File entries
 * are followed by their data padded to the block size. Two zero blocks and a flush end the stream,
 * and the staged file is committed only after all of that and the gzip finish succeed.
 */
#include "formats/tar/tar_writer.h"

#include <algorithm>

#include "codecs/gzip.h"
#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/core/text.h"
#include "engine/create/progress_report.h"
#include "engine/create/source_file.h"
#include "formats/source_collection.h"
#include "formats/tar/tar_format.h"
#include "formats/tar/tar_ustar_header.h"

namespace tolzeb {
namespace {

using namespace tarformat;

constexpr uint8_t kZeroBlock[kBlockSize] = {};

// Where the tar bytes go: the staging file, directly or through the gzip stream of a .tar.gz.
// Written to the file, headers and small files are gathered first: a tree of many small files
// would otherwise take a call to the system for each 512-byte header.
class TarSink {
 public:
  explicit TarSink(const UniqueHandle& file) : file_(&file) {}
  explicit TarSink(GzipStreamWriter& gzip) : gzip_(&gzip) {}

  // The gzip path never gathers anything. On the file path, bytes that would push the buffer past
  // 256 KiB flush it first; a write of 256 KiB or more then goes straight to the file, and a
  // smaller one starts the emptied buffer.
  Status write(const uint8_t* data, uint64_t length) {
    if (gzip_ != nullptr) return gzip_->write(data, size_t(length));
    if (gathered_.size() + length > kGatheredBytes) {
      TOLZEB_TRY(flush());
      if (length >= kGatheredBytes) return file_->writeAll(data, length);
    }
    gathered_.insert(gathered_.end(), data, data + length);
    return {};
  }

  // Writes what was gathered; the end of every write to the file.
  Status flush() {
    if (gathered_.empty()) return {};
    TOLZEB_TRY(file_->writeAll(gathered_.data(), gathered_.size()));
    gathered_.clear();
    return {};
  }

  // The zeros are taken from kZeroBlock at most 512 bytes at a time.
  Status writeZeros(uint64_t count) {
    while (count > 0) {
      const uint64_t piece = std::min<uint64_t>(count, kBlockSize);
      TOLZEB_TRY(write(kZeroBlock, piece));
      count -= piece;
    }
    return {};
  }

 private:
  static constexpr size_t kGatheredBytes = 256 << 10;
  const UniqueHandle* file_ = nullptr;
  GzipStreamWriter* gzip_ = nullptr;
  Bytes gathered_;
};

// A failure to format the header is returned before any of its bytes reach the sink.
Status writeUstarHeader(TarSink& sink, const std::string& name, char typeflag, uint64_t size, uint64_t mtime) {
  TOLZEB_ASSIGN_OR_RETURN(const UstarHeader header, formatUstarHeader(name, typeflag, size, mtime));
  return sink.write(header.data(), header.size());
}

// A "././@LongLink" record carrying the whole name for the header that follows it.
Status writeLongName(TarSink& sink, const std::string& name) {
  // The record's size counts the name plus one ending NUL. The zero written after the name bytes
  // is that NUL, followed by the block padding for this size.
  const uint64_t size = name.size() + 1;
  TOLZEB_TRY(writeUstarHeader(sink, kLongLinkName, kTypeGnuLongName, size, 0));
  TOLZEB_TRY(sink.write(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  return sink.writeZeros(1 + blockPadding(size));
}

Status writeFileData(TarSink& sink, SourceReader& reader, size_t position, Bytes& buffer,
                     std::vector<std::wstring>& changed, BytePulse& pulse) {
  // The pulse is moved to absolute positions, its own count before this file plus the bytes read
  // here, so progress runs on across files. A refused move becomes a cancel.
  const uint64_t bytesBefore = pulse.bytesDone();
  uint64_t read = 0;
  TOLZEB_TRY(readSourceFile(
      reader, position, buffer,
      [&](const uint8_t* data, size_t length) -> Status {
        TOLZEB_TRY(sink.write(data, length));
        read += length;
        return pulse.moveTo(bytesBefore + read) ? Status() : Status(StatusCode::canceled, L"Archive creation canceled");
      },
      changed));
  // The padding follows the entry's recorded size, the same size its header declared.
  return sink.writeZeros(blockPadding(reader.entry(position).size));
}

Status writeTarEntries(TarSink& sink, const SourceList& entries, ArchiveStats& stats, Progress& report,
                       const ProgressCallback& progress, const Stopwatch& clock) {
  Bytes buffer;
  SourceReader reader(entries);
  BytePulse pulse(progress, report, clock);
  for (size_t i = 0; i < entries.size(); ++i) {
    const SourceEntry& entry = reader.entry(i);
    TOLZEB_ASSIGN_OR_RETURN(const Bytes utf8, utf16ToUtf8(entry.archivePath));
    std::string name(utf8.begin(), utf8.end());
    if (entry.isDirectory) name += '/';
    const char typeflag = entry.isDirectory ? kTypeDirectory : kTypeRegular;
    const uint64_t size = entry.isDirectory ? 0 : entry.size;
    const uint64_t mtime = ustarSecondsFromFileTime(entry.modified);

    std::string prefix, namePart;
    // When the name does not fit the ustar prefix and name fields, the long-name record carries it
    // whole. The header after it holds the last kNameWidth bytes.
    if (splitUstarName(name, prefix, namePart)) {
      TOLZEB_TRY(writeUstarHeader(sink, name, typeflag, size, mtime));
    } else {
      TOLZEB_TRY(writeLongName(sink, name));
      TOLZEB_TRY(writeUstarHeader(sink, name.substr(name.size() - kNameWidth), typeflag, size, mtime));
    }
    if (!entry.isDirectory) TOLZEB_TRY(writeFileData(sink, reader, i, buffer, stats.changedWhileRead, pulse));

    if (entry.isDirectory) {
      stats.directories += 1;
    } else {
      stats.files += 1;
      stats.inputBytes += size;
    }
    // The report goes out after each entry; a cancel from the callback stops the writing before
    // the zero blocks are written.
    report.bytesDone = stats.inputBytes;
    report.itemsDone += 1;
    report.currentItem = entry.sourcePath;
    report.seconds = clock.seconds();
    if (!reportProgress(progress, report)) return Status(StatusCode::canceled, L"Archive creation canceled");
  }
  // Two zero blocks end the archive, and the flush pushes out what the file sink still holds.
  TOLZEB_TRY(sink.writeZeros(2 * kBlockSize));
  return sink.flush();
}

}  // namespace

Result<ArchiveStats> createTar(const std::vector<std::wstring>& sources, const OutputName& output, bool gzip, int level,
                               const ProgressCallback& progress) {
  const Stopwatch clock;
  if (sources.empty()) return Failure{StatusCode::invalid_argument, L"No source files or folders were given"};
  if (output.path.empty()) return Failure{StatusCode::invalid_argument, L"No output path was given"};
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(output));
  TOLZEB_ASSIGN_OR_RETURN(const SourceList entries, collectArchiveSources(sources, target.path(), progress, clock));

  Progress report;
  report.phase = Progress::Phase::Encoding;
  report.itemsTotal = entries.size();
  // The sum saturates at UINT64_MAX instead of wrapping.
  for (size_t i = 0; i < entries.size(); ++i)
    report.bytesTotal = checkedAdd(report.bytesTotal, entries.fileSize(i)).value_or(UINT64_MAX);

  TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, StagedFile::create(std::move(target), kPartialSuffix));
  const UniqueHandle& file = staged.file();

  ArchiveStats stats;
  stats.entries = entries.size();
  if (!gzip) {
    TarSink sink(file);
    TOLZEB_TRY(writeTarEntries(sink, entries, stats, report, progress, clock));
    const Result<uint64_t> position = file.filePosition();
    // A failed position query leaves the archive size at 0 and does not fail the creation.
    stats.archiveBytes = position.hasValue() ? *position : 0;
  } else {
    uint64_t compressedBytes = 0;
    GzipStreamWriter gzipStream(level, [&](const uint8_t* data, size_t size) {
      // Counting here, where bytes reach the file, makes archiveBytes the compressed size.
      compressedBytes += size;
      return file.writeAll(data, size);
    });
    TarSink sink(gzipStream);
    Status written = writeTarEntries(sink, entries, stats, report, progress, clock);
    // The gzip stream is finished only after the entries were written. Either failure returns
    // before the commit, so nothing reaches the output.
    if (written.ok()) written = gzipStream.finish();
    TOLZEB_TRY(written);
    stats.archiveBytes = compressedBytes;
  }
  TOLZEB_TRY(staged.commit(StagedFile::Durability::onDisk));

  report.phase = Progress::Phase::Done;
  report.seconds = clock.seconds();
  // The callback's answer is ignored, since the archive is already committed.
  static_cast<void>(reportProgress(progress, report));
  stats.seconds = clock.seconds();
  return stats;
}

}  // namespace tolzeb
