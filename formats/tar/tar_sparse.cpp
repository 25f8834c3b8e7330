/*
 * Reads the sparse maps of tar entries into lists of pieces and checks a finished map. There are
 * three parsers: appendGnuSparseSlots for the old GNU header slots, sparsePiecesFromNumbers for
 * pax 0.0 and 0.1 number lists, and readSparseMapText for the pax 1.0 decimal text at the start of
 * the data. Each parser appends through takePiece, which draws down a caller-held budget passed by
 * reference, so several calls for one archive share one bound. checkSparseMap then judges the
 * whole list against the file's real size and the bytes stored for it.
 */
#include "formats/tar/tar_sparse.h"

#include "engine/core/bytes.h"
#include "formats/tar/tar_fields.h"
#include "formats/tar/tar_format.h"

namespace tolzeb {
namespace {

using namespace tarformat;

constexpr size_t kGnuSparseSlotSize = 24;
constexpr size_t kGnuSparseNumberWidth = 12;
// A decimal of 64 bits has at most 20 digits.
constexpr size_t kMaxDecimalDigits = 20;

Failure tooManyPieces() {
  return Failure{StatusCode::resource_limit, L"tar: sparse file maps more pieces than this build will read"};
}

// The budget is tested before the push, so no more pieces are appended than the budget allowed at
// the start; at zero the call fails with resource_limit and appends nothing.
Status takePiece(uint64_t offset, uint64_t length, std::vector<SparsePiece>& pieces, uint64_t& budget) {
  if (budget == 0) return tooManyPieces();
  --budget;
  pieces.push_back({offset, length});
  return {};
}

}  // namespace

// `end` is the end of the previous piece. A piece may start exactly there, so {0,10} then {10,5}
// passes, with realSize 20 and packedSize 15. A piece starting before it fails, whether it
// overlaps or is out of order.
Status checkSparseMap(const SparseMap& map, uint64_t packedSize) {
  uint64_t end = 0;
  uint64_t packed = 0;
  for (const SparsePiece& piece : map.pieces) {
    if (piece.offset < end) return corrupt(L"tar: sparse map pieces overlap or are out of order");
    const std::optional<uint64_t> pieceEnd = checkedAdd(piece.offset, piece.length);
    if (!pieceEnd || *pieceEnd > map.realSize) return corrupt(L"tar: sparse map reaches past the file's size");
    end = *pieceEnd;
    packed += piece.length;  // bounded by realSize, as the pieces do not overlap
  }
  if (packed != packedSize) return corrupt(L"tar: sparse map does not match the data stored for it");
  return {};
}

Status appendGnuSparseSlots(const uint8_t* slots, size_t count, std::vector<SparsePiece>& pieces, uint64_t& budget) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* slot = slots + i * kGnuSparseSlotSize;
    // An empty offset field ends the list early, and the slots after it are not read, so `count`
    // is only an upper bound.
    if (slot[0] == 0) return {};
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t offset, parseTarNumber(slot, kGnuSparseNumberWidth));
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t length, parseTarNumber(slot + kGnuSparseNumberWidth, kGnuSparseNumberWidth));
    TOLZEB_TRY(takePiece(offset, length, pieces, budget));
  }
  return {};
}

Status sparsePiecesFromNumbers(const std::vector<uint64_t>& numbers, std::vector<SparsePiece>& pieces,
                               uint64_t& budget) {
  // An odd count means the last offset has no length to pair with.
  if (numbers.size() % 2 != 0) return corrupt(L"tar: sparse map has an offset without a length");
  for (size_t i = 0; i < numbers.size(); i += 2) TOLZEB_TRY(takePiece(numbers[i], numbers[i + 1], pieces, budget));
  return {};
}

Result<uint64_t> readSparseMapText(const SparseBlockReader& nextBlock, std::vector<SparsePiece>& pieces,
                                   uint64_t& budget) {
  uint8_t block[kBlockSize];
  size_t at = kBlockSize;  // in `block`; a new block is read when it is used up
  uint64_t consumed = 0;
  // The next decimal number and its closing newline.
  const auto nextNumber = [&]() -> Result<uint64_t> {
    uint64_t value = 0;
    // The first character must be a digit, because a newline is taken only after one. A 21st
    // character that is not a newline is refused before the overflow check runs.
    for (size_t digits = 0;; ++digits) {
      if (at == kBlockSize) {
        TOLZEB_TRY(nextBlock(block));
        consumed += kBlockSize;
        at = 0;
      }
      const uint8_t c = block[at++];
      if (c == '\n' && digits > 0) return value;
      if (c < '0' || c > '9' || digits == kMaxDecimalDigits) return corrupt(L"tar: sparse map text is malformed");
      const uint64_t digit = c - '0';
      // This rejects value * 10 + digit above UINT64_MAX before it is computed.
      if (value > (UINT64_MAX - digit) / 10) return corrupt(L"tar: sparse map number overflows");
      value = value * 10 + digit;
    }
  };
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t count, nextNumber());
  // A claimed count larger than the budget fails before any further block is read.
  if (count > budget) return tooManyPieces();
  for (uint64_t i = 0; i < count; ++i) {
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t offset, nextNumber());
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t length, nextNumber());
    TOLZEB_TRY(takePiece(offset, length, pieces, budget));
  }
  // Whole blocks, not text length: map text of 600 bytes returns 1024, and the rest of the last
  // block is passed over.
  return consumed;
}

}  // namespace tolzeb
