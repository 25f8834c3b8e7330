/*
 * Writes a new archive from start to finish. It checks the arguments, claims the output, scans and
 * counts the sources, may trial a preset dictionary, and prepares encryption. Everything then goes
 * into a staging file, which is committed in place only after the whole body succeeds. The body
 * has a fixed order: a zeroed header placeholder, the chunk payloads from runChunkStream, the
 * dictionary section, the chunk table, the manifest, the security section when encrypted, the
 * footer, and last the real header at offset 0. Layout carries the write offset, the header and
 * footer fields and the changed-source list through these steps and back to createArchive for its
 * statistics.
 */
#include "engine/create/create_archive.h"

#include <algorithm>
#include <functional>

#include "engine/container/archive_records.h"
#include "engine/container/container_format.h"
#include "engine/container/dictionary_section.h"
#include "engine/container/manifest.h"
#include "engine/container/sealing.h"
#include "engine/container/verify_archive.h"
#include "engine/core/crc32c.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/create/chunk_stream.h"
#include "engine/create/creation_encryption.h"
#include "engine/create/dictionary_trial.h"
#include "engine/create/progress_report.h"
#include "engine/create/source_scan.h"
#include "engine/pipeline/processor_count.h"

namespace tolzeb {
namespace {

// Totals taken once from the scan. They feed the header's total byte count, the Writing progress
// total, the dictionary decision and the returned statistics.
struct EntryCounts {
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t inputBytes = 0;
};

// Directories are counted on their own and add no bytes. The sum is checked before each addition,
// so a total that would pass UINT64_MAX fails with resource_limit instead of wrapping.
Result<EntryCounts> countEntries(const SourceList& entries) {
  EntryCounts counts;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries.isDirectory(i)) {
      ++counts.directories;
      continue;
    }
    ++counts.files;
    if (entries.fileSize(i) > UINT64_MAX - counts.inputBytes) {
      return Failure{StatusCode::resource_limit, L"Total input size overflows 64 bits"};
    }
    counts.inputBytes += entries.fileSize(i);
  }
  return counts;
}

// A manifest made a MiB at a time is passed on in pieces of about that size.
constexpr size_t kManifestPieceBytes = size_t(1) << 20;

// The manifest of the entries, with the chunks each one's bytes were placed in, handed to `piece`
// about a MiB at a time as it is made, and a last time at its end. Each entry is a step of `pulse`.
Status makeManifest(const SourceList& entries, const std::vector<EntryChunks>& placements, EntryPulse pulse,
                    const std::function<Status(Bytes&&)>& piece) {
  ManifestBuilder manifest(entries.size());
  SourceReader reader(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    TOLZEB_TRY(pulse.step());
    const SourceEntry& entry = reader.entry(i);
    const EntryChunks& placed = placements[i];
    TOLZEB_TRY(manifest.add(entry.archivePath, entry.isDirectory ? kEntryTypeDirectory : kEntryTypeFile,
                            entry.attributes, entry.modified, entry.size, placed.firstChunk, placed.chunkCount,
                            placed.firstChunkOffset));
    // Checked after each entry, so the builder's buffer is handed on as soon as it reaches a MiB
    // and is never left to grow with the whole manifest.
    if (manifest.pendingBytes() >= kManifestPieceBytes) TOLZEB_TRY(piece(manifest.drain()));
  }
  // The final drain is passed on even when it holds nothing, so `piece` is called at least once on
  // success, and callers must accept an empty piece.
  return piece(manifest.drain());
}

Status checkArguments(const std::vector<std::wstring>& sources, const std::wstring& output,
                      const CompressionOptions& options) {
  if (sources.empty()) return Status(StatusCode::invalid_argument, L"No source files or folders were given");
  if (output.empty()) return Status(StatusCode::invalid_argument, L"No output archive path was given");
  // Both bounds are inclusive: kMinChunkSize and kMaxChunkSize themselves are accepted.
  if (options.chunkSize < kMinChunkSize || options.chunkSize > kMaxChunkSize) {
    return Status(StatusCode::invalid_argument, L"Chunk size must be between 256 KiB and 4 MiB");
  }
  return {};
}

// Everything the writer has learned about the file's layout so far.
struct Layout {
  // Starts just past the header, because writeArchiveBody first writes a zeroed header and writes
  // the real one over it at the end. runChunkStream advances it per chunk, and each later section
  // adds its stored length.
  uint64_t writeOffset = kHeaderSize;
  ArchiveHeader header;
  ArchiveFooter footer;
  std::vector<std::wstring> changedWhileRead;  // sources that changed while read
};

// Appends a section, sealed under `counter` and `label` when the archive is encrypted. Returns
// the number of bytes written; `storedCrc` receives the CRC-32C of what was written.
Result<uint64_t> appendSection(const UniqueHandle& file, const EncryptionState& encryption, const Bytes& plain,
                               uint64_t counter, const char* label, uint32_t* storedCrc) {
  // Points at the plaintext by default and at the sealed copy once encryption applies, so the CRC
  // and the write below cover exactly the stored bytes.
  const Bytes* stored = &plain;
  Bytes sealed;
  // An empty section stays empty even in an encrypted archive: nothing is sealed, nothing is
  // written, and the returned length is 0.
  if (encryption.encrypted && !plain.empty()) {
    const Bytes aad = sectionAuthData(encryption.archiveId, label, plain.size());
    TOLZEB_TRY(sealSection(encryption, counter, aad, plain.data(), plain.size(), sealed));
    stored = &sealed;
  }
  // An empty stored section gets CRC 0 without calling crc32c.
  if (storedCrc) *storedCrc = stored->empty() ? 0 : crc32c(0, stored->data(), stored->size());
  if (!stored->empty()) TOLZEB_TRY(file.writeAll(stored->data(), stored->size()));
  return uint64_t(stored->size());
}

// Steps after the staging file is open: chunks, sections, footer, header. Any failure here ends
// the write, and the staging file goes with it.
Status writeArchiveBody(const UniqueHandle& file, const SourceList& entries, const EntryCounts& counts,
                        const std::vector<uint8_t>& dictionary, EncryptionState& encryption,
                        const CompressionOptions& options, const Stopwatch& stopwatch, const ProgressCallback& callback,
                        Progress& progress, Layout& layout) {
  // The placeholder reserves the header's bytes so payloads start at kHeaderSize. The real header
  // replaces it only after the footer is written.
  static const uint8_t zeroHeader[kHeaderSize] = {};
  TOLZEB_TRY(file.writeAll(zeroHeader, kHeaderSize));

  std::vector<EntryChunks> placements;
  std::vector<ChunkDescriptor> chunkTable;
  // Worker count and jobs in flight come from creationBudget, so they shrink when the memory
  // budget cannot hold one encoder per available thread.
  const PipelineBudget budget = creationBudget(workerCount(options.threads), options.chunkSize, options.memoryBudget);
  ChunkStreamSettings settings;
  settings.chunkSize = options.chunkSize;
  settings.level = uint8_t(options.mode);
  settings.storeOnly = options.storeOnly;
  settings.chunkHashes = options.chunkHashes;
  settings.dictionary = dictionary;
  settings.workers = budget.workers;
  settings.jobsInFlight = budget.jobsInFlight;

  // Progress is reset for the Writing phase: the totals are the scanned bytes and entry count, and
  // runChunkStream fills in the done counts per chunk.
  progress.phase = Progress::Phase::Writing;
  progress.bytesTotal = counts.inputBytes;
  progress.itemsTotal = entries.size();
  progress.bytesDone = progress.archiveBytes = progress.itemsDone = 0;
  progress.seconds = 0;
  progress.currentItem.clear();
  TOLZEB_TRY(runChunkStream(
      entries, settings, encryption,
      ChunkStreamOutput{file, layout.writeOffset, chunkTable, placements, progress, layout.changedWhileRead}, stopwatch,
      callback));

  ArchiveHeader& header = layout.header;
  // Set even when no dictionary is written; it then equals the chunk table offset, because
  // writeOffset has not moved.
  header.dictionaryOffset = layout.writeOffset;
  if (!dictionary.empty()) {
    DictionaryRecord record;
    record.id = 1;
    record.bytes = dictionary;
    TOLZEB_ASSIGN_OR_RETURN(Bytes section, buildDictionarySection({record}));
    TOLZEB_ASSIGN_OR_RETURN(header.dictionaryLength, appendSection(file, encryption, section, kDictionaryCounter,
                                                                   kDictionaryAuthLabel, nullptr));
    layout.writeOffset += header.dictionaryLength;
  }

  header.chunkTableOffset = layout.writeOffset;
  header.chunkCount = chunkTable.size();
  // Descriptors are serialized back to back, kChunkDescriptorSize each, in chunk index order. With
  // no chunks the table is empty and appendSection writes nothing.
  Bytes table(chunkTable.size() * kChunkDescriptorSize);
  for (size_t i = 0; i < chunkTable.size(); ++i) chunkTable[i].serialize(table.data() + i * kChunkDescriptorSize);
  TOLZEB_ASSIGN_OR_RETURN(uint64_t tableLength, appendSection(file, encryption, table, kChunkTableCounter,
                                                              kChunkTableAuthLabel, &layout.footer.chunkTableCrc));
  layout.writeOffset += tableLength;

  header.manifestOffset = layout.writeOffset;
  const EntryPulse manifestPulse(callback, progress, &stopwatch, L"Archive creation canceled");
  if (encryption.encrypted) {
    // Sealed whole: its one tag covers all of it.
    Bytes manifest;
    TOLZEB_TRY(makeManifest(entries, placements, manifestPulse, [&manifest](Bytes&& piece) {
      manifest.insert(manifest.end(), piece.begin(), piece.end());
      return Status();
    }));
    TOLZEB_ASSIGN_OR_RETURN(header.manifestLength, appendSection(file, encryption, manifest, kManifestCounter,
                                                                 kManifestAuthLabel, &layout.footer.manifestCrc));
  } else {
    // Written as it is made, its CRC-32C counted on the way: a manifest of a million long paths is
    // never held whole.
    header.manifestLength = 0;
    // Each piece's CRC continues from the previous value, starting at 0, and the length is the sum
    // of the piece sizes. Both therefore describe the manifest exactly as written.
    layout.footer.manifestCrc = 0;
    TOLZEB_TRY(makeManifest(entries, placements, manifestPulse, [&](Bytes&& piece) -> Status {
      layout.footer.manifestCrc = crc32c(layout.footer.manifestCrc, piece.data(), piece.size());
      header.manifestLength += piece.size();
      // The final drain may be empty; it is counted but not written.
      return piece.empty() ? Status() : file.writeAll(piece.data(), piece.size());
    }));
  }
  // Placements are no longer needed once the manifest is made, so their memory is released before
  // the trailing writes.
  placements = {};
  layout.writeOffset += header.manifestLength;

  // An unencrypted archive has no security section: offset and length are 0, and the footer
  // follows the manifest directly.
  header.securityOffset = encryption.encrypted ? layout.writeOffset : 0;
  header.securityLength = encryption.encrypted ? kSecuritySectionSize : 0;
  // Example: an encrypted manifest ending at offset 5000 puts the footer at 5000 +
  // kSecuritySectionSize, and the file ends kFooterSize after that.
  layout.footer.footerOffset = layout.writeOffset + header.securityLength;
  layout.footer.fileLength = layout.footer.footerOffset + kFooterSize;

  header.flags = (options.chunkHashes ? kFlagChunkHashes : 0) | (encryption.encrypted ? kFlagEncrypted : 0);
  header.chunkSize = options.chunkSize;
  header.archiveId = encryption.archiveId;
  header.totalBytes = counts.inputBytes;
  header.recoveryOffset = 0;
  uint8_t headerBytes[kHeaderSize];
  // makeKeyCheck is given these serialized bytes, so every header field must be set before this
  // point.
  header.serialize(headerBytes);

  if (encryption.encrypted) {
    // The security block is serialized only after makeKeyCheck has run, and it is written into the
    // gap reserved between the manifest and the footer.
    TOLZEB_TRY(makeKeyCheck(encryption, headerBytes));
    uint8_t security[kSecuritySectionSize];
    encryption.security.serialize(security);
    TOLZEB_TRY(file.writeAt(header.securityOffset, security, kSecuritySectionSize));
  }
  layout.footer.archiveId = encryption.archiveId;
  uint8_t footer[kFooterSize];
  layout.footer.serialize(footer);
  TOLZEB_TRY(file.writeAt(layout.footer.footerOffset, footer, kFooterSize));
  // The header goes last, after the footer and security section, so its offsets describe sections
  // that are already on disk.
  return file.writeAt(0, headerBytes, kHeaderSize);
}

}  // namespace

// k is floor(log2 chunkSize) clamped to 10..16, so every size createArchive accepts (256 KiB to 4
// MiB) gets k = 16. Example: 256 KiB gives 3*262144 + (4<<16) + 196608 = 1245184 bytes.
uint64_t encoderMemoryEstimate(uint32_t chunkSize) {
  const uint64_t c = chunkSize;
  unsigned k = 16;
  if (c < 2048) {
    k = 10;
  } else if (c < 4096) {
    k = 11;
  } else if (c < 8192) {
    k = 12;
  } else if (c < 16384) {
    k = 13;
  } else if (c < 32768) {
    k = 14;
  } else if (c < 65536) {
    k = 15;
  }
  return 3 * c + (uint64_t(4) << k) + 3 * c / 4;
}

// Two chunks are reserved first, and workers are capped by how many encoder estimates fit in the
// rest. Jobs are then capped at three per worker and by how many two-chunk buffers the leftover
// holds. Example: 1 MiB chunks (estimate 4 MiB), 64 MiB budget, 8 threads: fit = 62 MiB / 4 MiB =
// 15, giving 8 workers. The 32 MiB left gives 16 buffers, so 16 jobs rather than 24.
PipelineBudget creationBudget(uint32_t availableWorkers, uint32_t chunkSize, uint64_t memoryBudget) {
  const uint64_t c = chunkSize;
  const uint64_t estimate = encoderMemoryEstimate(chunkSize);
  PipelineBudget budget;
  budget.workers = 1;
  // With a single available worker the memory fit is skipped. With several, a budget too small for
  // even one encoder still yields one worker.
  if (availableWorkers > 1) {
    const uint64_t fit = std::max<uint64_t>(1, (memoryBudget > 2 * c ? memoryBudget - 2 * c : 0) / estimate);
    budget.workers = uint32_t(std::min<uint64_t>(availableWorkers, fit));
  }
  const uint64_t workerMemory = budget.workers * estimate;
  const uint64_t buffers = (memoryBudget > workerMemory ? memoryBudget - workerMemory : 0) / (2 * c);
  // Clamped to at least 1, so a budget smaller than the workers' memory still runs one job.
  budget.jobsInFlight = std::max<uint64_t>(1, std::min<uint64_t>(3 * uint64_t(budget.workers), buffers));
  return budget;
}

Result<ArchiveStats> createArchive(const std::vector<std::wstring>& sources, const OutputName& output,
                                   const CompressionOptions& options, const ProgressCallback& progress) {
  // Started before validation, so the reported seconds cover the whole call.
  const Stopwatch stopwatch;
  TOLZEB_TRY(checkArguments(sources, output.path, options));
  OutputName absolute = output;
  TOLZEB_ASSIGN_OR_RETURN(absolute.path, fullPath(output.path));
  std::wstring parent, name;
  splitPath(absolute.path, parent, name);
  if (!parent.empty()) TOLZEB_TRY(createDirectories(parent));
  // What stands at the output now is all the run may replace.
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(absolute));
  const std::wstring outputPath = target.path();

  const std::set<std::wstring>* include = options.includePaths.get();
  ArchiveStats stats;
  Layout layout;
  Progress report;
  std::wstring writtenPath;
  {
    // The list goes before the new archive is verified, which holds its own.
    TOLZEB_ASSIGN_OR_RETURN(const SourceList entries, scanSources(sources, outputPath, progress, stopwatch, include));
    TOLZEB_ASSIGN_OR_RETURN(const EntryCounts counts, countEntries(entries));

    std::vector<uint8_t> dictionary;
    // A dictionary is tried only when asked for, when chunks are compressed, and when the input is
    // larger than one chunk. For example, 1 MiB chunks with 800 KiB of input skip the trial.
    if (options.useDictionary && !options.storeOnly && options.chunkSize < counts.inputBytes) {
      TOLZEB_ASSIGN_OR_RETURN(dictionary,
                              trialDictionary(entries, options.chunkSize, counts.inputBytes, uint8_t(options.mode)));
    }

    // The id is made before encryption is prepared because it is passed in there; the same value
    // later goes into the header and footer.
    TOLZEB_ASSIGN_OR_RETURN(const ArchiveId archiveId, newArchiveId());
    TOLZEB_ASSIGN_OR_RETURN(EncryptionState encryption,
                            prepareEncryption(archiveId, options.password, options.kdfIterations));

    // The claimed target moves into the staged file. Any early return from here on leaves the
    // commit below unreached.
    TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, StagedFile::create(std::move(target), kPartialSuffix));
    TOLZEB_TRY(writeArchiveBody(staged.file(), entries, counts, dictionary, encryption, options, stopwatch, progress,
                                report, layout));
    // Committed only after the whole body, header included, has been written, with on-disk
    // durability requested.
    TOLZEB_TRY(staged.commit(StagedFile::Durability::onDisk));
    // Read back from the staged target; verification below reads the archive at this path.
    writtenPath = staged.target().path();

    stats.entries = entries.size();
    stats.files = counts.files;
    stats.directories = counts.directories;
    stats.inputBytes = counts.inputBytes;
  }
  // Taken after the block ends: layout outlives the source list, which is already freed at this
  // point.
  stats.archiveBytes = layout.footer.fileLength;
  stats.changedWhileRead = std::move(layout.changedWhileRead);
  stats.seconds = stopwatch.seconds();

  if (options.verifyAfterWrite) {
    // A failed verification fails the call even though the archive is already committed in place.
    TOLZEB_TRY(verifyArchive(writtenPath, progress, options.threads, options.memoryBudget, options.password).status());
  }

  report.phase = Progress::Phase::Done;
  report.seconds = stopwatch.seconds();
  (void)reportProgress(progress, report);
  return stats;
}

}  // namespace tolzeb
