/*
 * Builds an archive of only the source files that differ from a reference archive.
 * createIncrementalArchive first reads the reference: its listing, or in deep mode each entry's
 * SHA-256. It then scans the sources as creation would and passes each file through
 * IncrementalSelection::noteFile. noteFile puts changed paths into a shared include set and counts
 * changed, unchanged and missing files. Only after every file has been noted is that set handed to
 * createArchive through CompressionOptions::includePaths, so the archive holds exactly the
 * selected files.
 */
#include "cli/incremental_archive.h"

#include <utility>

#include "engine/core/fs.h"
#include "engine/core/name_folding.h"
#include "engine/core/sha256.h"
#include "engine/create/source_scan.h"
#include "formats/archive_kind.h"

namespace tolzeb::cli {
namespace {

constexpr size_t kHashBufferSize = 1u << 20;

// Deep mode asks the engine for content hashes, reported under the caller's progress. Otherwise a
// plain listing is read without progress, and sha256 stays all zero, because only deep comparison
// reads it.
Result<std::vector<ReferenceFile>> readReference(const EngineCalls& engine, const std::wstring& reference,
                                                 const Password& password, bool deep,
                                                 const ProgressCallback& progress) {
  std::vector<ReferenceFile> files;
  if (deep) {
    TOLZEB_ASSIGN_OR_RETURN(std::vector<EntryHash> hashes, engine.hashEntries(reference, password, progress));
    for (EntryHash& entry : hashes) {
      files.push_back(
          ReferenceFile{std::move(entry.path), entry.size, entry.modified, entry.isDirectory, entry.sha256});
    }
    return files;
  }
  TOLZEB_ASSIGN_OR_RETURN(ArchiveListing listing, engine.listAnyArchive(reference, ArchiveKind::zeb, password, {}));
  for (ListedEntry& entry : listing.entries) {
    files.push_back(ReferenceFile{std::move(entry.path), entry.size, entry.modified, entry.isDirectory, {}});
  }
  return files;
}

}  // namespace

// Directories are skipped, so they are never included or counted as gone. On a duplicate path or
// folded name, emplace keeps the first entry.
IncrementalSelection::IncrementalSelection(const std::vector<ReferenceFile>& reference, bool deep) : deep_(deep) {
  for (const ReferenceFile& file : reference) {
    if (file.isDirectory) continue;
    reference_.emplace(file.path, file);
    referenceNames_.emplace(fileSystemNameKey(file.path), file.path);
  }
}

Status IncrementalSelection::noteFile(const std::wstring& archivePath, uint64_t size, uint64_t modified,
                                      const ContentHash& contentHash) {
  // An exact path match wins. The folded-name lookup is used only when the exact lookup finds
  // nothing.
  auto found = reference_.find(archivePath);
  // A source folder typed in another case than at creation still names the reference's files.
  if (const auto named = referenceNames_.find(fileSystemNameKey(archivePath));
      found == reference_.end() && named != referenceNames_.end()) {
    found = reference_.find(named->second);
  }
  // The reference's own spelling is recorded, so gone() finds the file under the key it is stored
  // by. For example, source "A/x.txt" matched to reference "a/x.txt" marks "a/x.txt" as seen.
  seen_.insert(found == reference_.end() ? archivePath : found->first);
  // A path new to the reference, or a different size, counts as changed without hashing anything.
  bool changed = found == reference_.end() || found->second.size != size;
  if (!changed) {
    if (deep_) {
      TOLZEB_ASSIGN_OR_RETURN(Sha256Digest digest, contentHash());
      // Equal-size files are changed when their digests differ. Here the source file is hashed
      // only now, on demand.
      changed = !constantTimeEqual(digest.data(), found->second.sha256.data(), digest.size());
    } else {
      // Without deep mode, any difference in modification time, earlier or later, counts as a
      // change.
      changed = found->second.modified != modified;
    }
  }
  if (changed) {
    // The source's spelling of the path goes into the set, since that is the path creation will
    // compare against.
    include_->insert(archivePath);
    ++changed_;
  } else {
    ++unchanged_;
  }
  return {};
}

// Counts reference files whose stored path no source reached, directly or through its folded name.
uint64_t IncrementalSelection::gone() const {
  uint64_t count = 0;
  for (const auto& [path, file] : reference_) {
    if (seen_.count(path) == 0) ++count;
  }
  return count;
}

Result<IncrementalResult> createIncrementalArchive(const EngineCalls& engine, const std::vector<std::wstring>& sources,
                                                   const std::wstring& reference, const std::wstring& output,
                                                   const CompressionOptions& options, const Password& password,
                                                   bool deep, const ProgressCallback& progress) {
  // Started before the reference is read, so the seconds set at the end cover the whole run.
  const Stopwatch stopwatch;
  TOLZEB_ASSIGN_OR_RETURN(std::vector<ReferenceFile> referenceFiles,
                          readReference(engine, reference, password, deep, progress));
  IncrementalSelection selection(referenceFiles, deep);
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring fullOutput, fullPath(output));
  std::vector<uint8_t> hashBuffer;  // one buffer for every file hashed in this run
  // The 1 MiB buffer exists only in deep mode and is reused by every hash in the loop.
  if (deep) hashBuffer.assign(kHashBufferSize, 0);

  // The sources as creation will take them: the same archive paths, a link named directly
  // followed, and the output and its staging file left out.
  TOLZEB_ASSIGN_OR_RETURN(const SourceList scanned,
                          scanSources(sources, fullOutput, ProgressCallback(), stopwatch, nullptr));
  // The scan gets an empty progress callback, so no progress line appears while the sources are
  // listed.
  SourceReader reader(scanned);
  for (size_t i = 0; i < scanned.size(); ++i) {
    if (scanned.isDirectory(i)) continue;
    const SourceEntry& entry = reader.entry(i);
    // This captures the current entry and the shared buffer by reference. It is safe because
    // noteFile calls it, if at all, before the loop moves on.
    const ContentHash contentHash = [&] { return engine.hashFileSha256(entry.sourcePath, hashBuffer); };
    TOLZEB_TRY(selection.noteFile(entry.archivePath, entry.size, entry.modified, contentHash));
  }

  // This covers both no changes and deletions only, since deleted files add nothing to the set.
  if (selection.includePaths()->empty()) {
    // Nothing is wrong with the files or the disk: the request had nothing to do.
    return makeFailure(StatusCode::general, L"Nothing has changed since the reference archive; no archive written");
  }
  CompressionOptions incremental = options;
  incremental.includePaths = selection.includePaths();
  // createArchive scans the sources again and writes only the paths in the include set.
  TOLZEB_ASSIGN_OR_RETURN(ArchiveStats stats, engine.createArchive(sources, output, incremental, progress));
  // Replaces createArchive's own timing with the time for reading, comparing and writing together.
  stats.seconds = stopwatch.seconds();
  return IncrementalResult{stats, selection.changed(), selection.unchanged(), selection.gone()};
}

}  // namespace tolzeb::cli
