// Damage that a decoder finds while an entry's data is read: like a failed checksum, the message
// names the entry and says the archive is damaged there, and keeps the decoder's own reason. Every
// reader words damage through these, whatever the operation (test, extract, read one entry, a
// listing that decodes).
#pragma once

#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

// `failure` as damage found in `entryPath`, when it is damage (code 3); any other failure (a read
// error, a limit, a cancel) passes unchanged.
inline Failure damageInEntry(Failure failure, const std::wstring& entryPath) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  return corrupt(L"Archive is damaged in entry (" + failure.message + L"): " + entryPath);
}

// `failure` as damage that a check covering several entries found (a gzip member's CRC-32 covers
// all that the member decodes to): it lies somewhere in `entryPaths`, given in archive order, and,
// when `alsoLater`, in entries after them that the reader never got to. The first few are named
// and the rest counted. Other failures pass unchanged.
inline Failure damageInEntries(Failure failure, const std::vector<std::wstring>& entryPaths, bool alsoLater) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  if (entryPaths.empty()) return corrupt(L"Archive is damaged (" + failure.message + L")");
  if (entryPaths.size() == 1 && !alsoLater) return damageInEntry(std::move(failure), entryPaths.front());
  constexpr size_t kNamed = 3;
  std::wstring names;
  for (size_t i = 0; i < entryPaths.size() && i < kNamed; ++i) names += (i == 0 ? L"" : L", ") + entryPaths[i];
  if (entryPaths.size() > kNamed) names += L" and " + decimal(uint64_t(entryPaths.size() - kNamed)) + L" more";
  if (alsoLater) names += L" and the entries after them";
  return corrupt(L"Archive is damaged in entries (" + failure.message + L"): " + names);
}

// `failure` as damage found between entries, where the next entry's header should be: after
// `entryPath`, or before the first entry when it is empty. Other failures pass unchanged.
inline Failure damageAfterEntry(Failure failure, const std::wstring& entryPath) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  if (entryPath.empty()) return corrupt(L"Archive is damaged (" + failure.message + L")");
  return corrupt(L"Archive is damaged after entry (" + failure.message + L"): " + entryPath);
}

}  // namespace tolzeb
