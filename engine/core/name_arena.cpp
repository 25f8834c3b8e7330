/*
 * Stores names as UTF-16 units appended to the arena's last block. room finds space and encodes
 * where it went, the add overloads copy units in, and text and copyTo read them back through view.
 * The free helpers convert between wide and UTF-16 strings unit by unit, without decoding
 * surrogates.
 */
#include "engine/core/name_arena.h"

#include <algorithm>

namespace tolzeb {

char16_t* NameArena::room(size_t units, uint64_t& at) {
  if (blocks_.empty() || capacity_ - used_ < units) {
    // A name longer than a block gets a block of its own size.
    capacity_ = std::max(units, std::clamp(2 * capacity_, kFirstBlockUnits, kBlockUnits));
    blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(capacity_));
    used_ = 0;
    bytesHeld_ += capacity_ * sizeof(char16_t);
  }
  // The block index goes in the high 32 bits and the offset in the low 32 bits: offset 10 in the
  // third block is (2<<32)|10.
  at = (uint64_t(blocks_.size() - 1) << kBlockShift) | used_;
  char16_t* start = blocks_.back().get() + used_;
  used_ += units;
  return start;
}

NameRef NameArena::add(std::wstring_view name) {
  NameRef ref;
  ref.length = uint32_t(name.size());
  char16_t* out = room(name.size(), ref.at);
  // Each wchar_t is narrowed to 16 bits.
  for (const wchar_t unit : name) *out++ = char16_t(unit);
  return ref;
}

NameRef NameArena::add(std::u16string_view name) {
  NameRef ref;
  ref.length = uint32_t(name.size());
  std::copy(name.begin(), name.end(), room(name.size(), ref.at));
  return ref;
}

std::wstring NameArena::text(NameRef ref) const { return wideText(view(ref)); }

void NameArena::copyTo(NameRef ref, std::wstring& out) const {
  out.clear();
  appendWide(out, view(ref));
}

std::wstring wideText(std::u16string_view units) {
  std::wstring out;
  appendWide(out, units);
  return out;
}

void appendWide(std::wstring& out, std::u16string_view units) {
  const size_t at = out.size();
  out.resize(at + units.size());
  std::copy(units.begin(), units.end(), out.begin() + ptrdiff_t(at));
}

void appendUnits(std::u16string& out, std::wstring_view text) {
  const size_t at = out.size();
  out.resize(at + text.size());
  std::transform(text.begin(), text.end(), out.begin() + ptrdiff_t(at), [](wchar_t unit) { return char16_t(unit); });
}

}  // namespace tolzeb
