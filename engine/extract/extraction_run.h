// What every extractor shares once it has an entry's bytes: the overwrite policy, writing each
// file and putting it in place, restoring its time, counting, progress and cancellation.
//
// ExtractedFileWriter decides where each file goes and puts it there. Each file is written under
// its name with ".zebtmp" appended (".1.zebtmp", ".2.zebtmp"... while that name is taken; a name
// too long to take the suffix is shortened before it). A file found under the first of these
// names is what an extraction killed before its end left and is deleted, unless this run wrote
// it as an entry of its own; any other item there is stepped around, never deleted. Each is
// moved to its name once complete, so whatever moment the extraction is stopped at, the final
// name never holds a partial file. A new file takes a name that is still free (one taken
// meanwhile goes by the overwrite policy); a file that replaces an existing one (as the policy
// allows) is moved over it, and the old contents survive until the move is on disk. A file left
// unfinished (a failure, a cancel, the writer's end) is deleted.
//
// Nothing is written through a link or reparse point below the root: a link already there, on
// the way to a target or at the target itself, is refused with code 10, and every file is created
// anew, never opened through whatever holds its name. Files are created, moved and given their
// time inside their folder held open from the root without following links, so a component
// swapped for a link after the checks cannot carry the write elsewhere. The folders of the last
// file stay held for the next one; before each file the writer checks that its folder's path
// still leads there, and walks down again (refusing a link made since) when it does not.
//
// A reader that writes one file at a time uses begin, write and finish. One that writes several
// at once opens each as a PendingFile, in entry order, writes their data from any threads, and
// places them, in entry order again: the decisions (names, the policy, failures) are the same.
//
// ExtractionRun drives the writer for readers that hand over one file after another (zip, tar,
// 7z). Its use:
//   root = prepareRoot(destination); ExtractionRun run(archive, root, selection, ..., existsMessage);
//   run.planNames(entries, describe);   see EntryNames: where each entry is written
//   each folder entry:  if (run.isSelected(path)) run.createFolder(path);
//   each file entry:    if (run.isSelected(path) && run.beginFile(path)) {   false: skipped
//                         run.write(...) as often as needed; run.finishFile(path, modified); }
//   return run.finish(entries, archiveBytes);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/status.h"
#include "engine/core/types.h"
#include "engine/extract/entry_names.h"

namespace tolzeb {

inline constexpr wchar_t kReplacementSuffix[] = L".zebtmp";

// The temporary names of the files a writer has open, as compared paths: never taken for the
// leftovers of a killed run.
struct OpenTemporaries {
  std::mutex mutex;
  std::set<std::wstring> keys;
};

// A file opened under its temporary name and not yet placed. Its data may be written from any
// thread; one destroyed before it is placed is deleted.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { discard(); }

  bool isOpen() const { return parent_ != nullptr; }
  Status writeAt(uint64_t offset, const void* data, uint64_t length) const {
    return length == 0 ? Status() : file_.writeAt(offset, data, length);
  }
  // Closes the file and deletes it, if it is still under its temporary name.
  void discard();

 private:
  friend class ExtractedFileWriter;
  UniqueHandle file_;
  // The folder that holds it, the target's name, the name it is written under (a ".zebtmp"), and
  // whether an item held the target's name when it was opened.
  std::shared_ptr<const HeldDirectory> parent_;
  std::wstring targetName_;
  std::wstring openedName_;
  bool replacing_ = false;
  // Where the temporary name is listed while the file is open under it.
  std::shared_ptr<OpenTemporaries> listedIn_;
  std::wstring listedKey_;
  void unlist();
};

class ExtractedFileWriter {
 public:
  // `root` is the extraction root as a full path; every target lies below it. `existsMessage`
  // starts the code-10 failure of policy fail; the target's path follows it.
  ExtractedFileWriter(std::wstring root, const ExtractOptions& options, std::wstring existsMessage);
  // The writer keeps a reference to the options, which must outlive it.
  ExtractedFileWriter(std::wstring root, ExtractOptions&& options, std::wstring existsMessage) = delete;
  ExtractedFileWriter(const ExtractedFileWriter&) = delete;
  ExtractedFileWriter& operator=(const ExtractedFileWriter&) = delete;

  // The archive being read: a target that is this very file (by the file system's identity,
  // another spelling or a hard link included) is refused with code 9 rather than replaced, and
  // no leftover temporary by its name is deleted. Set before the first file.
  void keepIntact(std::wstring archivePath) { archivePath_ = std::move(archivePath); }

  // Creates the folder `target` and any missing folders above it.
  Status createFolder(const std::wstring& target);

  // Creates the target's parent folders and opens `file` to write, unless the policy skips an
  // existing target: then false, and nothing was touched. `file` must not be open.
  Result<bool> open(const std::wstring& target, PendingFile& file);
  // Closes the file and puts it in place; the time (FILETIME, 0 = none) and the attribute word
  // (0 = none) are restored as the options say. A new file whose name was taken while it was
  // written goes by the policy: fail is code 10, skip drops the file and succeeds. `file` is
  // closed afterwards in every case.
  Status place(PendingFile& file, uint64_t modified, uint32_t attributes) {
    TOLZEB_ASSIGN_OR_RETURN(const PlacedFile placed, move(file));
    restore(placed, modified, attributes);
    return {};
  }
  // The two halves of place, for a writer that restores times on other threads: the move, which
  // decides (a file the policy drops leaves `folder` null), and the restoring, which may run on
  // any thread and whose failures are not reported, the data being complete.
  struct PlacedFile {
    std::shared_ptr<const HeldDirectory> folder;
    std::wstring name;
  };
  Result<PlacedFile> move(PendingFile& file);
  void restore(const PlacedFile& placed, uint64_t modified, uint32_t attributes) const;

  // One file at a time: open, write at the current position, place; discardUnfinished deletes
  // the one being written, if any.
  Result<bool> begin(const std::wstring& target) {
    discardUnfinished();
    return open(target, current_);
  }
  Status write(const void* data, uint64_t length) {
    return length == 0 ? Status() : current_.file_.writeAll(data, length);
  }
  // `length` zero bytes as a hole: the file is extended, nothing is written.
  Status skip(uint64_t length);
  Status finish(uint64_t modified, uint32_t attributes) { return place(current_, modified, attributes); }
  void discardUnfinished() { current_.discard(); }

 private:
  // The target's folder components below the root and its own name; a target not below the
  // root is refused.
  Status splitBelowRoot(const std::wstring& target, std::vector<std::wstring>& folders, std::wstring& name) const;
  // The folder below the root that `folders` names, made when missing, each step opened without
  // following a link. Reuses what the last call held as far as its path still leads there.
  Result<std::shared_ptr<const HeldDirectory>> holdFolder(const std::vector<std::wstring>& folders);
  // Moves the finished file over whatever holds the target's name.
  static Status replaceTarget(const PendingFile& file);
  // Deletes a file that an earlier, killed extraction left under a temporary name; a failure
  // leaves it to be stepped around.
  void removeLeftoverTemporary(const HeldDirectory& parent, const std::wstring& name) const;
  bool isOpenTemporary(const std::wstring& key) const;
  bool isArchiveRead(const std::wstring& path) const;

  std::wstring root_;
  const ExtractOptions& options_;
  std::wstring existsMessage_;
  std::wstring archivePath_;
  // held_[0] is the root; held_[i + 1] is the folder heldNames_[i] inside held_[i]. Past
  // kHeldDepth levels the rest of a path is held as one step, so that a deep tree does not take
  // a descriptor per level.
  std::vector<std::shared_ptr<const HeldDirectory>> held_;
  std::vector<std::wstring> heldNames_;
  // The targets this run opened whose names end like a temporary name, as compared paths: a file
  // of the archive itself, never taken for a leftover.
  std::set<std::wstring> lookalikesWritten_;
  std::shared_ptr<OpenTemporaries> openTemporaries_ = std::make_shared<OpenTemporaries>();
  PendingFile current_;
};

class ExtractionRun {
 public:
  // `archive` is the file being read, never replaced; `root` comes from prepareRoot. The totals
  // are those of the progress reports.
  ExtractionRun(const std::wstring& archive, const std::wstring& root, const std::vector<std::wstring>& selection,
                const ExtractOptions& options, const ProgressCallback& progress, uint64_t bytesTotal,
                uint64_t itemsTotal, std::wstring existsMessage);

  // The destination as a full path, created when missing. A file there: code 2.
  static Result<std::wstring> prepareRoot(const std::wstring& destination);

  // Every entry the reader holds, before the first is written: names Windows cannot hold are
  // written under stand-ins (EntryNames), each listed in the statistics.
  template <typename Entries, typename Describe>
  void planNames(const Entries& entries, Describe describe) {
    names_ = EntryNames::plan(entries, describe);
  }

  // Whether the entry is to be extracted; notes that the selection matched something.
  bool isSelected(const std::wstring& entryPath);
  Status createFolder(const std::wstring& entryPath);
  // false when the overwrite policy skips an existing file (counted as an item done).
  Result<bool> beginFile(const std::wstring& entryPath);
  // Each piece is reported, so that a cancel stops a large file within a piece.
  Status write(const void* data, uint64_t length);
  // A hole of a sparse file: `length` zero bytes the file system need not store.
  Status writeHole(uint64_t length);
  // Reports progress as it stands; a callback that answers false cancels (code 6). For work
  // between the pieces, such as a stream decoded ahead to reach an entry.
  Status checkpoint();
  // Puts the file in place and reports progress; a callback that answers false cancels.
  Status finishFile(const std::wstring& entryPath, uint64_t modified);
  uint64_t bytesWritten() const { return stats_.inputBytes; }

  // Fails when a selection matched nothing; otherwise reports Done and returns the statistics.
  // `entries` and `archiveBytes` are the archive's own figures.
  Result<ArchiveStats> finish(uint64_t entries, uint64_t archiveBytes);

 private:
  // The entry's target below the root, through its stand-in when it has one (then listed).
  Result<std::wstring> target(const std::wstring& entryPath);

  std::wstring root_;
  std::set<std::wstring> selection_;
  const ProgressCallback& progress_;
  EntryNames names_;
  ExtractedFileWriter writer_;
  Stopwatch stopwatch_;
  Progress report_;
  ArchiveStats stats_;
  bool anySelected_ = false;
};

}  // namespace tolzeb
