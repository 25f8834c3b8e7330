// The one way every file this system writes reaches its name: new archives of every format, split
// parts, merged archives, archives given a new recovery record by copy, and every extracted file.
//
// The rules it keeps:
// - An output's name may hold nothing or a regular file; a folder, a link, a named pipe, a socket
//   or a device there is refused by name (code 10) and never written through or renamed over.
// - What stood there is noted when the run claims the name. Only that very file (by identity, not
//   by name) may be replaced at the end; a name that was free is taken only while it is still free.
//   Whatever appeared or changed there meanwhile is left as it is, and the output is not placed.
// - The bytes go to a staging file beside the target, "<name>.<random>.<suffix>", created
//   exclusively: no other run or user can already hold it. The run deletes only that file, and only
//   while its name still holds it; nothing is ever deleted because of its name. A run killed before
//   its end leaves its staging file behind; no later run takes it for its own.
// - A commit that fails leaves the file at the name as it stood: its bytes, its name and its
//   attributes. Only an extracted file may replace a read-only, hidden or system one (which Windows
//   refuses to move a file over): the attributes are cleared on that very file (compared by
//   identity through the handle that clears them) right before the move, and put back when the move
//   fails. A kill between the two leaves them cleared; no call changes both at once.
// - A file this system deletes for a run is deleted by identity: only while its name still holds
//   the file the run made or noted (HeldDirectory::removeFile says how closely each platform keeps
//   to that).
//
// Use:
//   TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(path));       at the run's start
//   TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, StagedFile::create(std::move(target), kPartialSuffix));
//   write through staged.file()                         a failure just returns: the staging file goes
//   TOLZEB_TRY(staged.commit(StagedFile::Durability::onDisk));
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
#include "engine/core/status.h"

namespace tolzeb {

// Staging suffixes: archives, parts and merged archives; extracted files.
inline constexpr wchar_t kPartialSuffix[] = L".partial";
inline constexpr wchar_t kReplacementSuffix[] = L".zebtmp";

// An output's name, held in its folder, and the regular file that stood there when it was claimed.
class OutputTarget {
 public:
  // The folder that holds `path` is opened as given (links followed); the final name is looked at
  // itself. A regular file there is noted as the one the output may replace.
  static Result<OutputTarget> claim(const std::wstring& path);
  // The same for the name `name` in a folder already held; `shownPath` names it in messages.
  // `spared` is a file that must never be replaced (the archive being read): found at the name,
  // now or at the commit, it fails with code 9.
  static Result<OutputTarget> claimIn(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                      std::wstring shownPath, std::optional<FileIdentity> spared = std::nullopt);
  // The same for a name the caller has just examined in that folder: `found` is what stood there.
  static Result<OutputTarget> claimExamined(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                            std::wstring shownPath, const HeldDirectory::ItemFacts& found,
                                            std::optional<FileIdentity> spared = std::nullopt);

  const std::wstring& path() const { return path_; }
  const std::shared_ptr<const HeldDirectory>& folder() const { return folder_; }
  const std::wstring& name() const { return name_; }
  // The regular file that stood at the name when it was claimed, if one did.
  const std::optional<FileIdentity>& standing() const { return standing_; }

 private:
  friend class StagedFile;
  std::shared_ptr<const HeldDirectory> folder_;
  std::wstring name_;
  std::wstring path_;
  std::optional<FileIdentity> standing_;
  std::optional<FileIdentity> spared_;
};

// The staging file of one output, deleted when it goes unless it was committed.
class StagedFile {
 public:
  enum class Durability {
    onDisk,  // the file's bytes and its move are on disk when commit returns (archives)
    cached,  // the move is on disk only when it replaces a file (extracted files, many and small)
  };
  // A read-only, hidden or system file at the name, on Windows, where such a file cannot be replaced.
  enum class Protected {
    refused,   // stays as it is, and the move fails (archives, parts and merged archives)
    replaced,  // its attributes are cleared for the move and put back when the move fails (extracted files)
  };

  StagedFile() = default;
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() { discard(); }

  // Creates "<name>.<random>.<suffix>" beside the target, exclusively (a name at the length limit
  // gives up its end for the suffix). Names already taken are stepped around.
  static Result<StagedFile> create(OutputTarget target, const wchar_t* suffix);

  bool isOpen() const { return isValidHandle(file_); }
  const UniqueHandle& file() const { return file_; }
  const OutputTarget& target() const { return target_; }
  const std::wstring& stagingName() const { return stagingName_; }
  // The file this run made, which after the commit stands at the target's name.
  const FileIdentity& identity() const { return identity_; }

  // Flushes the file when asked to be on disk, and closes it; it stays staged, under its staging
  // name, until it is committed or discarded. For a run that stages several outputs before it
  // places any. A failure discards it.
  Status finish(Durability durability);
  // Finishes the file and moves it to the target's name: over the file that stood there when the
  // name was claimed, or to a name that is still free. Anything else there now (a new item, another
  // file, a folder, a link) is left as it is and fails with code 10 naming the target; the staging
  // file is deleted on every failure, and the file at the name is left as it stood.
  Status commit(Durability durability, Protected protectedFile = Protected::refused);
  // Closes the file and deletes it while its name still holds it.
  void discard();

 private:
  // The move over the file that stood at the name when it was claimed.
  Status replaceStanding(Protected protectedFile) const;
  // What to say when something took the target's name while the file was written.
  Failure takenMeanwhile(const HeldDirectory& folder) const;

  OutputTarget target_;
  UniqueHandle file_;
  std::wstring stagingName_;
  FileIdentity identity_;
  bool placed_ = true;  // nothing of ours stands under the staging name
};

// Deletes the file `name` in `folder` only while that name still holds the file `identity` names:
// what this run made or noted, not what was put in its place since (HeldDirectory::removeFile).
void removeOwnFile(const HeldDirectory& folder, const std::wstring& name, const FileIdentity& identity);
// The same for a path.
void removeOwnFile(const std::wstring& path, const FileIdentity& identity);

// Moves the file `from` in `folder` to the name `to` there, only while `from` holds the file
// `identity` names (code 10 otherwise) and nothing holds `to` (code 10, naming `to`). The move is
// on disk when `durable` is set. The look and the move are two calls: only an item put at `from`
// between them could be moved instead, and then it is moved, never deleted.
Status moveOwnFile(const HeldDirectory& folder, const std::wstring& from, const std::wstring& to,
                   const FileIdentity& identity, bool durable);
// Moves the file `name` in `folder`, as moveOwnFile does, to a staging name of its own beside it,
// "<name>.<random>.<suffix>", and gives that name: for a run that keeps a file it supersedes until
// its own output stands, to put it back should the output not be placed.
Result<std::wstring> moveAside(const HeldDirectory& folder, const std::wstring& name, const FileIdentity& identity,
                               const wchar_t* suffix);

// Whether `candidate` is the name of a staging file for the output `name` with `suffix`: the
// staging file of a run writing that output now, or left by one killed before its end.
bool isStagingNameOf(const std::wstring& candidate, const std::wstring& name, const wchar_t* suffix);

// A name beside `target` that no item holds now, "<name>.<random>.<suffix>", for a run that writes
// its output under a name of its own before moving it to one that is free when it is done.
std::wstring freshStagingPath(const std::wstring& target, const wchar_t* suffix);

// Moves a finished file this run made (`from`) to `to`, both in one folder, only while nothing
// stands at `to`; what stands there is left as it is and the move fails with code 10.
Status moveToFreeName(const std::wstring& from, const std::wstring& to);

}  // namespace tolzeb
