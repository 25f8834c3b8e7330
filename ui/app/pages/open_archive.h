// What opening an archive proposes on its own.
#pragma once

#include <string>

namespace tolzeb::ui {

// The folder an archive is extracted into when the user has chosen none: beside the archive, its
// archiveStem (photos.tar.gz -> photos, notes.txt.zeb -> notes.txt), or its whole name where there
// is no such cut (no dot, or only a leading one). Where something other than a folder stands at that
// name (the archive itself, the file beside it that it was made of), the first numbered name at
// which nothing or a folder stands: notes (2).txt for notes.txt.zeb beside notes.txt, .cache (2)
// for .cache. Empty when the path has no folder or no name, or every numbered name is taken.
std::wstring proposedExtractFolder(const std::wstring& archive);

// Whether the file's name ends in an archive's extension (.zeb, .zip, .7z, .tar, .gz, .xz, .bz2
// and their like, in any letter case), whether or not TOLZEB reads that kind: such a file is meant
// to be opened, not packed into a new archive.
bool namedLikeArchive(const std::wstring& path);

}  // namespace tolzeb::ui
