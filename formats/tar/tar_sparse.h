// Sparse files in tar: a file with holes is stored as its data pieces packed one after another,
// with a map of where each piece lies in the file; the holes read as zeros. Writers store the map
// in one of four ways: in the old GNU header ('S') and the blocks that follow it, in pax records
// (versions 0.0 and 0.1), or as decimal text at the start of the entry's data (pax version 1.0).
// Every function works on bytes already read and checks what it parses; a map that cannot be
// followed is damage (code 3), one larger than the reader's bound is code 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/status.h"

namespace tolzeb {

struct SparsePiece {
  uint64_t offset = 0;  // in the file
  uint64_t length = 0;
};

struct SparseMap {
  uint64_t realSize = 0;  // the file's size, holes included
  std::vector<SparsePiece> pieces;
};

// Pieces one archive may map in all: memory stays bounded whatever the headers claim.
inline constexpr uint64_t kMaxSparsePieces = 1u << 21;

// The checks every map passes before it is used: pieces in increasing order without overlap,
// each inside the real size, their lengths adding up to `packedSize`, the bytes stored for them.
Status checkSparseMap(const SparseMap& map, uint64_t packedSize);

// Old GNU form: `count` slots of 24 bytes (offset and length, each a 12-byte tar number) from
// `slots`, appended to `pieces` until a slot whose offset field is empty. `budget` is the number
// of pieces still allowed and is used up by those appended.
Status appendGnuSparseSlots(const uint8_t* slots, size_t count, std::vector<SparsePiece>& pieces, uint64_t& budget);

// pax 0.0 and 0.1: the offsets and lengths in the order the records gave them.
Status sparsePiecesFromNumbers(const std::vector<uint64_t>& numbers, std::vector<SparsePiece>& pieces,
                               uint64_t& budget);

// pax 1.0: the map text at the start of the data, read a block at a time through `nextBlock`
// (which fills 512 bytes and fails where the data ends). Returns the bytes the map takes, whole
// blocks, after which the packed pieces begin.
using SparseBlockReader = std::function<Status(uint8_t* block)>;
Result<uint64_t> readSparseMapText(const SparseBlockReader& nextBlock, std::vector<SparsePiece>& pieces,
                                   uint64_t& budget);

}  // namespace tolzeb
