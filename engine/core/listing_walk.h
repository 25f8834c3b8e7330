// A listing handed over entry by entry as a reader walks its directory, so that a caller who only
// passes the entries on (zeb's `l`) never holds every name at once, on top of the reader's own
// directory.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

struct ListingWalk {
  // Once the directory is read, before any entry: every field of the listing but its entries, and
  // how many entries follow. A failure ends the walk with it.
  std::function<Status(const ArchiveListing& head, uint64_t entryCount)> begin;
  // Each entry in the archive's order; the callee may keep it.
  std::function<Status(ListedEntry&& entry)> entry;
};

// The whole listing `walkWith` hands over, held as one value.
Result<ArchiveListing> collectListing(const std::function<Status(const ListingWalk& walk)>& walkWith);

}  // namespace tolzeb
