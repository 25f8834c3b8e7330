#include "engine/core/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace tolzeb {
namespace {

// Tables of cache-line-aligned types live in this memory, below the large-page size (small
// blocks) as well as above it.
TEST(LargeMemoryTest, EverySizeStartsOnACacheLineAndHoldsItsBytes) {
  const size_t sizes[] = {1, 63, 65, 4096, (size_t(2) << 20) - 1, size_t(2) << 20, (size_t(5) << 20) + 3};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    void* memory = allocateLargeMemory(size);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % kLargeMemoryAlignment, 0u);
    std::memset(memory, 0xA5, size);  // every byte asked for is there (the sanitizers check)
    releaseLargeMemory(memory);
  }
}

TEST(LargeMemoryTest, ScratchKeepsItsMemoryUntilAskedForMore) {
  LargeScratch<uint32_t> scratch;
  uint32_t* first = scratch.reserve(1000);
  first[999] = 7;
  EXPECT_EQ(scratch.reserve(10), first);
  EXPECT_EQ(scratch.reserve(1000), first);
  EXPECT_EQ(scratch.data()[999], 7u);
  uint32_t* grown = scratch.reserve(1001);
  grown[1000] = 8;  // the new size is usable
  EXPECT_EQ(scratch.data(), grown);
}

}  // namespace
}  // namespace tolzeb
