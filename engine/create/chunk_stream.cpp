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

// One stretch of a file that a chunk holds; the file is the entry at `position`.
struct ChunkPiece {
  uint32_t position;
  uint64_t fileOffset;
  uint64_t length;
};

// What the read of one such stretch saw of its file.
struct PieceRead {
  uint32_t position;
  FileStamp stamp;  // as the stretch's read began
  bool changed;     // during that read
};

// Folders and empty files take no chunk; a task of their own goes at least every
// kItemsBetweenReports entries laid out, which also looks at whether the empty files grew since
// the scan.

struct BlockJob {
  // Kept with the job as it is recycled; its first rawLength bytes are the input, read in before
  // anything looks at them, so it starts undefined. A chunk's worth of large memory: the encoder
  // reads it at random.
  LargeScratch<uint8_t> raw;
  uint64_t rawLength = 0;
  bool holdsChunk = false;       // false: a task that only looked at empty files
  std::vector<uint8_t> encoded;  // the payload when the codec is not stored
  ChunkDescriptor descriptor;
  uint64_t entriesLaidOut = 0;  // by the time the task was submitted
  // A file that could not be read into this chunk. Handed to the sink rather than failing the
  // task, so that the failure reported is the one of the earliest chunk, as when files are read
  // one after another.
  Status readStatus;
  std::vector<PieceRead> reads;              // one per stretch of a file, in chunk order
  std::vector<std::wstring> grewWhileEmpty;  // empty files that had grown when looked at
};

// Reads the chunk's stretches of files into `buffer`. Only the scanned size is read: bytes a
// file gained since the scan are not archived. Each stretch is read through a handle of its own,
// perhaps at the same time as the file's other stretches: what each saw goes to `reads`, for the
// sink to compare.
Status readPieces(const SourceList& entries, const std::vector<ChunkPiece>& pieces, uint8_t* buffer,
                  std::vector<PieceRead>& reads) {
  SourceReader reader(entries);
  for (const ChunkPiece& piece : pieces) {
    TOLZEB_ASSIGN_OR_RETURN(SourceFile file, SourceFile::open(reader, piece.position));
    TOLZEB_TRY(file.read(piece.fileOffset, buffer, piece.length));
    TOLZEB_ASSIGN_OR_RETURN(const bool changed, file.changedWhileRead());
    reads.push_back({piece.position, *file.firstStamp(), changed});
    buffer += piece.length;
  }
  return {};
}

// Lays the entries out in chunks, in order, and submits each chunk as one task that reads its
// files and compresses them; the reads of many chunks thus run side by side on the workers. Empty
// files go to tasks of their own, which look at whether they grew, and every few thousand entries
// a task goes even with no chunk, so that the sink can tell how far the layout is. Runs on the
// pipeline's producer thread, which alone touches this state and the placements.
class Producer {
 public:
  Producer(const SourceList& entries, const ChunkStreamSettings& settings, std::vector<EntryChunks>& placements)
      : entries_(entries), settings_(settings), placements_(placements) {}

  Status run(OrderedPipeline<BlockJob>& pipeline) {
    const uint64_t packedLimit = settings_.chunkSize / 4;
    for (size_t i = 0; i < entries_.size(); ++i) {
      // Counted from the start of its layout: a chunk that ends inside a file counts it.
      laidOut_ = i + 1;
      if (entries_.isDirectory(i)) {
        TOLZEB_TRY(submitNowAndThen(pipeline));
        continue;
      }
      const uint64_t size = entries_.fileSize(i);
      if (size == 0) {
        emptyFiles_.push_back(uint32_t(i));
        TOLZEB_TRY(submitNowAndThen(pipeline));
        continue;
      }
      const bool ownChunks = size > packedLimit;
      if (ownChunks) TOLZEB_TRY(flushBlock(pipeline));
      placements_[i].firstChunkOffset = fillLength_;
      TOLZEB_TRY(placeFile(pipeline, uint32_t(i), size, placements_[i]));
      if (ownChunks) TOLZEB_TRY(flushBlock(pipeline));
      TOLZEB_TRY(submitNowAndThen(pipeline));
    }
    TOLZEB_TRY(flushBlock(pipeline));
    return submitEmptyFiles(pipeline);
  }

 private:
  // The empty files gathered so far go when nothing was submitted for kItemsBetweenReports entries.
  Status submitNowAndThen(OrderedPipeline<BlockJob>& pipeline) {
    if (laidOut_ - laidOutAtSubmit_ >= kItemsBetweenReports) return submitEmptyFiles(pipeline);
    return {};
  }

  Status submitEmptyFiles(OrderedPipeline<BlockJob>& pipeline) {
    if (emptyFiles_.empty() && laidOut_ == laidOutAtSubmit_) return {};
    laidOutAtSubmit_ = laidOut_;
    auto task = [&entries = entries_, files = std::move(emptyFiles_), laidOut = laidOut_](BlockJob& job) -> Status {
      job.holdsChunk = false;
      job.rawLength = 0;
      job.entriesLaidOut = laidOut;
      job.readStatus = {};
      job.reads.clear();
      job.grewWhileEmpty.clear();
      SourceReader reader(entries);
      for (const uint32_t position : files) noteGrownEmptyFile(reader, position, job.grewWhileEmpty);
      return {};
    };
    emptyFiles_.clear();
    return pipeline.submit(std::move(task));
  }

  Status placeFile(OrderedPipeline<BlockJob>& pipeline, uint32_t position, uint64_t size, EntryChunks& placement) {
    uint64_t placed = 0;
    while (placed < size) {
      if (placement.chunkCount == 0) placement.firstChunk = nextChunkIndex_;
      if (placement.firstChunk + placement.chunkCount == nextChunkIndex_) ++placement.chunkCount;
      const uint64_t length = std::min<uint64_t>(settings_.chunkSize - fillLength_, size - placed);
      pieces_.push_back({position, placed, length});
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
    laidOutAtSubmit_ = laidOut_;
    auto task = [&entries = entries_, pieces = std::move(pieces_), rawLength = fillLength_, descriptor,
                 laidOut = laidOut_, chunkSize, level, storeOnly, chunkHashes, dictionary](BlockJob& job) -> Status {
      job.raw.reserve(chunkSize);
      job.holdsChunk = true;
      job.rawLength = rawLength;
      job.descriptor = descriptor;
      job.entriesLaidOut = laidOut;
      job.reads.clear();
      job.grewWhileEmpty.clear();
      job.readStatus = readPieces(entries, pieces, job.raw.data(), job.reads);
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

  const SourceList& entries_;
  const ChunkStreamSettings& settings_;
  std::vector<EntryChunks>& placements_;
  std::vector<ChunkPiece> pieces_;  // of the chunk being laid out
  uint64_t fillLength_ = 0;
  uint64_t groupBytes_ = 0;  // input bytes submitted since the last flush
  uint64_t nextChunkIndex_ = 0;
  std::vector<uint32_t> emptyFiles_;  // not yet submitted
  uint64_t laidOut_ = 0;              // entries laid out, the one being laid out included
  uint64_t laidOutAtSubmit_ = 0;      // as the last task was submitted
};

// Seals (when encrypted), writes and records each chunk in order. Runs on the calling thread,
// which alone touches the output file, the chunk table and the progress record.
class Sink {
 public:
  Sink(const SourceList& entries, const EncryptionState& encryption, ChunkStreamOutput& output,
       const Stopwatch& stopwatch, const ProgressCallback& callback)
      : entries_(entries), encryption_(encryption), output_(output), stopwatch_(stopwatch), callback_(callback) {}

  Status accept(BlockJob& job) {
    if (job.readStatus.failed()) return job.readStatus;
    for (std::wstring& path : job.grewWhileEmpty) grewWhileEmpty_.push_back(std::move(path));
    if (job.holdsChunk) TOLZEB_TRY(writeChunk(job));
    Progress& progress = output_.progress;
    progress.archiveBytes = output_.writeOffset;
    progress.itemsDone = job.entriesLaidOut;
    progress.seconds = stopwatch_.seconds();
    if (!reportProgress(callback_, progress)) return Failure{StatusCode::canceled, L"Archive creation canceled"};
    return {};
  }

  // Files that were empty when scanned and had grown when looked at, in entry order.
  std::vector<std::wstring>& grewWhileEmpty() { return grewWhileEmpty_; }

 private:
  Status writeChunk(BlockJob& job) {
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
    output_.progress.bytesDone += descriptor.decodedSize;
    // The payload's buffer stays with the job, as the input's does, for a later chunk to fill:
    // the budget counts two chunk sizes per job in flight.
    job.rawLength = 0;
    return {};
  }

  // A file's stretches come in file order, chunk after chunk. Every one must have seen the stamp
  // its first one saw, and none a change during its own read, or the archive may hold the file as
  // it never was. Each such file is named once.
  void noteChanges(const std::vector<PieceRead>& reads) {
    for (const PieceRead& read : reads) {
      if (read.position != stampedEntry_) {
        stampedEntry_ = read.position;
        firstStamp_ = read.stamp;
        changeNoted_ = false;
      }
      if (changeNoted_ || (!read.changed && read.stamp == firstStamp_)) continue;
      output_.changedWhileRead.push_back(entries_.sourcePath(read.position));
      changeNoted_ = true;
    }
  }

  const SourceList& entries_;
  const EncryptionState& encryption_;
  ChunkStreamOutput& output_;
  const Stopwatch& stopwatch_;
  const ProgressCallback& callback_;
  std::vector<uint8_t> ciphertext_;  // reused for every chunk
  std::vector<std::wstring> grewWhileEmpty_;
  uint32_t stampedEntry_ = UINT32_MAX;  // the file of the last stretch read
  FileStamp firstStamp_;                // what its first stretch saw
  bool changeNoted_ = false;
};

}  // namespace

Status runChunkStream(const SourceList& entries, const ChunkStreamSettings& settings, const EncryptionState& encryption,
                      ChunkStreamOutput output, const Stopwatch& stopwatch, const ProgressCallback& callback) {
  // Workers often wait for the producer's reads with no block to encode; their tables must
  // survive those gaps.
  const VeltScratchRetention keepEncoderTables;
  output.placements.assign(entries.size(), EntryChunks{});
  Producer producer(entries, settings, output.placements);
  Sink sink(entries, encryption, output, stopwatch, callback);
  OrderedPipeline<BlockJob> pipeline(settings.workers, settings.jobsInFlight,
                                     [&sink](BlockJob& job) { return sink.accept(job); });
  TOLZEB_TRY(pipeline.run([&producer](OrderedPipeline<BlockJob>& p) { return producer.run(p); }));
  for (std::wstring& path : sink.grewWhileEmpty()) output.changedWhileRead.push_back(std::move(path));
  return {};
}

}  // namespace tolzeb
