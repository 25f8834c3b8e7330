// Damage that a decoder finds while an entry's data is read: like a failed checksum, the message
// names the entry and says the archive is damaged there, and keeps the decoder's own reason.
#pragma once

#include <string>

#include "engine/core/status.h"

namespace tolzeb {

// `failure` as damage found in `entryPath`, when it is damage (code 3); any other failure (a read
// error, a limit, a cancel) passes unchanged.
inline Failure damageInEntry(Failure failure, const std::wstring& entryPath) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  return corrupt(L"Archive is damaged in entry (" + failure.message + L"): " + entryPath);
}

}  // namespace tolzeb
