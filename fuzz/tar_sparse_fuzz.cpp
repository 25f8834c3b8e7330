// Hostile sparse maps in each form they come in: parsing stays within its piece bound, and a map
// that passes the checks lies in order inside the file's size and accounts for every packed byte.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/tar/tar_sparse.h"

namespace {

using namespace tolzeb;

void requireSound(const SparseMap& map, uint64_t packedSize) {
  if (checkSparseMap(map, packedSize).failed()) return;
  uint64_t end = 0;
  uint64_t packed = 0;
  for (const SparsePiece& piece : map.pieces) {
    if (piece.offset < end || piece.length > map.realSize - piece.offset) std::abort();
    end = piece.offset + piece.length;
    packed += piece.length;
  }
  if (packed != packedSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const uint64_t realSize = uint64_t(data[0]) << 16 | uint64_t(data[1]) << 8 | data[2];
  const uint64_t packedSize = uint64_t(data[3]) << 8 | data[4];
  uint64_t budget = 1 + data[5];  // small, so that the bound is met
  data += 16;
  size -= 16;

  // Old GNU slots, 24 bytes each.
  SparseMap slots{realSize, {}};
  uint64_t slotBudget = budget;
  if (appendGnuSparseSlots(data, size / 24, slots.pieces, slotBudget).ok()) requireSound(slots, packedSize);
  if (slots.pieces.size() > budget) std::abort();

  // Map text, a block at a time from the same bytes.
  SparseMap text{realSize, {}};
  size_t at = 0;
  const SparseBlockReader nextBlock = [&](uint8_t* block) -> Status {
    if (size - at < 512) return Status(StatusCode::corrupt_archive, L"end");
    for (size_t i = 0; i < 512; ++i) block[i] = data[at + i];
    at += 512;
    return {};
  };
  uint64_t textBudget = budget;
  Result<uint64_t> consumed = readSparseMapText(nextBlock, text.pieces, textBudget);
  if (consumed.hasValue()) {
    if (*consumed != at || *consumed % 512 != 0) std::abort();
    requireSound(text, packedSize);
  }
  if (text.pieces.size() > budget) std::abort();
  return 0;
}
