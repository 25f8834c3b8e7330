// Names held compactly: UTF-16 code units in 16 bits each on every platform, back to back in the
// blocks of one arena. A million names cost neither a million allocations nor, where wchar_t is 32
// bits wide, twice the room Windows gives them; the arena never grows by copying what it holds. A
// name becomes a std::wstring only when a caller asks for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolzeb {

// Where a name lies in its arena.
struct NameRef {
  uint64_t at = 0;
  uint32_t length = 0;  // in UTF-16 units
};

class NameArena {
 public:
  NameArena() = default;
  NameArena(NameArena&&) noexcept = default;
  NameArena& operator=(NameArena&&) noexcept = default;

  // Each wchar_t holds one UTF-16 unit (std::wstring's contract here); a wider value is cut to 16 bits.
  NameRef add(std::wstring_view name);
  NameRef add(std::u16string_view name);

  std::u16string_view view(NameRef ref) const {
    if (ref.length == 0) return {};
    return std::u16string_view(blocks_[size_t(ref.at >> kBlockShift)].get() + (ref.at & kOffsetMask), ref.length);
  }
  std::wstring text(NameRef ref) const;
  // Replaces what `out` held.
  void copyTo(NameRef ref, std::wstring& out) const;

  // The room the names take, in bytes.
  uint64_t bytesHeld() const { return bytesHeld_; }

 private:
  static constexpr unsigned kBlockShift = 32;
  static constexpr uint64_t kOffsetMask = (uint64_t(1) << kBlockShift) - 1;
  // Blocks grow from 4 KiB, so that a few names take little room, to 2 MiB, beside which the room
  // left unused at a block's end stays small.
  static constexpr size_t kFirstBlockUnits = size_t(1) << 11;
  static constexpr size_t kBlockUnits = size_t(1) << 20;

  char16_t* room(size_t units, uint64_t& at);

  std::vector<std::unique_ptr<char16_t[]>> blocks_;
  size_t used_ = 0;      // units of the last block taken
  size_t capacity_ = 0;  // units of the last block
  uint64_t bytesHeld_ = 0;
};

// The units as a std::wstring, one unit per element.
std::wstring wideText(std::u16string_view units);
void appendWide(std::wstring& out, std::u16string_view units);
void appendUnits(std::u16string& out, std::wstring_view text);

}  // namespace tolzeb
