// The two places the LZMA symbol decoder writes to: one growing buffer holding the whole output,
// or a circular window of the last bytes for a stream decoded in pieces. Both count the bytes
// produced in all and refuse references before the last dictionary reset (`restart`).
// The symbol decoder works on a cursor it opens over either window and closes when it stops, so its
// hot loop writes through a plain pointer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/bytes.h"

namespace tolzeb {

// A window opened for writing: bytes[position] is where the next byte goes; `roomEnd` is the total
// at which the room made ready is full.
struct LzmaWindowCursor {
  uint8_t* bytes;
  size_t size;
  size_t position;
  uint64_t total;
  uint64_t start;
  uint64_t roomEnd;
};

class LzmaFlatWindow {
 public:
  static constexpr bool kWraps = false;
  // Room is made by this much or by the output's own size, whichever is more, so the copies on
  // growth stay geometric.
  static constexpr size_t kMinimumGrowth = size_t(1) << 20;

  explicit LzmaFlatWindow(Bytes& output) : output_(output) {}

  uint64_t total() const { return output_.size(); }
  uint64_t length() const { return output_.size() - start_; }
  void restart() { start_ = output_.size(); }

  // Makes room for up to `wanted` more bytes (at least one).
  LzmaWindowCursor open(uint64_t wanted) {
    const size_t have = output_.size();
    const size_t room = size_t(std::clamp<uint64_t>(wanted, 1, std::max(kMinimumGrowth, have)));
    output_.resize(have + room);
    return {output_.data(), output_.size(), have, have, start_, have + room};
  }
  void close(const LzmaWindowCursor& cursor) { output_.resize(size_t(cursor.total)); }

 private:
  Bytes& output_;
  uint64_t start_ = 0;
};

class LzmaRingWindow {
 public:
  static constexpr bool kWraps = true;

  // Left uninitialised: only bytes already put are read back, and a window of hundreds of MiB
  // cleared up front would hold the first output (and a cancel) back for a noticeable time.
  explicit LzmaRingWindow(size_t size) : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}

  uint64_t total() const { return total_; }
  uint64_t length() const { return total_ - start_; }
  void restart() { start_ = total_; }

  // The caller never asks for more than one window's worth before taking the bytes out.
  LzmaWindowCursor open(uint64_t) { return {bytes_.get(), size_, position_, total_, start_, UINT64_MAX}; }
  void close(const LzmaWindowCursor& cursor) {
    position_ = cursor.position;
    total_ = cursor.total;
  }

  // Copies bytes in as they are (a stored chunk).
  void append(const uint8_t* from, size_t count) {
    total_ += count;
    while (count != 0) {
      const size_t n = std::min(count, size_ - position_);
      std::copy_n(from, n, bytes_.get() + position_);
      from += n;
      count -= n;
      position_ += n;
      if (position_ == size_) position_ = 0;
    }
  }

  // Where the next byte goes; the bytes before it, wrapping round, are the latest output.
  size_t position() const { return position_; }
  size_t size() const { return size_; }
  const uint8_t* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
  size_t position_ = 0;
  uint64_t total_ = 0;
  uint64_t start_ = 0;
};

}  // namespace tolzeb
