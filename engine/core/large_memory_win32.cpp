/*
 * Gets blocks aligned to kLargeMemoryAlignment from the C runtime, and frees them with its
 * matching call; a request of zero bytes asks for one.
 */
#include <malloc.h>

#include <algorithm>

#include "engine/core/large_memory.h"

namespace tolzeb {

void* allocateLargeMemory(size_t bytes) { return _aligned_malloc(std::max<size_t>(bytes, 1), kLargeMemoryAlignment); }

void releaseLargeMemory(void* memory) { _aligned_free(memory); }

}  // namespace tolzeb
