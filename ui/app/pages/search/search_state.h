// What the search page keeps between paints: the query, the recorded archives whose paths hold it
// and the search worker's state as last copied.
#pragma once

#include <string>
#include <vector>

#include "ui/app/pages/archive_search.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

struct SearchState {
  TextField query;
  std::vector<SearchHit> nameHits;   // recorded archives whose paths hold the query
  ArchiveSearch::Snapshot snapshot;  // the worker's state as last copied
  std::wstring startedQuery;         // the query the worker was last started with
};

}  // namespace tolzeb::ui
