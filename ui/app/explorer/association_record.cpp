#include "ui/app/explorer/association_record.h"

#include "engine/core/bytes.h"

namespace tolzeb::ui {

uint32_t decodeAssociationRecord(const StoredRecord& record) {
  if (record.type != kRegistryDwordType || !record.complete || record.bytes.size() != kAssociationRecordBytes) return 0;
  const uint32_t items = readU32le(record.bytes.data());
  // A bit this build does not know means the record is not one it wrote: trust none of it.
  if ((items & ~kAllCreatedItems) != 0) return 0;
  return items;
}

}  // namespace tolzeb::ui
