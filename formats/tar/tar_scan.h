// The one walk over a tar stream's headers that every reading operation starts with. It checks
// every header's checksum and that all data lies inside the stream, and keeps the regular files
// (sparse and contiguous ones included) and directories; links, devices and other entry types
// are passed over and counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "formats/tar/tar_archive.h"
#include "formats/tar/tar_sparse.h"

namespace tolzeb {

struct TarEntry {
  std::wstring path;        // normalised, '/'-separated
  uint64_t size = 0;        // 0 for a directory
  uint64_t dataOffset = 0;  // first data byte in the stream: the header's offset + 512
  uint64_t modified = 0;    // FILETIME (UTC); 0 = unknown
  bool isDirectory = false;
  uint8_t typeFlag = '0';  // NUL, '0', '5', '7' or 'S'
  // A sparse file: `size` is the file's, and its data is the pieces packed from `dataOffset` on;
  // the rest reads as zeros.
  bool isSparse = false;
  std::vector<SparsePiece> pieces;
  std::wstring storedFromRoot;  // the name as stored where it starts at a root (storedFromRoot); else empty
  uint32_t attributes = 0;      // the Windows attributes its mode stands for
};

struct TarScan {
  std::vector<TarEntry> entries;  // archive order; a later entry of the same path replaces an earlier one in place
  uint64_t totalBytes = 0;        // the sizes of the file entries
  uint64_t skippedLinks = 0;      // hard and symbolic links
  uint64_t skippedSpecial = 0;    // devices, pipes and types this reader does not know
  uint64_t skippedNameless = 0;   // files with data named "." (the archive's root)
  uint64_t replacedCopies = 0;    // files (or a folder and a file) that a later entry of the same path replaced
};

// A .tar.gz whose compressed data fails to decode where an entry's data lies fails as damage named
// with that entry (engine/core/entry_damage.h).
Result<TarScan> scanTarHeaders(TarArchive& archive);

}  // namespace tolzeb
