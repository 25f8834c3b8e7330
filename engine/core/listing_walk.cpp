/*
 * Gathers a walked listing into one value. The begin callback copies the head and reserves room
 * for the count it is given, and each entry is then moved onto the end in the order it arrives.
 */
#include "engine/core/listing_walk.h"

#include <utility>

namespace tolzeb {

Result<ArchiveListing> collectListing(const std::function<Status(const ListingWalk& walk)>& walkWith) {
  ArchiveListing listing;
  const ListingWalk walk{.begin =
                             [&listing](const ArchiveListing& head, uint64_t entryCount) {
                               listing = head;
                               // The count is of entries the reader already holds.
                               listing.entries.reserve(size_t(entryCount));
                               return Status();
                             },
                         .entry =
                             [&listing](ListedEntry&& entry) {
                               listing.entries.push_back(std::move(entry));
                               return Status();
                             }};
  // A failure from the walk, whether from the reader or from one of the callbacks, is returned
  // instead of the partly filled listing.
  TOLZEB_TRY(walkWith(walk));
  return listing;
}

}  // namespace tolzeb
