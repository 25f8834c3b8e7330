// Positions in a caller's list, found again by a hash of what each stands for (a path, a name),
// for telling duplicates apart in lists of millions: the set holds eight bytes a position, never a
// copy of the text, and the caller's own data is compared only where two hashes meet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tolzeb {

// The hash a text is claimed under.
inline uint32_t hashText(std::wstring_view text) {
  const uint64_t hash = std::hash<std::wstring_view>{}(text);
  return uint32_t(hash ^ (hash >> 32));
}

inline uint32_t hashBytes(std::string_view bytes) {
  const uint64_t hash = std::hash<std::string_view>{}(bytes);
  return uint32_t(hash ^ (hash >> 32));
}
inline uint32_t hashUnits(std::u16string_view units) {
  const uint64_t hash = std::hash<std::u16string_view>{}(units);
  return uint32_t(hash ^ (hash >> 32));
}

class HashedPositions {
 public:
  // Room for `count` positions without growing.
  void reserve(size_t count) {
    while (4 * count > 3 * slots_.size()) grow();
  }

  // The position already claimed under `hash` for which `isSame(position)` holds, if any;
  // otherwise `position` is claimed under `hash`.
  template <typename IsSame>
  std::optional<uint32_t> claim(uint32_t hash, uint32_t position, const IsSame& isSame) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.position == kFree) {
        slot = Slot{position, hash};
        ++count_;
        return std::nullopt;
      }
      if (slot.hash == hash && isSame(slot.position)) return slot.position;
    }
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint32_t position = kFree;
    uint32_t hash = 0;
  };

  void grow() {
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == kFree) continue;
      size_t at = slot.hash & mask;
      while (slots_[at].position != kFree) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, at most three quarters taken
  size_t count_ = 0;
};

}  // namespace tolzeb
