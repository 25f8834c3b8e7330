#include "engine/extract/extract_archive.h"

#include <algorithm>
#include <deque>
#include <set>
#include <span>

#include "engine/container/chunk_decode.h"
#include "engine/container/container_format.h"
#include "engine/container/open_archive.h"
#include "engine/core/bytes.h"
#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "engine/core/large_memory.h"
#include "engine/core/name_arena.h"
#include "engine/create/progress_report.h"
#include "engine/extract/extraction_run.h"
#include "engine/extract/writing_relay.h"
#include "engine/pipeline/ordered_pipeline.h"
#include "engine/pipeline/processor_count.h"
#include "engine/pipeline/recycle_pool.h"

namespace tolzeb {
namespace {

// One run of one file's bytes inside one decoded chunk.
struct FilePiece {
  const ManifestEntry* entry = nullptr;
  const NameRef* target = nullptr;  // the file's resolved path, in the run's arena of targets
  uint32_t offset = 0;
  uint32_t length = 0;
  bool first = false;
  bool last = false;
};

// One chunk to decode and the pieces of files it holds, in file order.
struct ChunkPlan {
  uint64_t chunkIndex = 0;
  std::vector<FilePiece> pieces;
};

// Recycled by the pipeline: `bytes` keeps its memory from chunk to chunk, and only its first
// `length` bytes are this chunk's.
struct DecodedChunk {
  uint64_t planPosition = 0;
  LargeArray<uint8_t> bytes;
  uint64_t length = 0;
};

const wchar_t kExistsMessage[] = L"Destination already exists: ";

// Where each entry with data is written: resolved paths, each held once in one arena until its
// file is opened, however many and long they are.
struct Targets {
  NameArena paths;
  std::vector<NameRef> ofEntry;  // by entry; never resized once planned, as pieces point into it
};

struct Counts {
  uint64_t files = 0;
  uint64_t directories = 0;
  std::vector<RenamedEntry> renamed;
  std::vector<std::wstring> unplaced;
};

// Pieces of a chunk opened together by the sink; it holds at most two batches' files open.
constexpr size_t kBatchPieces = 64;

// One piece's bytes to write, and how writing them went.
struct PieceWrite {
  size_t piece = 0;  // in its batch
  PendingFile* file = nullptr;
  const uint8_t* data = nullptr;
  uint64_t length = 0;
  uint64_t modified = 0;  // the file's time and attributes, given once its last piece is written
  uint32_t attributes = 0;
  bool last = false;
  Status written;
};

// Some consecutive pieces of one chunk: the first `ready` opened, and the writes of their bytes
// in piece order (none for a piece the policy skips); `stopped` is the failure that ended the
// opening early. A file's pieces lie in different chunks, so a batch has at most one of them.
struct Batch {
  std::span<const FilePiece> pieces;
  std::vector<PieceWrite> writes;
  size_t ready = 0;
  Status stopped;
};

// The sink's writing of the chunks' files, in the order writing_relay.h lays down: it opens each
// batch, has the crew write it, and places it; here is what each step does with the files. A
// batch stops at its first failure; the files before it are still written and placed, so a
// failure leaves the destination as writing one file at a time would. One file may span several
// chunks, so the last one opened may outlive its chunk. Runs on the calling thread only.
class FileWriter {
 public:
  FileWriter(const OpenArchive& archive, const std::vector<ChunkPlan>& plan, const Targets& targets,
             ExtractedFileWriter& destination, uint32_t writers, Progress& progress, Counts& counts,
             const Stopwatch& stopwatch, const ProgressCallback& callback)
      : archive_(archive),
        plan_(plan),
        targets_(targets),
        progress_(progress),
        counts_(counts),
        stopwatch_(stopwatch),
        callback_(callback),
        destination_(destination),
        relay_(writingHelpers(writers), flushHelpers(writers), crewWork(destination)) {}

  Status accept(DecodedChunk& job) {
    try {
      return writeChunk(job);
    } catch (...) {
      // The crew must be done with the job's bytes and the open files before anyone else is; what
      // it was writing is not placed.
      relay_.abandon();
      throw;
    }
  }

  // After the run, successful or not: places the batch the crew was writing, as the chunk it came
  // from was accepted.
  Status finishLast() {
    const Status placed = placeWritten(relay_.collect());
    relay_.finish();
    return placed;
  }

  // After the run, successful or not: a file still open was not finished, so it goes.
  void discardUnfinished() {
    current_ = nullptr;
    open_.clear();
  }

 private:
  using Relay = WritingRelay<Batch, LargeArray<uint8_t>>;

  // A write's bytes, then the file's time and attributes once its last piece is in; then, when it
  // replaces another, its flush.
  static Relay::Work crewWork(const ExtractedFileWriter& destination) {
    return Relay::Work{[](const Batch& batch) { return batch.writes.size(); },
                       [&destination](Batch& batch, size_t i) {
                         PieceWrite& write = batch.writes[i];
                         write.written = write.file->append(write.data, write.length);
                         if (!write.written.ok() || !write.last) return false;
                         destination.stamp(*write.file, write.modified, write.attributes);
                         return write.file->flushesAhead();
                       },
                       [](Batch& batch, size_t i) { batch.writes[i].file->flushAheadIfReplacing(); }};
  }

  // Each batch of the chunk opened, then passed to the crew, which gives back the one before to
  // be placed. The chunk's last batch is still being written when the sink takes the next chunk,
  // so that writing a large file overlaps with opening the next ones.
  Status writeChunk(DecodedChunk& job) {
    const std::span<const FilePiece> pieces = plan_[job.planPosition].pieces;
    for (size_t start = 0; start < pieces.size();) {
      Batch& opened = relay_.opening();
      const size_t count = std::min(kBatchPieces, pieces.size() - start);
      open(job, pieces.subspan(start, count), opened);
      start += count;
      const Status placed = placeWritten(relay_.pass());
      if (placed.failed()) {
        relay_.finish();  // the batch just passed follows the failure: it is not placed
        return placed;
      }
      // The files opened before the failure are placed, then the failure is returned.
      if (opened.stopped.failed()) return finishLast();
    }
    relay_.holdWhileWritten(job.bytes);
    progress_.seconds = stopwatch_.seconds();
    if (!reportProgress(callback_, progress_)) return Failure{StatusCode::canceled, L"Extraction canceled"};
    return {};
  }

  // Opens the batch's files in order up to the first failure, and lists their writes.
  void open(const DecodedChunk& job, std::span<const FilePiece> pieces, Batch& batch) {
    batch.pieces = pieces;
    batch.writes.clear();
    batch.stopped = {};
    for (batch.ready = 0; batch.ready < pieces.size(); ++batch.ready) {
      const FilePiece& piece = pieces[batch.ready];
      if (piece.first) {
        current_ = &open_.emplace_back();
        targets_.paths.copyTo(*piece.target, target_);
        Result<bool> opened = destination_.open(target_, *current_);
        if (opened.failed() || !opened.value()) {
          open_.pop_back();
          current_ = nullptr;
        }
        if (opened.failed()) {
          batch.stopped = std::move(opened).failure();
          return;
        }
      }
      if (current_ == nullptr) continue;  // skipped by the policy
      if (uint64_t(piece.offset) + piece.length > job.length) {
        batch.stopped =
            corrupt(L"Block is smaller than the entry it should hold: " + targets_.paths.text(*piece.target));
        return;
      }
      // One file's bytes go to one thread: writes to one file take turns in the file system.
      batch.writes.push_back(PieceWrite{batch.ready,
                                        current_,
                                        job.bytes.data() + piece.offset,
                                        piece.length,
                                        piece.last ? piece.entry->modified : 0,
                                        piece.entry->attributes,
                                        piece.last,
                                        {}});
    }
  }

  // A batch the crew has written (none: nothing to do): its files placed in order; a failed
  // write is the failure of its piece, and the failure that stopped the opening comes last.
  Status placeWritten(Batch* batch) {
    if (batch == nullptr) return {};
    size_t write = 0;
    for (size_t i = 0; i < batch->ready; ++i) {
      const FilePiece& piece = batch->pieces[i];
      PendingFile* file = nullptr;  // skipped by the policy
      if (write < batch->writes.size() && batch->writes[write].piece == i) {
        TOLZEB_TRY(batch->writes[write].written);
        file = batch->writes[write++].file;
      }
      if (file == nullptr && piece.first) ++progress_.itemsDone;
      progress_.bytesDone += piece.length;
      if (piece.last && file != nullptr) {
        TOLZEB_ASSIGN_OR_RETURN(const bool placed, destination_.move(*file));
        if (placed) ++counts_.files;
        ++progress_.itemsDone;
        archive_.pathInto(*piece.entry, progress_.currentItem);
      }
    }
    TOLZEB_TRY(batch->stopped);
    // Placed files are closed; the others belong to later batches, or go on in the next chunk.
    while (!open_.empty() && !open_.front().isOpen()) open_.pop_front();
    return {};
  }

  const OpenArchive& archive_;
  const std::vector<ChunkPlan>& plan_;
  const Targets& targets_;
  std::wstring target_;  // of the file being opened
  Progress& progress_;
  Counts& counts_;
  const Stopwatch& stopwatch_;
  const ProgressCallback& callback_;
  ExtractedFileWriter& destination_;
  // Files opened and not yet placed, in order; a deque, so that adding one keeps the others where
  // the batches point. `current_` is the last one opened, null while its file is skipped.
  std::deque<PendingFile> open_;
  PendingFile* current_ = nullptr;
  // Last: it waits for the crew's work, which uses the files above.
  Relay relay_;
};

// A file entry whose bytes come from chunks. A size of 0 is an empty file whatever chunks it
// names, so that such an entry is still created.
bool hasData(const ManifestEntry& entry) {
  return entry.type == kEntryTypeFile && entry.size > 0 && !entry.chunks.empty();
}

// Folders and empty files, in manifest order, through the same writer as the files with data,
// each reported as an item done: an archive of nothing else must be seen to move. `targets`
// receives the resolved path of each entry with data; the others need theirs only here.
Status createFoldersAndEmptyFiles(const OpenArchive& archive, const std::wstring& root, const EntryNames& names,
                                  const std::set<std::wstring>& selection, ExtractedFileWriter& file, Targets& targets,
                                  Counts& counts, Progress& progress, const Stopwatch& stopwatch,
                                  const ProgressCallback& callback) {
  TOLZEB_ASSIGN_OR_RETURN(const ExtractionRoot resolvedRoot, ExtractionRoot::of(root));
  std::wstring path;
  std::wstring target;
  for (size_t i = 0; i < archive.entries.size(); ++i) {
    const ManifestEntry& entry = archive.entries[i];
    archive.pathInto(entry, path);
    if (!selection.empty() && !selection.count(path)) continue;
    const EntryNames::Placement placement = names.placementOf(path);
    if (placement.path == nullptr) {
      counts.unplaced.push_back(path);
      ++progress.itemsDone;
      continue;
    }
    TOLZEB_ASSIGN_OR_RETURN(target, resolvedRoot.resolve(*placement.path));
    if (placement.renamed) counts.renamed.push_back({path, *placement.path, placement.reason});
    if (hasData(entry)) {
      targets.ofEntry[i] = targets.paths.add(target);
      continue;
    }
    if (entry.type == kEntryTypeDirectory) {
      TOLZEB_TRY(file.createFolder(target));
      ++counts.directories;
    } else {
      TOLZEB_ASSIGN_OR_RETURN(const bool writing, file.begin(target));
      if (writing) {
        TOLZEB_ASSIGN_OR_RETURN(const bool placed, file.finish(entry.modified, entry.attributes));
        if (placed) ++counts.files;
      }
    }
    ++progress.itemsDone;
    progress.seconds = stopwatch.seconds();
    if (!reportProgress(callback, progress)) return Failure{StatusCode::canceled, L"Extraction canceled"};
  }
  return {};
}

// The chunks holding selected file data that has a place, in manifest order; a chunk shared by
// consecutive files is decoded once. Each entry is a step of `pulse`.
Result<std::vector<ChunkPlan>> planChunks(const OpenArchive& archive, const EntryNames& names,
                                          const std::set<std::wstring>& selection, const Targets& targets,
                                          EntryPulse pulse) {
  std::vector<ChunkPlan> plan;
  std::wstring path;
  for (size_t i = 0; i < archive.entries.size(); ++i) {
    TOLZEB_TRY(pulse.step());
    const ManifestEntry& entry = archive.entries[i];
    if (!hasData(entry)) continue;
    archive.pathInto(entry, path);
    if (!selection.empty() && !selection.count(path)) continue;
    if (names.placementOf(path).path == nullptr) continue;
    uint64_t remaining = entry.size;
    uint64_t offset = entry.firstChunkOffset;
    for (size_t k = 0; k < entry.chunks.size() && remaining > 0; ++k) {
      const uint64_t chunkIndex = entry.chunks[k];
      // Opening proved that the chunks hold the entry and that the offset lies inside the first.
      const uint64_t length = std::min(remaining, archive.chunks[chunkIndex].decodedSize - offset);
      if (plan.empty() || plan.back().chunkIndex != chunkIndex) plan.push_back(ChunkPlan{chunkIndex, {}});
      plan.back().pieces.push_back(
          FilePiece{&entry, &targets.ofEntry[i], uint32_t(offset), uint32_t(length), k == 0, length == remaining});
      remaining -= length;
      offset = 0;
    }
  }
  return plan;
}

}  // namespace

Result<ArchiveStats> extractArchive(const std::wstring& archivePath, const OutputName& destination,
                                    const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                    const ProgressCallback& progress) {
  const Stopwatch stopwatch;
  if (destination.path.empty()) return Failure{StatusCode::invalid_argument, L"No destination directory was given"};
  // Opening reads and checks every entry before anything is written.
  Progress opening;
  opening.phase = Progress::Phase::Decoding;
  TOLZEB_ASSIGN_OR_RETURN(const OpenArchive archive,
                          openArchive(archivePath, options.maxEntries, options.password,
                                      EntryPulse(progress, opening, &stopwatch, L"Extraction canceled")));
  const uint64_t totalBytes = archive.header.totalBytes;
  if (options.maxTotalBytes != 0 && options.maxTotalBytes < totalBytes) {
    return Failure{StatusCode::resource_limit,
                   L"Archive expands to " + decimal(totalBytes) + L" bytes, above the configured extraction limit"};
  }
  TOLZEB_ASSIGN_OR_RETURN(PreparedRoot prepared, ExtractionRun::prepareRoot(destination));
  const std::wstring root = prepared.path;
  const std::set<std::wstring> selected(selection.begin(), selection.end());

  Progress report;
  report.phase = Progress::Phase::Restoring;
  report.bytesTotal = totalBytes;
  report.itemsTotal = archive.entries.size();

  Counts counts;
  // Filled by the first pass (folders and empty files), which the sink runs while the first
  // chunks decode. It still comes first in what a run leaves and reports: it runs even when
  // decoding fails before the sink begins, and its failure wins over one met meanwhile.
  Targets targets;
  targets.ofEntry.resize(archive.entries.size());
  // This system writes no name Windows cannot hold, but an archive made elsewhere may.
  TOLZEB_ASSIGN_OR_RETURN(const EntryNames names,
                          EntryNames::plan(
                              archive.entries,
                              [&archive](const ManifestEntry& entry, std::wstring& path) {
                                archive.pathInto(entry, path);
                                return entry.type == kEntryTypeDirectory;
                              },
                              EntryPulse(progress, report, &stopwatch, L"Extraction canceled")));
  TOLZEB_ASSIGN_OR_RETURN(
      const std::vector<ChunkPlan> plan,
      planChunks(archive, names, selected, targets, EntryPulse(progress, report, &stopwatch, L"Extraction canceled")));
  bool firstPassDone = false;
  Status firstPassStatus;
  // One writer for every file and folder: what it makes, it removes again when the run fails.
  ExtractedFileWriter output(std::move(prepared), archivePath, options, kExistsMessage);
  const auto firstPass = [&]() -> Status {
    firstPassDone = true;
    firstPassStatus = createFoldersAndEmptyFiles(archive, root, names, selected, output, targets, counts, report,
                                                 stopwatch, progress);
    if (firstPassStatus.ok()) firstPassStatus = output.createRoot();
    return firstPassStatus;
  };

  const uint32_t workers = workerCount(options.threads);
  const uint64_t byBudget = options.memoryBudget / (2 * uint64_t(archive.header.chunkSize));
  const uint64_t jobsInFlight = std::max<uint64_t>(1, std::min<uint64_t>(3 * uint64_t(workers), byBudget));

  FileWriter writer(archive, plan, targets, output, workers, report, counts, stopwatch, progress);
  // Needed only while a chunk decodes: one set for each task running at a time.
  RecyclePool<ChunkScratch> scratches;
  Status run;
  {
    OrderedPipeline<DecodedChunk> pipeline(workers, jobsInFlight, [&](DecodedChunk& job) -> Status {
      if (!firstPassDone) TOLZEB_TRY(firstPass());
      return writer.accept(job);
    });
    run = pipeline.run([&](OrderedPipeline<DecodedChunk>& p) -> Status {
      for (uint64_t position = 0; position < plan.size(); ++position) {
        const uint64_t chunkIndex = plan[position].chunkIndex;
        TOLZEB_TRY(p.submit([&archive, &scratches, position, chunkIndex](DecodedChunk& job) -> Status {
          job.planPosition = position;
          job.length = 0;
          ChunkScratch scratch = scratches.take();
          TOLZEB_ASSIGN_OR_RETURN(const std::span<const uint8_t> decoded,
                                  decodeChunkInto(archive, chunkIndex, scratch, job.bytes));
          job.length = decoded.size();
          scratches.give(std::move(scratch));
          return Status();
        }));
      }
      return Status();
    });
  }
  Status last = writer.finishLast();
  writer.discardUnfinished();
  if (!firstPassDone) (void)firstPass();
  if (firstPassStatus.failed()) return keepingFiles(std::move(firstPassStatus).failure(), counts.files);
  // The files it placed came before whatever stopped the run.
  if (last.failed()) return keepingFiles(std::move(last).failure(), counts.files);
  if (run.failed()) return keepingFiles(std::move(run).failure(), counts.files);
  output.keepFolders();

  ArchiveStats stats;
  stats.files = counts.files;
  stats.directories = counts.directories;
  stats.renamed = std::move(counts.renamed);
  stats.unplaced = std::move(counts.unplaced);
  stats.skippedExisting = output.skippedExisting();
  stats.unstamped = std::move(output.unstamped());
  stats.entries = counts.files + counts.directories;
  stats.inputBytes = report.bytesDone;
  stats.archiveBytes = archive.fileSize;
  stats.seconds = stopwatch.seconds();
  report.phase = Progress::Phase::Done;
  report.seconds = stats.seconds;
  (void)reportProgress(progress, report);
  return stats;
}

}  // namespace tolzeb
