// The record of what registering the file association created, on arbitrary stored values: the
// first byte picks the value's type and whether it was read whole, the rest is its data. Only a
// whole four-byte DWORD is trusted, it never names an item outside the known list, and what it
// decodes to is written back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "ui/app/explorer/association_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolzeb::ui;
  if (size == 0) return 0;
  StoredRecord stored;
  stored.type = data[0] & 0x0f;
  stored.complete = (data[0] & 0x10) == 0;
  stored.bytes.assign(data + 1, data + size);
  const std::optional<AssociationRecord> record = decodeAssociationRecord(stored);
  if (!record) return 0;
  if (stored.type != kRegistryDwordType || !stored.complete || stored.bytes.size() != 4) std::abort();
  if ((record->items & ~kAllCreatedItems) != 0) std::abort();
  const uint32_t written = encodeAssociationRecord(*record);
  const StoredRecord again{kRegistryDwordType,
                           {uint8_t(written), uint8_t(written >> 8), uint8_t(written >> 16), uint8_t(written >> 24)}};
  const std::optional<AssociationRecord> reread = decodeAssociationRecord(again);
  if (!reread || reread->items != record->items || reread->changeUnderWay != record->changeUnderWay) std::abort();
  return 0;
}
