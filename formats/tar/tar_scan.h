// The one walk over a tar stream's headers that every reading operation starts with. It checks
// every header's checksum and that all data lies inside the stream, and keeps the regular files
// (sparse and contiguous ones included) and directories; links, devices and other entry types
// are passed over and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/name_arena.h"
#include "engine/core/status.h"
#include "formats/tar/tar_archive.h"
#include "formats/tar/tar_sparse.h"

namespace tolzeb {

struct TarEntry {
  NameRef path;             // normalised, '/'-separated; in the scan's arena of names
  uint64_t size = 0;        // 0 for a directory
  uint64_t dataOffset = 0;  // first data byte in the stream: the header's offset + 512
  uint64_t modified = 0;    // FILETIME (UTC); 0 = unknown
  bool isDirectory = false;
  uint8_t typeFlag = '0';  // NUL, '0', '5', '7' or 'S'
  // A sparse file: `size` is the file's, and its data is the pieces packed from `dataOffset` on;
  // the rest reads as zeros.
  bool isSparse = false;
  std::vector<SparsePiece> pieces;
  NameRef storedFromRoot;  // the name as stored where it starts at a root (storedFromRoot); else empty
  uint32_t attributes = 0;      // the Windows attributes its mode stands for
};

struct TarScan {
  std::vector<TarEntry> entries;  // archive order; a later entry of the same path replaces an earlier one in place
  uint64_t totalBytes = 0;        // the sizes of the file entries
  uint64_t skippedLinks = 0;      // hard and symbolic links
  uint64_t skippedSpecial = 0;    // devices, pipes and types this reader does not know
  uint64_t skippedNameless = 0;   // files with data named "." (the archive's root)
  uint64_t replacedCopies = 0;    // files (or a folder and a file) that a later entry of the same path replaced
  NameArena names;                // the entries' paths

  std::wstring path(const TarEntry& entry) const { return names.text(entry.path); }
};

// A .tar.gz whose compressed data fails to decode where an entry's data lies fails as damage named
// with that entry (engine/core/entry_damage.h). `headersPassed`, when given, is told the position
// the walk has reached in the stream after every kItemsBetweenReports headers; its failure (a
// cancel) ends the walk.
Result<TarScan> scanTarHeaders(TarArchive& archive, const TarArchive::Checkpoint& headersPassed = {});

}  // namespace tolzeb
