// What every extractor shares once it has an entry's bytes: the overwrite policy, writing each
// file and putting it in place, restoring its time, counting, progress and cancellation.
//
// ExtractedFileWriter decides where each file goes and puts it there, through the staging and
// commit step every output of the system takes (staged_file.h): each file is written under a
// staging name of its own ("<name>.<random>.zebtmp") and moved to its name once complete, so
// whatever moment the extraction is stopped at, the final name never holds a partial file, and no
// file is ever deleted for its name. A new file takes a name that is still free (one taken
// meanwhile goes by the overwrite policy, and is never replaced); a file that replaces an existing
// one (as the policy allows) replaces that very file only, and the old contents survive until the
// move is on disk. The archive being read is never replaced, whatever the entry. A file left
// unfinished (a failure, a cancel, the writer's end) is deleted.
//
// Nothing is written through a link or reparse point below the root: a link already there, on
// the way to a target or at the target itself, is refused with code 10, as is a pipe, socket or
// device at a target. Files are created, moved and given their time inside their folder held open
// from the root without following links, so a component swapped for a link after the checks cannot
// carry the write elsewhere. The folders of the last file stay held for the next one; before each
// file the writer checks that its folder's path still leads there, and walks down again (refusing a
// link made since) when it does not.
//
// With ExtractOptions::entryAs the one entry selected goes to the name it gives in the root, not
// to its own path, the same way a new file or folder takes a free name: it replaces nothing, and
// while the name is taken it goes for the next one; no folder on the entry's path is made.
//
// The writer notes every folder it makes, the destination itself included. A run that ends
// without keepFolders() (a failure, a cancel) removes those still empty as it goes, deepest first;
// a folder that holds anything, or that is no longer the one it made, stays.
//
// A reader that writes one file at a time uses begin, write and finish. One that writes several
// at once opens each as a PendingFile, in entry order, writes their data from any threads, and
// places them, in entry order again: the decisions (names, the policy, failures) are the same.
//
// ExtractionRun drives the writer for readers that hand over one file after another (zip, tar,
// 7z). Its use:
//   root = prepareRoot(destination); ExtractionRun run(archive, std::move(root), selection, ..., existsMessage);
//   TOLZEB_TRY(run.planNames(entries, describe));   see EntryNames: where each entry is written
//   each folder entry:  if (run.isSelected(path)) run.createFolder(path);
//   each file entry:    if (run.isSelected(path) && run.beginFile(path)) {   false: skipped
//                         run.write(...) as often as needed; run.finishFile(path, modified, attributes); }
//   return run.finish(entries, archiveBytes);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
#include "engine/core/output_name.h"
#include "engine/core/staged_file.h"
#include "engine/core/status.h"
#include "engine/core/types.h"
#include "engine/extract/entry_names.h"
#include "engine/extract/replaced_files.h"

namespace tolzeb {

// A file opened under its staging name and not yet placed. Its data may be written from any
// thread, one piece after another; one destroyed before it is placed is deleted.
class PendingFile {
 public:
  bool isOpen() const { return staged_.isOpen(); }
  // Writes the file's next bytes, where the last write ended: no seek, no offset to keep. A
  // failure names the file being written: its handle knows no name.
  Status append(const void* data, uint64_t length) const {
    return length == 0 ? Status() : named(staged_.file().writeAll(data, length));
  }
  // Closes the file and deletes it, while its staging name still holds it.
  void discard() { staged_.discard(); }
  // `length` zero bytes as a hole: the file is extended, nothing is written.
  Status appendHole(uint64_t length) const;
  // A file that replaces another sends its bytes to the disk before it takes the other's place:
  // flushed ahead, files written side by side are flushed side by side, not one by one at the move.
  // One that may be taken for the file there is compared, not moved, and needs no flush.
  bool flushesAhead() const { return replaces() && !mayAdoptStanding_; }
  void flushAheadIfReplacing() {
    if (flushesAhead()) staged_.flushAhead();
  }
  // Whether the file replaces one that stood at its name when it was opened.
  bool replaces() const { return staged_.target().standing().has_value(); }
  // Its target's full path.
  const std::wstring& targetPath() const { return staged_.target().path(); }

 private:
  friend class ExtractedFileWriter;
  Status named(Status status) const {
    if (status.failed()) return concerningFile(std::move(status).failure(), staged_.target().name());
    return status;
  }
  StagedFile staged_;
  // The target held a file when opened, which this one is taken for when the two hold the same
  // bytes (ExtractOptions::adoptIdenticalFiles).
  bool mayAdoptStanding_ = false;
  // How giving the file its time and attributes went (ExtractedFileWriter::stamp).
  Status stamped_;
};

// The folder a run extracts into, as ExtractionRun::prepareRoot settles it: its full path and, for
// a destination that must be a new folder, the folder the run made there, held open from the
// moment it was made, so that nothing but that very folder is written into. Moved, never copied:
// a copy would keep the folder held, and a run that fails could not remove it.
struct PreparedRoot {
  // A folder written into as it stands, made when missing.
  PreparedRoot(std::wstring path) : path(std::move(path)) {}
  PreparedRoot(PreparedRoot&&) = default;
  PreparedRoot& operator=(PreparedRoot&&) = default;
  PreparedRoot(const PreparedRoot&) = delete;
  PreparedRoot& operator=(const PreparedRoot&) = delete;

  struct Made {
    std::shared_ptr<const HeldDirectory> folder;
    std::wstring parent;  // where it was made, and under what name
    std::wstring name;
    FileIdentity identity;
  };
  std::wstring path;
  std::optional<Made> made;
};

class ExtractedFileWriter {
 public:
  // `root` is the extraction root as a full path; every target lies below it. `archivePath` is the
  // archive being read: a target that is this very file (by the file system's identity, another
  // spelling or a hard link included) is refused with code 9 rather than replaced. `existsMessage`
  // starts the code-10 failure of policy fail; the target's path follows it.
  // A root this run made (root.made) is counted among the folders it made.
  ExtractedFileWriter(PreparedRoot root, const std::wstring& archivePath, const ExtractOptions& options,
                      std::wstring existsMessage);
  // The writer keeps a reference to the options, which must outlive it.
  ExtractedFileWriter(PreparedRoot root, const std::wstring& archivePath, ExtractOptions&& options,
                      std::wstring existsMessage) = delete;
  ExtractedFileWriter(const ExtractedFileWriter&) = delete;
  ExtractedFileWriter& operator=(const ExtractedFileWriter&) = delete;
  // Without keepFolders(), the folders it made and that are still empty go.
  ~ExtractedFileWriter();

  // Creates the root when it is missing.
  Status createRoot();
  // Creates the folder `target` and any missing folders above it.
  Status createFolder(const std::wstring& target);
  // The run succeeded: the folders it made stay, empty or not.
  void keepFolders() { keepFolders_ = true; }

  // Creates the target's parent folders and opens `file` to write, unless the policy skips an
  // existing target: then false, and nothing was touched. With ExtractOptions::adoptIdenticalFiles
  // a regular file there is written all the same, to be compared when it is moved. `file` must not
  // be open.
  Result<bool> open(const std::wstring& target, PendingFile& file);
  // Closes the file and puts it in place; the time (FILETIME, 0 = none) and the attribute word
  // (0 = none) are restored as the options say. True once the file stands at its name. A target
  // that changed while the file was written goes by the policy: skip drops the file and gives
  // false, the others fail with code 10. A file that may adopt the one standing there (open) is
  // dropped instead when the two hold the same bytes, and gives true: the file there is the run's;
  // otherwise the policy decides as above. `file` is closed afterwards in every case.
  Result<bool> place(PendingFile& file, uint64_t modified, uint32_t attributes) {
    stamp(file, modified, attributes);
    return move(file);
  }
  // The two steps of place, for a writer that writes files on other threads: the time and the
  // attributes, given through the open file once its last byte is written (the move keeps them),
  // on any thread but the move's; the move, which decides, and closes the file. A time or
  // attributes the file system refuses do not stop the run, the data being complete: the file
  // is noted among unstamped() once it is placed.
  void stamp(PendingFile& file, uint64_t modified, uint32_t attributes) const;
  Result<bool> move(PendingFile& file);

  // One file at a time: open, write at the current position, place; discardUnfinished deletes
  // the one being written, if any.
  Result<bool> begin(const std::wstring& target) {
    discardUnfinished();
    return open(target, current_);
  }
  Status write(const void* data, uint64_t length) { return current_.append(data, length); }
  // `length` zero bytes as a hole: the file is extended, nothing is written.
  Status skip(uint64_t length) { return current_.appendHole(length); }
  Result<bool> finish(uint64_t modified, uint32_t attributes) { return place(current_, modified, attributes); }
  void discardUnfinished() { current_.discard(); }

  // What the run did not do as the archive says, so far: the files the skip policy left out for
  // a file of their name (found by open or by the move), and the files placed without the time or
  // attributes they were given, in the order placed.
  uint64_t skippedExisting() const { return skippedExisting_; }
  std::vector<UnstampedFile>& unstamped() { return unstamped_; }

 private:
  // For ExtractOptions::entryAs: the file opened, or the folder made, under the name it gives.
  Result<bool> openAsEntry(PendingFile& file);
  Status createFolderAsEntry();
  // The target's folder components below the root and its own name; a target not below the
  // root is refused.
  Status splitBelowRoot(const std::wstring& target, std::vector<std::wstring>& folders, std::wstring& name) const;
  // The root, made when missing from the nearest folder above it that exists.
  Result<std::shared_ptr<const HeldDirectory>> holdRoot();
  // The folder below the root that `folders` names, made when missing, each step opened without
  // following a link. Reuses what the last call held as far as its path still leads there.
  Result<std::shared_ptr<const HeldDirectory>> holdFolder(const std::vector<std::wstring>& folders);
  // The folders `below` names under `step` (components split at the separator), each made when
  // missing and opened without following a link; their identities appended to `identities` if given.
  Result<std::shared_ptr<const HeldDirectory>> walkDown(std::shared_ptr<const HeldDirectory> step,
                                                        std::wstring_view below,
                                                        std::vector<FileIdentity>* identities = nullptr);
  // The folder the rest of the path `wanted` names (past kHeldDepth), reached from the deepest one
  // held through the folder both share; null when they share none, or the way up is not the way
  // they were walked down, or a folder on it moved: then the caller walks down anew.
  Result<std::shared_ptr<const HeldDirectory>> moveAlongTheRest(const std::wstring& wanted);
  // `name` in `parent`, made when missing; a folder this call made is noted.
  Result<std::shared_ptr<const HeldDirectory>> holdChild(const std::shared_ptr<const HeldDirectory>& parent,
                                                         const std::wstring& name);
  void noteMade(const std::shared_ptr<const HeldDirectory>& parent, const std::wstring& name);
  void removeFoldersLeftEmpty();

  std::wstring root_;
  std::shared_ptr<const HeldDirectory> madeRoot_;  // the new root, until holdRoot hands it on
  const ExtractOptions& options_;
  std::wstring existsMessage_;
  std::optional<FileIdentity> archive_;
  // held_[0] is the root; held_[i + 1] is the folder heldNames_[i] inside held_[i]. Past
  // kHeldDepth levels the rest of a path is held as one step, so that a deep tree does not take
  // a descriptor per level.
  std::vector<std::shared_ptr<const HeldDirectory>> held_;
  std::vector<std::wstring> heldNames_;
  // The identity of each folder of that last step, from the top of it down: the way back up.
  std::vector<FileIdentity> restIdentities_;
  // The folders this writer made, in the order it made them. Their folders are named, not held:
  // a tree of thousands of folders would otherwise hold as many open, past the process's limit.
  // One made inside a folder this writer made names that folder by its place in the list, not by
  // its path: a path for every folder of a deep tree would cost memory in the square of its depth.
  struct MadeFolder {
    static constexpr size_t kNotMadeHere = SIZE_MAX;
    size_t madeParent = kNotMadeHere;  // its folder's place in made_, when this writer made that one
    std::wstring parent;               // else its folder's path
    std::wstring name;
    FileIdentity identity;
  };
  struct IdentityHash {
    size_t operator()(const FileIdentity& id) const {
      return std::hash<uint64_t>()(id.file ^ (id.volume * 0x9E3779B97F4A7C15ull) ^ (id.fileHigh << 1));
    }
  };
  void noteMadeFolder(MadeFolder folder);
  // The path of the folder made_[index] was made in.
  std::wstring parentPathOf(size_t index) const;
  std::vector<MadeFolder> made_;
  // Each made folder's place in made_, by identity; the last one made of an identity wins.
  std::unordered_map<FileIdentity, size_t, IdentityHash> madeByIdentity_;
  bool keepFolders_ = false;
  uint64_t skippedExisting_ = 0;
  // The last name was found taken by a lookup that did not tell what stands there (open), or that did
  // not refer to the file the policy replaces.
  bool lookAtTakenNameFirst_ = false;
  std::vector<UnstampedFile> unstamped_;
  PendingFile current_;
  // The files the moves replaced, freed off the placing thread.
  ReplacedFiles replaced_;
};

class FilesPlacedInOrder;

// `failure`, saying that the run had put `files` files in place in full: a failure deletes only
// the file being written, so those stay.
Failure keepingFiles(Failure failure, uint64_t files);

class ExtractionRun {
 public:
  // `archive` is the file being read, never replaced; `root` comes from prepareRoot. The totals
  // are those of the progress reports.
  ExtractionRun(const std::wstring& archive, PreparedRoot root, const std::vector<std::wstring>& selection,
                const ExtractOptions& options, const ProgressCallback& progress, uint64_t bytesTotal,
                uint64_t itemsTotal, std::wstring existsMessage);
  ~ExtractionRun();

  // The destination as a full path; the run creates it when missing. A file there: code 2.
  // A destination with nextFreeName must be a new folder: it is made here, in one step that fails
  // when anything stands at the name (whoever put it there, however late), and then at the names
  // nextFreeName gives, one after another (a name in the same folder); none left fails with code 10.
  // The run writes into the folder made and into nothing else, and removes it again, when still
  // empty, if the run fails.
  static Result<PreparedRoot> prepareRoot(const OutputName& destination);

  // Every entry the reader holds, before the first is written: names Windows cannot hold, or not
  // beside another entry's, are written under stand-ins (EntryNames), each listed in the statistics
  // with its reason; an entry the plan cannot place is listed and skipped as createFolder and
  // beginFile say. A callback that answers false meanwhile cancels (code 6) before anything is written.
  template <typename Entries, typename Describe>
  Status planNames(const Entries& entries, Describe describe) {
    TOLZEB_ASSIGN_OR_RETURN(
        names_,
        EntryNames::plan(entries, describe, EntryPulse(progress_, report_, &stopwatch_, L"Extraction canceled")));
    return {};
  }

  // The entry at `entryPath` is stored from a root as `storedName` (storedFromRoot): wherever it is
  // written, it is listed among the renamed entries for that reason, under its stored name.
  void noteStoredFromRoot(const std::wstring& entryPath, const std::wstring& storedName) {
    storedFromRoot_[entryPath] = storedName;
  }

  // Whether the entry is to be extracted; notes that the selection matched something.
  bool isSelected(const std::wstring& entryPath);
  // A folder the plan cannot place is listed and not made. Reports the folder as an item done; a
  // callback that answers false cancels.
  Status createFolder(const std::wstring& entryPath);
  // false when the overwrite policy skips an existing file, or the plan cannot place the entry
  // (either counted as an item done).
  Result<bool> beginFile(const std::wstring& entryPath);
  // Each piece is reported, so that a cancel stops a large file within a piece.
  Status write(const void* data, uint64_t length);
  // A hole of a sparse file: `length` zero bytes the file system need not store.
  Status writeHole(uint64_t length);
  // Reports progress as it stands; a callback that answers false cancels (code 6). For work
  // between the pieces, such as a stream decoded ahead to reach an entry.
  Status checkpoint();
  // Puts the file in place with its time (FILETIME, 0 = none) and Windows attribute word, now or,
  // once a file that replaces another was finished, in turn with the files around it
  // (placing_in_order.h); reports progress; a callback that answers false cancels.
  Status finishFile(const std::wstring& entryPath, uint64_t modified, uint32_t attributes);
  uint64_t bytesWritten() const { return stats_.inputBytes; }

  // Places the files still waiting; fails when a selection matched nothing; otherwise makes sure
  // the destination exists, reports Done and returns the statistics. `entries` and `archiveBytes`
  // are the archive's own figures. A run that fails, here or before, removes the folders it made
  // and left empty.
  Result<ArchiveStats> finish(uint64_t entries, uint64_t archiveBytes);
  // What the run ends with: `result`, or, for a failure, the files finished before it placed and
  // the failure saying how many files the run had put in place.
  Result<ArchiveStats> ended(Result<ArchiveStats> result);

 private:
  // The entry's target below the root, through its stand-in when it has one (then listed); none
  // when the plan cannot place it (then listed too).
  Result<std::optional<std::wstring>> target(const std::wstring& entryPath);

  std::wstring rootPath_;
  std::optional<ExtractionRoot> root_;  // resolved at the first target
  std::set<std::wstring> selection_;
  std::map<std::wstring, std::wstring> storedFromRoot_;  // entry path -> its name as stored, from a root
  const ProgressCallback& progress_;
  EntryNames names_;
  ExtractedFileWriter writer_;
  std::unique_ptr<FilesPlacedInOrder> files_;  // writes through writer_
  Stopwatch stopwatch_;
  Progress report_;
  ArchiveStats stats_;
  bool anySelected_ = false;
};

}  // namespace tolzeb
