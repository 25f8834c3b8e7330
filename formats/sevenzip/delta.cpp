/*
 * Undoes the Delta filter by adding to each byte the output byte `distance` places before it,
 * either over a whole buffer at once or piece by piece through DeltaDecoder, whose history is
 * indexed by position modulo 256.
 */
#include "formats/sevenzip/filters.h"

namespace tolzeb {

Result<std::vector<uint8_t>> decodeDelta(const std::vector<uint8_t>& input, const std::vector<uint8_t>& properties,
                                         uint64_t outputSize) {
  if (properties.size() != 1) return corrupt(L"7z: Delta coder has no distance");
  if (input.size() != outputSize) return corrupt(L"7z: Delta coder sizes do not agree");
  const size_t distance = size_t(properties[0]) + 1;
  std::vector<uint8_t> output = input;
  // Bytes before `distance` stay as they are; each later byte adds the already decoded byte, so a
  // distance of 1 turns 5, 1, 1 into 5, 6, 7.
  for (size_t i = distance; i < output.size(); ++i) output[i] = uint8_t(output[i] + output[i - distance]);
  return output;
}

void DeltaDecoder::decode(uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i, ++position_) {
    // The history keeps decoded bytes across calls, so a piece boundary falls anywhere without
    // changing the result.
    if (position_ >= distance_) bytes[i] = uint8_t(bytes[i] + history_[(position_ - distance_) & 0xFF]);
    history_[position_ & 0xFF] = bytes[i];
  }
}

}  // namespace tolzeb
