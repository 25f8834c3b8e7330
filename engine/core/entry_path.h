// Entry paths: the relative, '/'-separated names stored inside archives. They come from outside,
// so every one passes the validator, and every extracted file is placed through the resolver,
// which proves that the target stays below the extraction root.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace tolzeb {

// Longest entry path accepted, in UTF-16 code units.
inline constexpr size_t kMaxEntryPathLength = 32768;
// Longest name, one segment of a path, that Windows holds, in UTF-16 code units.
inline constexpr size_t kMaxNameLength = 255;

// Success, or code 9 (path_unsafe) naming the first rule the path breaks. A valid path is one
// that Windows can hold as it stands, but for the length of its names, which the file system
// itself refuses: what this system writes into archives and onto disks.
Status validateEntryPath(const std::wstring& path);

// The canonical form of a relative path: '\' becomes '/', empty and "." segments are dropped,
// and the result is validated. Nothing else is repaired; a path left empty fails with code 2.
Result<std::wstring> normalizePath(const std::wstring& path);

// A path read from an archive needs less to be read at all: only what keeps it below wherever it
// is extracted (relative, no drive, no empty, "." or ".." segment, within the length limit). A
// control character (NUL included), one of \ : * ? " < > |, a device name or a segment ending in
// a dot or a space is no reason to refuse it: extraction writes such a name under windowsSafePath,
// in which none of these characters is left to act as a separator. Code 9 as validateEntryPath.
Status validateStoredPath(const std::wstring& path);
// normalizePath with validateStoredPath's rules; a name stored at a drive is read as a folder of the
// drive's letter ("C:\\x" as "C/x"; storedFromRoot).
Result<std::wstring> normalizeStoredPath(const std::wstring& path);

// Whether a name as an archive stores it starts at a drive: "C:\\x", "C:/x" or "C:" alone.
inline bool storedAtDrive(std::wstring_view storedName) {
  return storedName.size() >= 2 && storedName[1] == L':' &&
         (storedName.size() == 2 || storedName[2] == L'/' || storedName[2] == L'\\');
}

// Whether a name as an archive stores it starts at a root: "/etc/x", "\\\\srv\\share\\x", "\\x", or a
// drive, "C:\\x". normalizeStoredPath reads such a name below the destination (its root is an empty
// segment; a drive's colon is dropped, so that "C:\\x" is read "C/x"), which an extraction writes it
// to, and lists among the renamed entries, for that reason.
inline bool storedFromRoot(std::wstring_view storedName) {
  return (!storedName.empty() && (storedName.front() == L'/' || storedName.front() == L'\\')) ||
         storedAtDrive(storedName);
}

// Whether a path that passes validateStoredPath has a segment Windows cannot hold: one with a
// character that windowsSafePath replaces, a device name, a dot or a space at its end, or more
// than kMaxNameLength units.
bool needsWindowsSafeName(std::wstring_view path);
// Such a path made valid, segment by segment: each control character and each of \ : * ? " < > |
// becomes '_', a device name gets '_' after its name ("aux.c" becomes "aux_.c", "CON" becomes
// "CON_"), a segment ending in a dot or a space gets a '_' appended, and one longer than
// kMaxNameLength is shortened as markedName shortens it. Unchanged when nothing needs it.
std::wstring windowsSafePath(const std::wstring& path);
// `name`, a segment Windows holds but for its length, with `mark` put where its extension begins
// (its last '.', unless that is its first unit), or at its end when it has none: "a.txt" and "_"
// give "a_.txt". What would pass kMaxNameLength is taken from the end of the part before the mark,
// never half of a surrogate pair, so that the extension stays; where that leaves no name Windows
// holds, from the end of the whole name instead. `mark` is a few units long.
std::wstring markedName(std::wstring_view name, std::wstring_view mark);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9 and LPT1-LPT9 (the port digit may also be a
// superscript one, two or three), in any ASCII case, with or without extensions, and with any
// spaces before the extension.
bool isReservedDeviceName(std::wstring_view segment);

// The absolute path at which an extractor writes the entry: below the full form of `root`,
// never outside it (code 9 otherwise).
Result<std::wstring> resolveExtractionPath(const std::wstring& root, const std::wstring& entryPath);

// The same for many entries: the root is resolved once.
class ExtractionRoot {
 public:
  static Result<ExtractionRoot> of(const std::wstring& root);
  Result<std::wstring> resolve(const std::wstring& entryPath) const;

 private:
  bool startsWithKey(const std::wstring& path) const;

  std::wstring full_;
  std::wstring key_;  // full_ as paths are compared
};

}  // namespace tolzeb
