// The part names of one archive and the files under them: which belong to an earlier split of the same archive, and
// how a new set takes the names in their place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/container/archive_records.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/core/status.h"

namespace tolzeb {

// The files under the part names of `baseName` (the archive's name in `folder`; `shownBase` is the archive's path as
// the user gave it, for messages) that are parts of an earlier split of the archive `archiveId`, in index order, each
// known by its identity as it was found. A file is known for such a part by its header, read through a handle to that
// very file (magic, checksum, archive id), never by its name. The names 1 to `count` are the new set's: anything else
// there (another archive's part, a user's file, a folder, a link) is refused with code 10 naming it, before anything
// is written; another archive's part, which may be that archive's only copy, is said to be one (FileProblem). Past
// `count` the names are looked at as far as the earlier parts' own counts reach, and on while names are taken;
// whatever there is no part of this archive is left alone.
Result<std::vector<OwnFile>> findEarlierParts(const std::shared_ptr<const HeldDirectory>& folder,
                                              const std::wstring& baseName, const std::wstring& shownBase,
                                              const ArchiveId& archiveId, uint32_t count);

// Puts a new set in place of the earlier one: `parts`, staged, complete and on disk (StagedFile::finish), part i + 1
// being parts[i], each claimed at its part name. Only moves happen here; no byte is copied.
//
// 1. The earlier parts leave the names, the last one first: each is moved aside, by identity, to a staging name of its
//    own beside it ("<part name>.<random>.partial"; OwnFile::moveAside).
// 2. The new parts take the names, the first one first, each onto a free name and on disk before the next.
// 3. The earlier parts are deleted, each by identity, from where they were moved. One that cannot be (read-only on
//    Windows, or opened since by another program without delete sharing) stays there; the split still succeeded.
// A failure in 1 or 2 (a move refused, a name taken meanwhile) deletes the new parts already placed, by identity, and
// puts the earlier parts back under their names: the earlier set stands as it stood, and the failure is returned. (An
// earlier part that cannot be put back, its name taken or the move refused in turn, stays complete under its staging
// name; nothing of the earlier set is ever deleted on a failure.)
//
// Several files cannot change names in one call, so a kill in 1 or 2 leaves neither set whole under the names. What it
// leaves instead: the part names hold parts of one set only, never of two mixed, and in order: the earlier set without
// its last parts (during 1), or the new set without its last parts (during 2); every other part of both sets lies
// complete, its header checked, under a staging name beside its part name. Merging what the names hold fails,
// naming the first missing part, and never makes a wrong archive; moving one set's staging files back to their part
// names (each part's header says which set it belongs to) makes that set whole again. A kill in 3 leaves the new set
// whole and some earlier parts under staging names.
Status replaceParts(std::vector<StagedFile>& parts, std::vector<OwnFile> earlier);

}  // namespace tolzeb
