// The one way every file this system writes reaches its name, and the one way a run moves or deletes
// a file of its own afterwards: new archives of every format, split parts, merged archives, archives
// given a new recovery record by copy, and every extracted file. Three members, each with the
// guarantee written at it:
//   OutputTarget  claims the name an output is to take, and says what may stand there;
//   StagedFile    holds the output apart (without a name, or under one of its own) until it takes its name;
//   OwnFile       a file the run made or found, moved or deleted only while its name holds it.
//
// The rules they keep:
// - An output's name may hold nothing or a regular file; a folder, a link, a named pipe, a socket
//   or a device there is refused by name (code 10) and never written through or renamed over.
// - Only the regular file that stood at the name when the run claimed it may be replaced, that very
//   file (by identity, not by name); an output claimed to take a free name replaces nothing at all.
//   A name that was free is taken only while it is still free. Whatever appeared or changed there
//   meanwhile is left as it is, and the output is not placed there.
// - Files are told apart by identity, never by name: a file the run made or noted is moved or
//   deleted only while its name still holds it. Each such step looks, then acts: two calls, between
//   which only an item put at that very name could take the file's place. A move then moves that
//   item (it never deletes or replaces anything); a delete, on Windows, goes through the handle that
//   looked (HeldDirectory::removeFile says how closely each platform keeps to that).
// - An output is staged where the system itself removes it should the run end before placing it, a
//   kill included (HeldDirectory: POSIX without a name, Windows marked for deletion), wherever the
//   file system allows. Where it must have a name, the staging name is "<name>.<16 hex
//   digits><suffix>", from 64 random bits, and the file is created exclusively: no other run or user
//   can already hold it. Each name is drawn afresh, so one seen tells nothing of the next. A failure
//   of the system's random source fails the run; it is never made up for with a fixed number.
// - The output's bytes reach the disk before it replaces a file, and before an output that is to
//   be on disk takes its name. Once it has taken its name, nothing deletes it: a later failure (the
//   move not confirmed on disk, a close that reports a lost write) is told as such, the output in
//   place.
// - No step changes two things at once, so a kill during one leaves only this: an output staged
//   under a name of its own (where the file system offers nothing better, or between the two steps
//   of replacing a file on POSIX: named, then moved), which no later run takes for its own; a file an
//   OwnFile step was moving, under one of its two names; or a protected file an extracted file was
//   about to replace, with its attributes cleared (StagedFile::commit). A run of several steps says
//   what its own kill leaves (part_set.h).
//
// Use:
//   TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(path));       at the run's start
//   TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, StagedFile::create(std::move(target), kPartialSuffix));
//   write through staged.file()                         a failure just returns: the staging file goes
//   TOLZEB_TRY(staged.commit(StagedFile::Durability::onDisk));
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
#include "engine/core/output_name.h"
#include "engine/core/status.h"

namespace tolzeb {

// Staging suffixes: archives, parts and merged archives; extracted files.
inline constexpr wchar_t kPartialSuffix[] = L".partial";
inline constexpr wchar_t kReplacementSuffix[] = L".zebtmp";

// An output's name, held in its folder, with what may stand there. A claim looks and writes
// nothing; a kill leaves nothing of it.
class OutputTarget {
 public:
  // The folder that holds the output's path is opened as given (links followed); the final name is
  // looked at itself. A regular file there is noted as the one the output may replace; or, for an
  // output that replaces nothing (OutputName::nextFreeName), anything there sends it to the next
  // name it is given.
  static Result<OutputTarget> claim(const OutputName& output);
  // The same for an output that replaces nothing, `name` in a folder already held; `shownPath`
  // names it in messages. Without `nextFreeName` a name found taken has no next one (code 10).
  static Result<OutputTarget> claimFree(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                        std::wstring shownPath, std::function<std::wstring()> nextFreeName);
  // `name` in a folder already held, the regular file there noted; `shownPath` names it in
  // messages. `spared` is a file that must never be replaced (the archive being read): found at the
  // name, now or at the commit, it fails with code 9.
  static Result<OutputTarget> claimIn(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                      std::wstring shownPath, std::optional<FileIdentity> spared = std::nullopt);
  // The same for a name the caller has just examined in that folder: `found` is what stood there.
  static Result<OutputTarget> claimExamined(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                            std::wstring shownPath, const HeldDirectory::ItemFacts& found,
                                            std::optional<FileIdentity> spared = std::nullopt);
  // The same for a name held by HeldDirectory::holdItem: a regular file it holds is held on until the
  // commit replaces it, which then looks at the name no more (Protected::replaced); one it refers to
  // is referred to until StagedFile::takeReplacedReference.
  static Result<OutputTarget> claimHeld(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                        std::wstring shownPath, HeldDirectory::HeldItem found,
                                        std::optional<FileIdentity> spared = std::nullopt);

  // The name the output goes for now, as a path: the one claimed, or, for an output that replaces
  // nothing, the last one it was sent to.
  const std::wstring& path() const { return path_; }
  const std::shared_ptr<const HeldDirectory>& folder() const { return folder_; }
  const std::wstring& name() const { return name_; }
  // The regular file that stood at the name when it was claimed, if one did and may be replaced.
  const std::optional<FileIdentity>& standing() const { return standing_; }

 private:
  friend class StagedFile;
  bool replacesNothing() const { return static_cast<bool>(nextFreeName_); }
  // Sends an output that replaces nothing to the next name it is given; code 10 when none is left.
  Status moveOnFromTakenName();

  std::shared_ptr<const HeldDirectory> folder_;
  std::wstring name_;
  std::wstring path_;
  std::optional<FileIdentity> standing_;
  // That file, kept at its name since the claim where the platform can (holdItem); let go at the commit.
  UniqueHandle held_;
  // Or referred to (HeldDirectory::HeldItem::reference), until the caller takes the reference after the commit.
  UniqueHandle reference_;
  std::optional<FileIdentity> spared_;
  std::function<std::wstring()> nextFreeName_;
  unsigned namesAsked_ = 0;
};

// A file the run made or found, known by its identity, under a name in a held folder: a part of an
// earlier split moved aside while a new set takes the part names, a new part withdrawn when the set
// cannot be placed. Every step first checks that the name still holds that very file; anything
// else found there fails it with code 10 and is left as it is.
class OwnFile {
 public:
  OwnFile(std::shared_ptr<const HeldDirectory> folder, std::wstring name, FileIdentity identity)
      : folder_(std::move(folder)), name_(std::move(name)), identity_(identity) {}

  const std::wstring& name() const { return name_; }
  const FileIdentity& identity() const { return identity_; }

  // Moves the file to `to` in the same folder, only while nothing holds `to` (code 10 naming `to`;
  // the file stays). With `durable` it returns once the move is on disk. A kill leaves the file
  // under one of the two names. Afterwards name() is `to`.
  Status moveTo(const std::wstring& to, bool durable);
  // Moves it the same way to a staging name of its own beside its name ("<name>.<random><suffix>";
  // a name already taken is stepped around): for a run that keeps a file it supersedes until its
  // own output stands, so as to put it back should the output not be placed.
  Status moveAside(const wchar_t* suffix);
  // Deletes the file while its name still holds it (HeldDirectory::removeFile); one already gone
  // counts as deleted.
  Status remove() const;

 private:
  std::shared_ptr<const HeldDirectory> folder_;
  std::wstring name_;
  FileIdentity identity_;
};

struct StagedAtFreeName;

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

  // Creates the staging file in the target's folder: without a name where the file system allows
  // (POSIX), else as "<name>.<random><suffix>" beside the target, exclusively (a name at the length
  // limit gives up its end for the random part and the suffix; a name already taken is stepped
  // around, up to 100 times; a failure of the system's random source fails the call), on Windows
  // marked for deletion until it is placed. Only where neither is offered does a kill from here on
  // until the commit leave the file under its staging name.
  static Result<StagedFile> create(OutputTarget target, const wchar_t* suffix);
  // The same for an output that takes the name `name` in `folder` only while nothing stands there:
  // nothing when something does (no file made, a link there not followed; the caller looks at what).
  // Where no kill can leave it there (HeldDirectory::claimFreeName: Windows, on a volume that marks a
  // file for deletion as it makes it), the file is made at the name itself, so that one lookup of the
  // name is all a new file costs; placing it is keeping it where it is. Elsewhere it is staged as
  // create() stages it and moved to the name only while nothing stands there. A name found taken
  // comes with what stands there where the look told it, so that the caller need not look again.
  static Result<StagedAtFreeName> createAtFreeName(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                                   std::wstring shownPath, const wchar_t* suffix);

  bool isOpen() const { return isValidHandle(file_); }
  const UniqueHandle& file() const { return file_; }
  const OutputTarget& target() const { return target_; }
  // The file's name in the target's folder: its staging name, the target's own name while it is
  // staged there, empty while it has none.
  const std::wstring& stagingName() const { return stagingName_; }
  // That file at the target's name, once committed after finish(), which noted its identity: for a
  // run that withdraws it should a later step fail. Nothing for a file committed while open, which
  // no identity was noted for.
  std::optional<OwnFile> committed() const {
    if (!identity_) return std::nullopt;
    return OwnFile(target_.folder_, target_.name_, *identity_);
  }
  // The reference to the file a commit replaced, where the claim took one (claimHeld); empty
  // otherwise. The replaced file is freed once it closes, on whichever thread closes it: a caller
  // placing many files closes them elsewhere, not on the thread that moves them.
  UniqueHandle takeReplacedReference() { return std::move(target_.reference_); }

  // Gives the file a staging name if it has none, flushes it when asked to be on disk, notes its
  // identity and closes it; it stays staged, under its staging name, until it is committed or
  // discarded (a kill leaves it there). For a run that stages several outputs before it places any.
  // A failure discards it.
  Status finish(Durability durability);
  // Sends the file's bytes to the disk now, so that the commit need not wait for it: for a writer
  // that flushes files side by side, on any thread but the commit's. A failure is kept for the
  // commit, which fails with it.
  void flushAhead();
  // Puts the file at the target's name, in one move: over the file that stood there when the name
  // was claimed, or to a name that is still free (for an output that replaces nothing, the next
  // name it is given while the one it goes for is taken). Anything else there now (a new item,
  // another file, a folder, a link) is left as it is and fails with code 10 naming the target.
  // Before the move the file's bytes go to the disk when it is to be on disk or replaces a file. A
  // file still open moves through its handle (HeldDirectory) and is closed once it stands at its
  // name; one staged by finish() moves by name, and must still be the one this run made (code 5
  // otherwise: it is neither moved nor deleted). Every failure before the move deletes the staging
  // file and leaves the file at the name as it stood; for Protected::replaced that includes its
  // attributes, cleared right before the move and put back when the move fails, and should they not
  // go back the failure says which stay cleared and why. A kill between the clearing and the move
  // leaves them cleared. A failure after the move (onDisk: the move not confirmed on disk; the close)
  // deletes nothing and says that the file is in place. A file held at its name since the claim
  // (OutputTarget::claimHeld) could not have left it: it is not looked at again, but let go right
  // before the move, which its hold would refuse.
  Status commit(Durability durability, Protected protectedFile = Protected::refused);
  // Deletes the file, through its handle while it is open, otherwise while its name still holds
  // it, and closes it. Never after the commit has moved it.
  void discard();

 private:
  // Where the staging file is while it is open.
  enum class Staging {
    unnamed,  // without a name (POSIX)
    named,    // under stagingName_, a name of its own
    atName,   // at the target's own name, marked for deletion (Windows)
  };
  // Flushes the file unless flushAhead did; a failure discards it.
  Status flushBeforeMove();
  // Gives a file without a name the staging name it is to move from; where the file system gives
  // no second names, a copy under such a name takes its place.
  Status giveStagingName();
  // A staging name, drawn afresh; `attempt` counts the names found taken.
  Result<std::wstring> nextStagingName() const;
  // Moves the staged file to `to`, through its handle while it is open.
  Status moveStaged(const std::wstring& to, bool replace);
  // The move to a name that is free, stepping on to the next name for an output that replaces nothing.
  Status moveToFreeName();
  // The move over the file that stood at the name when it was claimed.
  Status replaceStanding(Protected protectedFile);
  // What to say when something took the target's name while the file was written.
  Failure takenMeanwhile(const HeldDirectory& folder) const;
  // The failure of a step after the move, said as such: the file stands at its name.
  Failure inPlace(Failure failure) const;
  // A failure of a call on the open file, which names no file, named by the target.
  Failure named(Failure failure) const;

  OutputTarget target_;
  UniqueHandle file_;
  Staging staging_ = Staging::named;
  std::wstring stagingName_;
  const wchar_t* suffix_ = L"";
  std::optional<FileIdentity> identity_;  // noted by finish()
  bool placed_ = true;                    // nothing of ours stands apart from the target's name
  bool onDisk_ = false;                   // the commit under way is to be on disk
  bool flushedAhead_ = false;
  Status aheadFlush_;
};

// What StagedFile::createAtFreeName made: the staged file at a free name, or what stands at a taken
// one where the look told it.
struct StagedAtFreeName {
  std::optional<StagedFile> staged;
  std::optional<HeldDirectory::ItemFacts> found;
};

// Whether `candidate` is the name of a staging file for the output `name` with `suffix`: the
// staging file of a run writing that output now, or left by one killed before its end.
bool isStagingNameOf(const std::wstring& candidate, const std::wstring& name, const wchar_t* suffix);

}  // namespace tolzeb
