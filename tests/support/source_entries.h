// A scanned list's entries put together whole, in archive order, for tests that compare them.
#pragma once

#include <vector>

#include "engine/create/source_list.h"

namespace tolzeb::testing {

inline std::vector<SourceEntry> sourceEntries(const SourceList& list) {
  std::vector<SourceEntry> entries;
  SourceReader reader(list);
  for (size_t i = 0; i < list.size(); ++i) entries.push_back(reader.entry(i));
  return entries;
}

}  // namespace tolzeb::testing
