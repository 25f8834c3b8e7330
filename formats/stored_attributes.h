// The Windows attributes a foreign archive stores for a file, from the forms its writers use: the
// Windows attribute word itself, or a Unix mode.
#pragma once

#include <cstdint>

#include "engine/core/types.h"

namespace tolzeb {

// The bits of a stored attribute word that an extracted file is given: read-only, hidden, system,
// archive and not-content-indexed. A folder's, a link's and the storage bits describe the item
// where it was archived.
inline constexpr uint32_t kStoredFileAttributes =
    kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive | 0x2000;

// Read-only where the mode lets its owner not write. A mode without any permission bit says nothing:
// a writer that stores no mode leaves the field zero.
inline uint32_t attributesOfUnixMode(uint32_t mode) {
  constexpr uint32_t kPermissionBits = 0777;
  constexpr uint32_t kOwnerWrite = 0200;
  if ((mode & kPermissionBits) == 0) return 0;
  return (mode & kOwnerWrite) == 0 ? kAttributeReadOnly : 0;
}

}  // namespace tolzeb
