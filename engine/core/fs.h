// The file-system layer: every file the system touches goes through here. It owns open files,
// hands absolute paths to the operating system in long-path form and turns every
// operating-system failure into a Failure of one shape:
//   <action> '<path as the caller gave it>': <system text or "unknown error"> (0x<error number>)
// with code 11 for "not found", 10 for "already exists" and 5 for everything else.
// Paths are UTF-16 wide strings on every platform; on POSIX they are converted strictly to UTF-8
// at the system-call boundary (a path with unpaired surrogates fails with code 2), and '/' is
// the only separator there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/file_identity.h"
#include "engine/core/status.h"

namespace tolzeb {

// The separator this platform's paths use: '\' on Windows, '/' on POSIX.
extern const wchar_t kPathSeparator;
// '/' everywhere, and this platform's own separator: on POSIX a backslash is an ordinary name
// character.
inline bool isPathSeparator(wchar_t c) { return c == L'/' || c == kPathSeparator; }
// Whether names that differ only in letter case name the same file (Windows); the folding table
// says which letters (engine/core/name_folding.h).
extern const bool kPathsIgnoreCase;
// Whether the file system drops the trailing dots and spaces of a path's last component, so that
// "name." and "name" are one item (Windows; engine/core/name_as_made.h).
extern const bool kNamesLoseTrailingDotsAndSpaces;

// The size, last-write time and change time (FILETIMEs) of an open file, read through its handle:
// a write by anyone moves at least one of them, so two equal stamps taken around a read vouch that
// the bytes did not change in between, as far as the file system's clock can tell (writes within
// one tick of it may share a time). The change time also moves when only the attributes, the
// permissions or the links of the file do.
struct FileStamp {
  uint64_t size = 0;
  uint64_t lastWrite = 0;
  uint64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// The sole owner of one open file (a Windows HANDLE or a POSIX descriptor). Move-only; closes
// the file when it goes. The handle operations report failures with the text "<handle>" in the
// place of the path, and an invalid handle fails at once with code 5 "Invalid file handle".
class UniqueHandle {
 public:
  using Native = std::intptr_t;
  // The empty state: INVALID_HANDLE_VALUE on Windows (null is invalid too), no descriptor on POSIX.
  static constexpr Native kNone = -1;

  UniqueHandle() = default;
  explicit UniqueHandle(Native native) : native_(native) {}
  UniqueHandle(UniqueHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept;
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { close(); }

  // Closes a valid handle; the object is empty afterwards in every case.
  void close();
  Native native() const { return native_; }

  // Reads up to `length` bytes at `offset`; end of file ends the read early and is no failure,
  // so the count may be short (0 past the end). Requests are at most 256 MiB each.
  Result<uint64_t> readAt(uint64_t offset, void* buffer, uint64_t length) const;
  // As readAt, for a caller that never uses the file position: where the read leaves it is
  // unspecified. POSIX leaves it alone and saves readAt's seek; Windows moves it as readAt does.
  Result<uint64_t> readAtNoSeek(uint64_t offset, void* buffer, uint64_t length) const;
  // Writes everything at the current position.
  Status writeAll(const void* data, uint64_t length) const;
  // Writes everything at `offset`.
  Status writeAt(uint64_t offset, const void* data, uint64_t length) const;
  // Positioned reads and writes leave the file position behind the bytes they moved.
  Result<uint64_t> filePosition() const;
  Result<uint64_t> fileSize() const;
  // Whether the handle holds a regular file: not a folder, pipe, socket, terminal or other device.
  Result<bool> isRegularFile() const;
  // The last-write time of the file itself (through any link it was opened by), as a FILETIME.
  Result<uint64_t> lastWriteTime() const;
  // Sets it (0 leaves it alone). Done once the last byte is written, it stays: later moves keep it.
  Status setLastWriteTime(uint64_t modified) const;
  // Sets the last-write time (0 leaves it alone) and applies the attribute bits as setAttributes
  // does (none of them set: nothing), through the handle: on Windows in one call, which also keeps
  // a read-only attribute from standing in the way of the time. POSIX, for a file the caller made
  // (writable by its owner): read-only takes the owner's write permission; without it, nothing.
  Status setTimeAndAttributes(uint64_t modified, uint32_t attributes) const;
  // What any write to the file moves: see FileStamp.
  Result<FileStamp> stamp() const;
  // Truncates or extends the file; the position is left at the new end.
  Status setFileLength(uint64_t length) const;
  // Extends the file to `length` with zero bytes the file system need not store: Windows is told
  // first that the file is sparse (a file system without sparse files stores them, no failure);
  // POSIX file systems leave such holes unasked. The position is left at the new end.
  Status extendWithHole(uint64_t length) const;
  Status flushFile() const;
  // Which file the handle has open, wherever its name has gone since.
  Result<FileIdentity> identity() const;
  // Copies the file's bytes, its last-write time and its read-only state into `copy`, an empty
  // file open for writing.
  Status copyInto(const UniqueHandle& copy) const;
  // Closes the file as close() does, saying whether the system reported a failure in closing it
  // (a network file system may tell of a failed write only then).
  Status closeReporting();

 private:
  Native native_ = kNone;
};

bool isValidHandle(const UniqueHandle& handle);

// POSIX: what the folders opened below one root share (fs_posix.cpp).
struct HeldChain;

// One file-system item, as statPath and enumerateTree report it.
struct FileInfo {
  std::wstring path;          // statPath: as given; enumerated: joinPath(root, relative location)
  std::wstring relativePath;  // '/'-separated below the enumerated root; empty from statPath
  bool isDirectory = false;   // attribute 0x10
  uint64_t size = 0;
  uint64_t modified = 0;        // last write, FILETIME: 100-ns ticks since 1601-01-01 UTC
  uint32_t attributes = 0;      // the Windows attribute word (synthesised on POSIX)
  bool isReparsePoint = false;  // attribute 0x400: a link or junction, listed but never entered
};

// --- Paths (pure string work unless noted) ---

// The form in which paths reach the operating system: on Windows a drive path gets "\\?\" in
// front, "\\server\share" becomes "\\?\UNC\server\share" and "\\.\" becomes "\\?\", slashes turned
// to backslashes; relative, root-relative and already prefixed paths pass unchanged. POSIX:
// unchanged.
std::wstring toLongPath(const std::wstring& path);
// Longer than 3 characters and begins with "\\?\".
bool hasLongPathPrefix(const std::wstring& path);
// left + separator + right, unless either side is empty or left already ends in a separator.
std::wstring joinPath(const std::wstring& left, const std::wstring& right);
// `name` (one path component) with `suffix` appended, for a temporary name beside it. A name too
// long to take the suffix within the limit most file systems keep to (255 bytes in UTF-8 on
// POSIX, 255 UTF-16 units on NTFS; both are kept to everywhere) gives up its end for it, never
// half of a surrogate pair.
std::wstring nameWithSuffix(const std::wstring& name, const std::wstring& suffix);
// Whether the path leads into the Windows device namespace (\\.\NUL, \\.\pipe\x, and what
// GetFullPathNameW makes of a reserved name such as "nul"), where no file lives. POSIX: false.
bool isDevicePath(const std::wstring& path);
// Splits at the last separator; no separator gives an empty parent. A root parent keeps its
// separator (C:\ on Windows, / on POSIX). The outputs may alias the input.
void splitPath(const std::wstring& path, std::wstring& parent, std::wstring& name);
// The absolute path with "." and ".." resolved against the current directory, without touching
// the file system's links (a path that does not exist resolves too). Empty: code 2 "Empty path".
Result<std::wstring> fullPath(const std::wstring& path);

// Never fail: false on any error.
bool pathExists(const std::wstring& path);
bool isDirectory(const std::wstring& path);

// --- Failures ---

// "<action> '<path>': <system text> (0x%08X)".
std::wstring windowsErrorText(const wchar_t* action, const std::wstring& path, uint32_t error);
// The Failure for an error number captured right after the failing call (GetLastError or errno).
Failure errorStatus(const wchar_t* action, const std::wstring& path, uint32_t error);
// errorStatus with the calling thread's current error number, read first.
Failure lastErrorStatus(const wchar_t* action, const std::wstring& path);
// A handle operation's failure, worded for the file the handle has open: `path` in the place of
// "<handle>", and named as the file it concerns.
Failure namingHandle(Failure failure, const std::wstring& path);

// --- Operations on paths ---

// Shared reading and writing; a directory is refused.
Result<UniqueHandle> openForRead(const std::wstring& path);
// A folder held open so that the files in it are opened by name (POSIX: below its descriptor,
// sparing the walk down a deep path for every file). Windows opens files by path: no handle.
Result<UniqueHandle> openFolderForReading(const std::wstring& path);
// openForRead of `name` inside the folder that `folder` holds; `path` is the two joined, named in
// failures, and opened as it is where the folder holds nothing (Windows, or no folder).
Result<UniqueHandle> openForReadIn(const UniqueHandle& folder, const std::wstring& name, const std::wstring& path);
// The size of the file `name` inside that folder as it is now, links followed; 0 for anything but
// a file. One look at it, where opening and reading would take four.
Result<uint64_t> fileSizeIn(const UniqueHandle& folder, const std::wstring& name, const std::wstring& path);
// An existing regular file, read and write, others may read; any other item fails with code 10.
Result<UniqueHandle> openForUpdate(const std::wstring& path);
// Creates or truncates; `exclusive` refuses an existing file with code 10.
Result<UniqueHandle> openForWrite(const std::wstring& path, bool exclusive);
Result<FileInfo> statPath(const std::wstring& path);
// A file that is already absent counts as deleted.
Status deleteFile(const std::wstring& path);
// Moves `from` over `to`, replacing it, and returns once the move is on disk.
Status renameReplace(const std::wstring& from, const std::wstring& to);
// The path with its links resolved, so that a file replaced by a new copy is replaced where it
// lies instead of the link to it. Windows: the path as given.
Result<std::wstring> resolvedPath(const std::wstring& path);
// Gives `replacement`, a new file about to take `original`'s place, the original's permissions
// and, where the process may, its owner: replacing a file must not let others read it. Windows:
// nothing to do here; the new file takes its folder's inherited access.
Status copyAccessFrom(const std::wstring& original, const UniqueHandle& replacement);
// Applies the bits 0x2027 (read-only, hidden, system, archive, not-content-indexed); with none
// of them set nothing is done. POSIX maps only read-only, to the owner's write permission
// (removed with 0x01, granted without it).
Status setAttributes(const std::wstring& path, uint32_t attributes);
// Sets the last-write time (FILETIME); 0 leaves it alone. Directories work too.
Status setFileTimes(const std::wstring& path, uint64_t modified);
// Creates the missing directories of the chain, outermost first. An existing item at the path,
// even a file, is success. Empty: code 2 "Empty directory path".
Status createDirectories(const std::wstring& path);
// --- Writing inside a held directory ---

// A directory opened one component at a time below a root, never through a link, and held open
// while files are created, renamed and deleted in it by name. On POSIX each step is opened
// relative to the one before with O_NOFOLLOW, so those files stay in the directory that was
// opened even when a component of the chain is swapped for a link afterwards. On Windows the
// chain is checked step by step (a reparse point refused) and the operations go by path; each
// folder below the root is held open without leave to delete, so that none of the chain can be
// renamed, removed or swapped while it is held (a held folder cannot be removed by its holder
// either: let it go first).
class HeldDirectory {
 public:
  // What holds a name inside the directory, the item itself and not what a link names. A link is
  // also a reparse point; special is a named pipe, a socket or a device.
  enum class Item { absent, file, folder, link, special };
  struct ItemFacts {
    Item kind = Item::absent;
    FileIdentity identity;  // of the item itself; none when absent
  };

  // `root` is opened as given (links followed), then each component of `below` (a relative
  // path). A component that is a link or not a directory fails with code 10.
  static Result<HeldDirectory> open(const std::wstring& root, const std::wstring& below);

  // The directory's path, as the chain spelled it.
  const std::wstring& path() const { return path_; }
  // The folder `name` inside this one, opened the same way; with `create` a missing one is made
  // first, and `made` (when given) tells whether this call made it. A link or an item that is not a
  // folder fails with code 10.
  Result<HeldDirectory> openChild(const std::wstring& name, bool create, bool* made = nullptr) const;
  // A new folder `name` inside this one, made and opened as one step, so that the folder returned is
  // the one this call made: whatever already stands at the name (a folder, a file, a link, made by
  // anyone a moment before) fails the call with code 10 and is left as it is.
  Result<HeldDirectory> createChild(const std::wstring& name) const;
  // Whether the chain of names it was opened by still leads to this very directory: false once the
  // directory or a folder above it was moved, or a component swapped for a link, even a link to the
  // very folder it was. A root is looked for by its path as given, links followed. POSIX watches
  // every folder opened below a root (inotify) as it opens it: while none of them has moved or gone
  // since, one look at the watch answers, whatever the depth; otherwise (or where folders cannot be
  // watched, or too many are) it looks down the chain from the root, following no link, a call per
  // 4,095 bytes of the chain. On Windows true for a folder opened by openChild, which cannot move
  // while held, and false for a root, which is not held.
  bool stillAtItsPath() const;
  // Which folder it holds: the identity the file system gives it (Windows: the volume's serial
  // number and the folder's index, for a folder opened by openChild; a root there has none).
  FileIdentity identity() const { return FileIdentity{device_, inode_, 0}; }
  // The folder `levels` (at least 1) above this one on the chain it was opened by, while that is the
  // folder `expected` (an identity() taken on the way down) names: the way back up a deep tree,
  // without walking down to it again from the top. Code 10 when another folder is there now.
  // POSIX: through "..", which no link can stand for, in one call for up to a thousand levels.
  Result<HeldDirectory> ancestor(size_t levels, const FileIdentity& expected) const;
  Result<Item> itemAt(const std::wstring& name) const;
  Result<ItemFacts> examine(const std::wstring& name) const;
  // What examine says of `name`, for a caller that may replace a regular file there, and, where the
  // platform can pin it (Windows), that file held open without leave to delete it, so that while it
  // is held nobody can move, delete or replace it and the name holds that very file (others may
  // still read and write it): a commit then needs no second look at it (clearProtection through
  // `held`). POSIX, which cannot pin a name, leaves `held` empty, as does Windows for any other item
  // or a file it cannot hold so (one open elsewhere with reading or writing unshared, say).
  // POSIX gives instead, for a regular file, `reference`: the file opened as a path only (O_PATH),
  // which pins nothing, so a commit compares the name as ever, but keeps the file from being freed
  // until it closes. A move over the file then leaves the freeing of its blocks, which costs a move
  // over a file more than all its other steps, to whoever closes the reference, on any thread.
  struct HeldItem {
    ItemFacts facts;
    UniqueHandle held;
    UniqueHandle reference;
  };
  Result<HeldItem> holdItem(const std::wstring& name) const;
  // Makes the folder `name`; one already there is success.
  Status createFolder(const std::wstring& name) const;
  // Creates or truncates the file `name`, never through a link; `exclusive` refuses an existing
  // item with code 10.
  Result<UniqueHandle> createFile(const std::wstring& name, bool exclusive) const;

  // --- Files made to be placed: the staging files of every output (staged_file.h) ---
  //
  // A file made here to be written and then placed at a name of this folder is one the system
  // deletes should the process end first, a kill included, wherever the platform and the file system
  // allow: POSIX makes it without a name (O_TMPFILE) and names it once it is complete; Windows makes
  // it under a name, marked to be deleted when its handle closes, and clears the mark as it places
  // it. Where neither is offered, it is made under a name that a kill leaves behind.

  // Whether `name` is free for a new file, and, where making a file is the cheaper way to look
  // (Windows: one lookup of the name instead of two) and a kill cannot leave it, the file itself,
  // made there exclusively and marked as a staging file is (createStagingFile): `file` is then open,
  // and placed where it is by keepOpenFile. That is only on a Windows volume that marks the file in
  // the call that makes it; where the mark takes a call of its own, a kill between the two would
  // leave an empty file at the name, so there, as on POSIX, the call only looks (`file` stays
  // empty) and the caller stages the new file apart. Taken: `free` false, nothing made, a link there
  // not followed; `found` is what stands there where the look told it (POSIX; on Windows an item
  // other than a regular file, which a caller that may replace a file there would hold instead:
  // holdItem), so that the caller need not look again.
  struct FreeName {
    bool free = false;
    UniqueHandle file;
    std::optional<ItemFacts> found;
  };
  Result<FreeName> claimFreeName(const std::wstring& name) const;
  // Creates the file `name` exclusively (code 10 for an item there, a link included, which is not
  // opened), to be written and then moved into place (moveOpenFile) or deleted (removeOpenFile).
  // Windows marks it to be deleted when its handle closes; nobody else can open it meanwhile.
  Result<UniqueHandle> createStagingFile(const std::wstring& name) const;
  // A file without a name in this folder, which the system deletes when it closes unnamed: POSIX
  // where the file system can make one (O_TMPFILE, a file system that has not refused a second name
  // for such a file before); an empty handle where it cannot, and always on Windows.
  Result<UniqueHandle> createUnnamedFile() const;
  // Gives the file open through `file`, made by createUnnamedFile, the name `to`, while nothing holds
  // it: an item there (a link included) stays and the call fails with code 10. False, with nothing
  // done, when the file system gives no file a second name (then no more unnamed files are made on
  // it; the caller copies the file into a staging file of its own).
  Result<bool> nameOpenFile(const UniqueHandle& file, const std::wstring& to) const;
  // Keeps the file open through `file`, made here at its name `name` by claimFreeName or
  // createStagingFile, where it is: clears its deletion mark, so that it stays when its handle closes.
  // POSIX: nothing to do.
  Status keepOpenFile(const UniqueHandle& file, const std::wstring& name) const;
  // Moves the file open through `file`, made here as `from` by createStagingFile (or named by
  // nameOpenFile), to `to`, clearing a deletion mark first. Without `replace` an item at `to` (a link
  // included) stays as it was and the move fails with code 10; with it, the item is replaced. The
  // move reaches the disk as the system takes it (syncMoves waits for it). Windows: through the handle
  // itself, relative to this folder's handle where it holds one, so that only that very file moves,
  // and nothing is looked up by its name first. POSIX, which cannot move a descriptor: by name, only
  // while `from` still holds the descriptor's file (code 5 otherwise: nothing moves).
  Status moveOpenFile(const UniqueHandle& file, const std::wstring& from, const std::wstring& to, bool replace) const;
  // Returns once the moves made in this folder so far, the one of the file open through `file`
  // included, are on disk (POSIX: the folder synced; Windows: the file's handle flushed).
  Status syncMoves(const UniqueHandle& file) const;
  // Deletes the file open through `file`, made here as `name` (empty: made without a name) by one of
  // the calls above; whatever else stands under the name stays (code 10). Windows: through the handle,
  // the name going when it closes; POSIX: removeFile with the descriptor's identity, and nothing for
  // a file without a name, which goes when it closes.
  Status removeOpenFile(const UniqueHandle& file, const std::wstring& name) const;
  // Moves `from` over `to`, both names in this directory, and returns once the move is on disk.
  Status rename(const std::wstring& from, const std::wstring& to) const;
  // Moves `from` to `to`, both names in this directory, only while nothing holds `to`: an item
  // there (a link included) stays as it was and the move fails with code 10. Unlike rename it
  // does not wait for the directory to reach the disk; with `durable` it returns once the move is
  // on disk, as rename does. On a file system that can neither refuse a taken name in the move nor
  // give a file a second name, the name is first claimed by an empty file made exclusively, which
  // the move then replaces (a kill in between leaves the claim, an empty file, at `to`).
  Status renameToFreeName(const std::wstring& from, const std::wstring& to, bool durable = false) const;
  // An item that is already absent counts as deleted.
  Status remove(const std::wstring& name) const;
  // Deletes the file `name` only while it is the file `identity` names; another item put there since stays, and the
  // call fails with code 10. Windows: through the handle whose identity was compared (opened for deletion with every
  // sharing allowed, then marked deleted, with POSIX semantics where the file system has them so that the name goes
  // at once). POSIX, which cannot delete through a descriptor: the item is examined in this held folder and unlinked
  // right after (fstatat, then unlinkat), so only an item put there between those two calls could go instead. A file
  // already absent counts as deleted.
  Status removeFile(const std::wstring& name, const FileIdentity& identity) const;
  // Clears the read-only, hidden and system attributes of the file `name`, while it is the file `identity` names
  // (code 10 otherwise), so that a file can be moved over it: Windows refuses to replace a read-only file. Gives the
  // attributes it cleared, 0 when there were none, for restoreProtection to put back should the replacement not
  // happen. The item is compared and changed through one handle; a name that holds nothing fails with code 11. POSIX:
  // a file's mode does not stand in the way of replacing it; the item is compared, nothing changed, and 0 given.
  Result<uint32_t> clearProtection(const std::wstring& name, const FileIdentity& identity) const;
  // The same for the file `name` that holdItem holds through `held`: the hold has kept it at its name, so it is neither
  // opened nor compared again. The hold must go before the move, which it would refuse.
  Result<uint32_t> clearHeldProtection(const UniqueHandle& held, const std::wstring& name) const;
  // Gives the file `name` back the attributes clearProtection cleared, while it is still the file `identity` names.
  Status restoreProtection(const std::wstring& name, const FileIdentity& identity, uint32_t cleared) const;
  // Removes the folder `name` only while it is empty; one that holds anything stays and fails.
  Status removeFolder(const std::wstring& name) const;
  // setAttributes on the item `name` here; a link there is not followed.
  Status setAttributes(const std::wstring& name, uint32_t attributes) const;

 private:
  // `root` itself, links followed; `open` walks down from it.
  static Result<HeldDirectory> openRoot(const std::wstring& root);
  HeldDirectory(UniqueHandle handle, std::wstring path, uint64_t device = 0, uint64_t inode = 0)
      : handle_(std::move(handle)), path_(std::move(path)), device_(device), inode_(inode) {}
  UniqueHandle handle_;  // empty for a root on Windows
  std::wstring path_;
  uint64_t device_;  // which directory the handle holds (identity())
  uint64_t inode_;
  // POSIX: the root the chain was opened below and the watch on its folders, shared by every folder
  // opened under it, and the chain's names from there (UTF-8, '/'-separated), which stillAtItsPath
  // follows again.
  std::shared_ptr<HeldChain> chain_;
  std::string below_;
};

// The items below a directory root, depth first in the file system's order, without the root
// itself; links below the root are listed, never entered. A file root gives itself, named by
// its file name.
Result<std::vector<FileInfo>> enumerateTree(const std::wstring& root);

}  // namespace tolzeb
