#include "codecs/lzma/lzma_encoder_input.h"

#include <algorithm>
#include <cstring>

#include "codecs/lzma/lzma_format.h"

namespace tolzeb {

namespace {

// Beside the dictionary: the look-ahead and room for the window's step, so that a slide always
// frees at least one step. A block longer than the window has a dictionary of more than this (its
// dictionary is the level's largest, at least 1 MiB, or more than half the block), so the window
// keeps a stored chunk's bytes readable until the chunk is written.
constexpr uint64_t kWindowAhead = 2 * kLzmaWindowStep;
static_assert(kLzmaLookAhead <= kLzmaWindowStep && kLzma2MaxStoredChunk <= kWindowAhead);

}  // namespace

LzmaEncoderInput::LzmaEncoderInput(const uint8_t* data, size_t size)
    : size_(size), data_(data), loaded_(size), capacity_(size) {}

LzmaEncoderInput::LzmaEncoderInput(uint64_t size, const Lzma2Read& read, uint32_t dictionarySize, size_t slack)
    : size_(size),
      data_(nullptr),
      loaded_(0),
      capacity_(size_t(windowBytes(size, dictionarySize, slack))),
      dictionarySize_(dictionarySize),
      read_(read),
      window_(capacity_) {
  data_ = window_.data();
}

size_t LzmaEncoderInput::defaultSlack(uint32_t dictionarySize) {
  return std::max<size_t>(dictionarySize / 8, size_t(4) << 20);
}

uint64_t LzmaEncoderInput::windowBytes(uint64_t size, uint32_t dictionarySize, size_t slack) {
  return std::min<uint64_t>(size, dictionarySize + kWindowAhead + slack);
}

Result<uint32_t> LzmaEncoderInput::load(uint32_t position) {
  const size_t needed = std::min(size_t(position) + kLzmaLookAhead, end());
  if (needed <= loaded_) return uint32_t(0);
  uint32_t shift = 0;
  if (needed > capacity_) {
    // The window is full of bytes more than a dictionary back: at least one step of them goes.
    shift = uint32_t((position - dictionarySize_) / kLzmaWindowStep * kLzmaWindowStep);
    std::memmove(window_.data(), window_.data() + shift, loaded_ - shift);
    loaded_ -= shift;
    windowStart_ += shift;
  }
  const size_t wanted = std::min(capacity_, end()) - loaded_;
  TOLZEB_TRY(read_(window_.data() + loaded_, wanted));
  loaded_ += wanted;
  return shift;
}

}  // namespace tolzeb
