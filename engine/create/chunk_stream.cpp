#include "engine/create/chunk_stream.h"

#include <algorithm>

#include "codecs/velt/velt.h"
#include "engine/container/container_format.h"
#include "engine/container/sealing.h"
#include "engine/core/large_memory.h"
#include "engine/create/block_compression.h"
#include "engine/create/progress_report.h"
#include "engine/create/source_file.h"
#include "engine/pipeline/ordered_pipeline.h"

namespace tolzeb {
namespace {

constexpr uint16_t kArchiveDictionaryId = 1;

// One stretch of a file that a chunk holds.
struct ChunkPiece {
  const SourceEntry* entry;
  uint64_t fileOffset;
  uint64_t length;
};

// What the read of one such stretch saw of its file.
struct PieceRead {
  const SourceEntry* entry;
  FileStamp stamp;  // as the stretch's read began
  bool changed;     // during that read
};

struct BlockJob {
  // Kept with the job as it is recycled; its first rawLength bytes are the input, read in before
  // anything looks at them, so it starts undefined. A chunk's worth of large memory: the encoder
  // reads it at random.
  LargeScratch<uint8_t> raw;
  uint64_t rawLength = 0;
  std::vector<uint8_t> encoded;  // the payload when the codec is not stored
  ChunkDescriptor descriptor;
  uint64_t entryIndex = 0;
  // A file that could not be read into this chunk. Handed to the sink rather than failing the
  // task, so that the failure reported is the one of the earliest chunk, as when files are read
  // one after another.
  Status readStatus;
  std::vector<PieceRead> reads;  // one per stretch of a file, in chunk order
};

// Reads the chunk's stretches of files into `buffer`. Only the scanned size is read: bytes a
// file gained since the scan are not archived. Each stretch is read through a handle of its own,
// perhaps at the same time as the file's other stretches: what each saw goes to `reads`, for the
// sink to compare.
Status readPieces(const std::vector<ChunkPiece>& pieces, uint8_t* buffer, std::vector<PieceRead>& reads) {
  for (const ChunkPiece& piece : pieces) {
    TOLZEB_ASSIGN_OR_RETURN(SourceFile file, SourceFile::open(*piece.entry));
    TOLZEB_TRY(file.read(piece.fileOffset, buffer, piece.length));
    TOLZEB_ASSIGN_OR_RETURN(const bool changed, file.changedWhileRead());
    reads.push_back({piece.entry, *file.firstStamp(), changed});
    buffer += piece.length;
  }
  return {};
}

// Lays the entries out in chunks, in order, and submits each chunk as one task that reads its
// files and compresses them; the reads of many chunks thus run side by side on the workers. Runs
// on the pipeline's producer thread, which alone touches this state and the manifest records.
class Producer {
 public:
  Producer(const std::vector<SourceEntry>& entries, const ChunkStreamSettings& settings,
           std::vector<ManifestEntry>& records)
      : entries_(entries), settings_(settings), records_(records) {}

  Status run(OrderedPipeline<BlockJob>& pipeline) {
    const uint64_t packedLimit = settings_.chunkSize / 4;
    for (size_t i = 0; i < entries_.size(); ++i) {
      entryIndex_ = i;  // after the loop it stays at the last entry, for the final flush
      const SourceEntry& entry = entries_[i];
      ManifestEntry& record = records_[i];
      record.path = entry.archivePath;
      record.type = entry.isDirectory ? 1 : 0;
      record.attributes = entry.attributes;
      record.modified = entry.modified;
      record.size = entry.size;
      if (entry.isDirectory) continue;
      if (entry.size == 0) {
        noteGrownEmptyFile(entry, grewWhileEmpty_);
        continue;
      }

      const bool ownChunks = entry.size > packedLimit;
      if (ownChunks) TOLZEB_TRY(flushBlock(pipeline));
      record.firstChunkOffset = fillLength_;
      TOLZEB_TRY(placeFile(pipeline, entry, record));
      if (ownChunks) TOLZEB_TRY(flushBlock(pipeline));
    }
    return flushBlock(pipeline);
  }

  // Files that were empty when scanned and had grown when laid out; ready once the run has ended.
  std::vector<std::wstring>& grewWhileEmpty() { return grewWhileEmpty_; }

 private:
  Status placeFile(OrderedPipeline<BlockJob>& pipeline, const SourceEntry& entry, ManifestEntry& record) {
    uint64_t placed = 0;
    while (placed < entry.size) {
      if (record.chunks.empty() || record.chunks.back() != nextChunkIndex_) record.chunks.push_back(nextChunkIndex_);
      const uint64_t length = std::min<uint64_t>(settings_.chunkSize - fillLength_, entry.size - placed);
      pieces_.push_back({&entry, placed, length});
      placed += length;
      fillLength_ += length;
      if (fillLength_ == settings_.chunkSize) TOLZEB_TRY(submitBlock(pipeline));
    }
    return {};
  }

  Status submitBlock(OrderedPipeline<BlockJob>& pipeline) {
    if (fillLength_ == 0) return {};
    ChunkDescriptor descriptor;
    descriptor.groupOffset = groupBytes_;
    const uint32_t chunkSize = settings_.chunkSize;
    const uint8_t level = settings_.level;
    const bool storeOnly = settings_.storeOnly;
    const bool chunkHashes = settings_.chunkHashes;
    const std::span<const uint8_t> dictionary = settings_.dictionary;
    auto task = [pieces = std::move(pieces_), rawLength = fillLength_, descriptor, entryIndex = entryIndex_, chunkSize,
                 level, storeOnly, chunkHashes, dictionary](BlockJob& job) -> Status {
      job.raw.reserve(chunkSize);
      job.rawLength = rawLength;
      job.descriptor = descriptor;
      job.entryIndex = entryIndex;
      job.reads.clear();
      job.readStatus = readPieces(pieces, job.raw.data(), job.reads);
      if (job.readStatus.failed()) return {};
      return compressBlock(std::span<const uint8_t>(job.raw.data(), job.rawLength), level, storeOnly, chunkHashes,
                           dictionary, kArchiveDictionaryId, job.descriptor, job.encoded);
    };
    pieces_.clear();
    groupBytes_ += fillLength_;
    fillLength_ = 0;
    ++nextChunkIndex_;
    return pipeline.submit(std::move(task));
  }

  Status flushBlock(OrderedPipeline<BlockJob>& pipeline) {
    TOLZEB_TRY(submitBlock(pipeline));
    groupBytes_ = 0;
    return {};
  }

  const std::vector<SourceEntry>& entries_;
  const ChunkStreamSettings& settings_;
  std::vector<ManifestEntry>& records_;
  std::vector<ChunkPiece> pieces_;  // of the chunk being laid out
  uint64_t fillLength_ = 0;
  uint64_t groupBytes_ = 0;  // input bytes submitted since the last flush
  uint64_t nextChunkIndex_ = 0;
  uint64_t entryIndex_ = 0;
  std::vector<std::wstring> grewWhileEmpty_;  // the sink keeps the others, in chunk order
};

// Seals (when encrypted), writes and records each chunk in order. Runs on the calling thread,
// which alone touches the output file, the chunk table and the progress record.
class Sink {
 public:
  Sink(const EncryptionState& encryption, ChunkStreamOutput& output, const Stopwatch& stopwatch,
       const ProgressCallback& callback)
      : encryption_(encryption), output_(output), stopwatch_(stopwatch), callback_(callback) {}

  Status accept(BlockJob& job) {
    if (job.readStatus.failed()) return job.readStatus;
    noteChanges(job.reads);
    ChunkDescriptor& descriptor = job.descriptor;
    const uint8_t* payload = descriptor.codec != kCodecStored ? job.encoded.data() : job.raw.data();
    uint64_t length = descriptor.codec != kCodecStored ? job.encoded.size() : job.rawLength;

    if (encryption_.encrypted) {
      const uint64_t chunkIndex = output_.chunkTable.size();
      if (chunkIndex > kMaxEncryptedChunks - 1) {
        return Failure{StatusCode::resource_limit, L"Too many blocks for one encrypted archive"};
      }
      descriptor.nonceCounter = chunkIndex;
      const Bytes aad = blockAuthData(encryption_.archiveId, chunkIndex, descriptor.decodedSize, descriptor.codec);
      TOLZEB_TRY(sealSection(encryption_, chunkIndex, aad, payload, length, ciphertext_));
      payload = ciphertext_.data();
      length = ciphertext_.size();
      descriptor.storedSize = uint32_t(length);
    }

    descriptor.storedOffset = output_.writeOffset;
    TOLZEB_TRY(output_.file.writeAll(payload, length));
    output_.writeOffset += length;
    output_.chunkTable.push_back(descriptor);

    Progress& progress = output_.progress;
    progress.bytesDone += descriptor.decodedSize;
    progress.archiveBytes = output_.writeOffset;
    progress.itemsDone = job.entryIndex + 1;
    progress.seconds = stopwatch_.seconds();
    if (!reportProgress(callback_, progress)) return Failure{StatusCode::canceled, L"Archive creation canceled"};

    // The payload's buffer stays with the job, as the input's does, for a later chunk to fill:
    // the budget counts two chunk sizes per job in flight.
    job.rawLength = 0;
    return {};
  }

 private:
  // A file's stretches come in file order, chunk after chunk. Every one must have seen the stamp
  // its first one saw, and none a change during its own read, or the archive may hold the file as
  // it never was. Each such file is named once.
  void noteChanges(const std::vector<PieceRead>& reads) {
    for (const PieceRead& read : reads) {
      if (read.entry != stampedEntry_) {
        stampedEntry_ = read.entry;
        firstStamp_ = read.stamp;
        changeNoted_ = false;
      }
      if (changeNoted_ || (!read.changed && read.stamp == firstStamp_)) continue;
      output_.changedWhileRead.push_back(read.entry->sourcePath);
      changeNoted_ = true;
    }
  }

  const EncryptionState& encryption_;
  ChunkStreamOutput& output_;
  const Stopwatch& stopwatch_;
  const ProgressCallback& callback_;
  std::vector<uint8_t> ciphertext_;  // reused for every chunk
  const SourceEntry* stampedEntry_ = nullptr;  // the file of the last stretch read
  FileStamp firstStamp_;                       // what its first stretch saw
  bool changeNoted_ = false;
};

}  // namespace

Status runChunkStream(const std::vector<SourceEntry>& entries, const ChunkStreamSettings& settings,
                      const EncryptionState& encryption, ChunkStreamOutput output, const Stopwatch& stopwatch,
                      const ProgressCallback& callback) {
  // Workers often wait for the producer's reads with no block to encode; their tables must
  // survive those gaps.
  const VeltScratchRetention keepEncoderTables;
  Producer producer(entries, settings, output.records);
  Sink sink(encryption, output, stopwatch, callback);
  OrderedPipeline<BlockJob> pipeline(settings.workers, settings.jobsInFlight,
                                     [&sink](BlockJob& job) { return sink.accept(job); });
  TOLZEB_TRY(pipeline.run([&producer](OrderedPipeline<BlockJob>& p) { return producer.run(p); }));
  for (std::wstring& path : producer.grewWhileEmpty()) output.changedWhileRead.push_back(std::move(path));
  return {};
}

}  // namespace tolzeb
