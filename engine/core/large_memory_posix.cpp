#include <sys/mman.h>

#include <cstdlib>

#include "engine/core/large_memory.h"

namespace tolzeb {

namespace {

// The large page of x86-64 Linux; a smaller block gains nothing from one.
constexpr size_t kLargePage = size_t(2) << 20;

}  // namespace

void* allocateLargeMemory(size_t bytes) {
  if (bytes < kLargePage) {
    const size_t rounded = (std::max<size_t>(bytes, 1) + kLargeMemoryAlignment - 1) & ~(kLargeMemoryAlignment - 1);
    return std::aligned_alloc(kLargeMemoryAlignment, rounded);
  }
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = std::aligned_alloc(kLargePage, rounded);
#ifdef MADV_HUGEPAGE
  // Advice only: where huge pages are off or short, the pages stay small.
  if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

void releaseLargeMemory(void* memory) { std::free(memory); }

}  // namespace tolzeb
