// Memory for tables of hundreds of MiB read at random, such as a match finder's. Nearly every
// access to such a table misses the cache, and with small pages the address translation as well;
// where the system hands out large pages without special rights (Linux's transparent huge pages),
// these tables get them. Elsewhere (Windows grants large pages only to holders of a privilege that
// users seldom have) the memory is ordinary.
//
// Working buffers of a few MiB that are written before they are read (a decoded chunk, say) are
// kept here too: they are not zero-filled first, and a large page is one fault where small ones
// are hundreds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace tolzeb {

// Memory starts on a cache line, so that a table's lines are the cache's.
inline constexpr size_t kLargeMemoryAlignment = 64;

// `bytes` (at least one) of uninitialised memory aligned to kLargeMemoryAlignment; nullptr when
// there is none.
void* allocateLargeMemory(size_t bytes);
// Gives back what allocateLargeMemory returned; nullptr is let be.
void releaseLargeMemory(void* memory);

// A fixed number of plain values in large memory. Like a vector, it throws std::bad_alloc when
// the memory is not there.
template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= kLargeMemoryAlignment);

 public:
  LargeArray() = default;
  // Uninitialised: for what is written before it is read.
  explicit LargeArray(size_t size) : data_(allocate(size)), size_(size) {}
  LargeArray(size_t size, const T& value) : LargeArray(size) { std::fill_n(data_, size_, value); }
  LargeArray(LargeArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LargeArray() { releaseLargeMemory(data_); }

  void assign(size_t size, const T& value) { *this = LargeArray(size, value); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  static T* allocate(size_t size) {
    void* memory = allocateLargeMemory(std::max<size_t>(size, 1) * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
};

// Room for `size` values at the front of a buffer reused from one block to the next: a smaller
// buffer is replaced, its values dropped, by one of `planned` values when that is more (the size
// the caller expects its largest block to take, so that the buffer is made once). Uninitialised.
template <class T>
T* roomFor(LargeArray<T>& buffer, size_t size, size_t planned = 0) {
  if (buffer.size() < size) buffer = LargeArray<T>(std::max(size, planned));
  return buffer.data();
}

// Room for at least the values last asked for, uninitialised: scratch reused from task to task,
// written before it is read. It grows when asked for more and never shrinks.
template <class T>
class LargeScratch {
 public:
  T* reserve(size_t count) { return roomFor(items_, count); }
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }

 private:
  LargeArray<T> items_;
};

}  // namespace tolzeb
