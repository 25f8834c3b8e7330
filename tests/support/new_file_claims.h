// Whether a new file holds its name from its making: what a test may expect of a name while a new
// file is written there, and of another program making a file there meanwhile, depends on it.
#pragma once

#include <string>

#include "engine/core/fs.h"

namespace tolzeb::testing {

// Whether HeldDirectory::claimFreeName makes a new file at the free name itself in `folder`
// (Windows, on a volume whose deletion mark, set in the call that makes a file, can be cleared):
// then nothing else can be made at that name until the file is placed or goes. Elsewhere a new file
// is staged apart, without a name or under one of its own, and the name stays free until it is
// placed. Told by claiming a name of the test's own, whose file goes as its handle closes.
inline bool newFilesHoldTheirNames(const std::wstring& folder) {
  const Result<HeldDirectory> held = HeldDirectory::open(folder, L"");
  if (held.failed()) return false;
  const Result<HeldDirectory::FreeName> claimed = held->claimFreeName(L"claimed-by-a-test.txt");
  return claimed.hasValue() && isValidHandle(claimed->file);
}

}  // namespace tolzeb::testing
