#include "ui/app/explorer/association_record.h"

#include "engine/core/bytes.h"

namespace tolzeb::ui {

std::optional<AssociationRecord> decodeAssociationRecord(const StoredRecord& stored) {
  if (stored.type != kRegistryDwordType || !stored.complete) return std::nullopt;
  if (stored.bytes.size() != kAssociationRecordBytes) return std::nullopt;
  const uint32_t bits = readU32le(stored.bytes.data());
  // A bit this build does not know means the record is not one it wrote: trust none of it.
  if ((bits & ~(kAllCreatedItems | kChangeUnderWay)) != 0) return std::nullopt;

  AssociationRecord record;
  record.items = bits & kAllCreatedItems;
  record.changeUnderWay = (bits & kChangeUnderWay) != 0;
  // Nothing stood in a key registration made, so what it wrote there is its own too.
  if ((record.items & kCreatedExtensionKey) != 0) record.items |= kCreatedExtensionDefault | kCreatedContentType;
  if ((record.items & kCreatedOpenWithKey) != 0) record.items |= kCreatedOpenWithValue;
  return record;
}

uint32_t encodeAssociationRecord(const AssociationRecord& record) {
  return (record.items & kAllCreatedItems) | (record.changeUnderWay ? kChangeUnderWay : 0);
}

}  // namespace tolzeb::ui
