// Opening an archive for a page to show: is it there, which kind, is it locked, and its listing.
// The viewer, the extract page and the tools page each take what they show from the one answer.
#pragma once

#include <string>

#include "engine/core/types.h"
#include "formats/archive_kind.h"
#include "formats/engine_calls.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

struct LoadedArchive {
  ArchiveKind kind = ArchiveKind::unknown;  // stays unknown when the file is not there
  bool locked = false;                      // a ".zeb" whose entries need the password
  bool listed = false;                      // listing holds the archive's entries and sizes
  bool unrecognised = false;                // a file that is there, but no reader knows it
  ArchiveListing listing;
  // Why nothing is listed, in the user's language; empty when listed, and when a locked archive
  // only waits for its password.
  std::wstring message;

  // Locked and not listed: no password was given yet, or the one given was refused.
  bool wantsPassword() const { return locked && !listed; }
};

// The typed password stays for the same archive (with its caret and selection) and is wiped for
// another one; either way the field shows bullets.
void keepPasswordFor(bool sameArchive, TextField& field);

// The reader a file needs; unknown as well when the file cannot be read.
ArchiveKind detectedKind(const EngineCalls& engine, const std::wstring& path);

// What to do when a ".zeb" header cannot be read for its lock flag.
enum class UnreadableHeader {
  Stop,        // report it and go no further
  ListAnyway,  // take the archive as unlocked; the listing reports what is wrong
};

// Runs on the calling thread. A locked archive is listed only with a password, so one not given
// yet is asked for rather than called wrong.
LoadedArchive loadArchive(const EngineCalls& engine, const std::wstring& path, const TextField& password,
                          UnreadableHeader onUnreadableHeader);

}  // namespace tolzeb::ui
