// The record of what registering the file association created, on arbitrary stored values: the
// first byte picks the value's type and whether it was read whole, the rest is its data. Only a
// whole four-byte DWORD is trusted, and it never names an item outside the known list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/app/explorer/association_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolzeb::ui;
  if (size == 0) return 0;
  StoredRecord record;
  record.type = data[0] & 0x0f;
  record.complete = (data[0] & 0x10) == 0;
  record.bytes.assign(data + 1, data + size);
  const uint32_t items = decodeAssociationRecord(record);
  if ((items & ~kAllCreatedItems) != 0) std::abort();
  if (items != 0 && (record.type != kRegistryDwordType || !record.complete || record.bytes.size() != 4)) std::abort();
  return 0;
}
