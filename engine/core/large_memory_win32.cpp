#include <cstdlib>

#include "engine/core/large_memory.h"

namespace tolzeb {

void* allocateLargeMemory(size_t bytes) { return std::malloc(std::max<size_t>(bytes, 1)); }

void releaseLargeMemory(void* memory) { std::free(memory); }

}  // namespace tolzeb
