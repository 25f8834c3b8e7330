// Damage that a reader finds while an entry's data is read, in any format, a ".zeb"'s chunks as much
// as a zip entry or a gzip member: like a failed checksum, the message names the entry and says the
// archive is damaged there, and keeps the decoder's own reason; the same entries travel beside it as
// DamageFacts, for a front end to name them in its own words. Every reader words damage through
// these, whatever the operation (test, extract, read one entry, a listing that decodes).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

// `failure` as damage found in `entryCount` entries, of which `firstEntries` are the first (in
// archive order, at least the first kNamedDamagedEntries of them when there are that many) and,
// when `alsoLater`, in entries after them that the reader never got to. The first few are named
// and the rest counted. Any failure but damage (code 3: a read error, a limit, a cancel) passes
// unchanged.
inline Failure damageInEntries(Failure failure, const std::vector<std::wstring>& firstEntries, uint64_t entryCount,
                               bool alsoLater) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  DamageFacts damage;
  damage.entryCount = entryCount;
  damage.alsoLaterEntries = alsoLater;
  damage.recoveryRecord = failure.facts.damage.recoveryRecord;
  for (size_t i = 0; i < firstEntries.size() && i < kNamedDamagedEntries; ++i)
    damage.namedEntries.push_back(firstEntries[i]);
  std::wstring message;
  if (damage.namedEntries.empty()) {
    message = L"Archive is damaged (" + failure.message + L")";
  } else if (entryCount == 1 && !alsoLater) {
    message = L"Archive is damaged in entry (" + failure.message + L"): " + damage.namedEntries.front();
  } else {
    std::wstring names;
    for (const std::wstring& name : damage.namedEntries) names += (names.empty() ? L"" : L", ") + name;
    if (entryCount > damage.namedEntries.size())
      names += L" and " + decimal(uint64_t(entryCount - damage.namedEntries.size())) + L" more";
    if (alsoLater) names += L" and the entries after them";
    message = L"Archive is damaged in entries (" + failure.message + L"): " + names;
  }
  failure.message = std::move(message);
  failure.facts.damage = std::move(damage);
  return failure;
}

// The same, every entry given by its path.
inline Failure damageInEntries(Failure failure, const std::vector<std::wstring>& entryPaths, bool alsoLater) {
  return damageInEntries(std::move(failure), entryPaths, entryPaths.size(), alsoLater);
}

// `failure` as damage found in `entryPath`; other failures pass unchanged.
inline Failure damageInEntry(Failure failure, const std::wstring& entryPath) {
  return damageInEntries(std::move(failure), std::vector<std::wstring>{entryPath}, false);
}

// `failure` as damage found between entries, where the next entry's header should be: after
// `entryPath`, or before the first entry when it is empty. No entry holds it, so none is named as
// damaged. Other failures pass unchanged.
inline Failure damageAfterEntry(Failure failure, const std::wstring& entryPath) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  if (entryPath.empty()) return damageInEntries(std::move(failure), {}, false);
  failure.message = L"Archive is damaged after entry (" + failure.message + L"): " + entryPath;
  return failure;
}

// What a message says of damage in `part`: "Archive is damaged in its header" and so on.
inline const wchar_t* damagedPartSentence(DamagedPart part) {
  switch (part) {
    case DamagedPart::header:
      return L"Archive is damaged in its header";
    case DamagedPart::passwordCheck:
      return L"Archive is damaged in the record that checks its password";
    case DamagedPart::dictionary:
      return L"Archive is damaged in its shared dictionary";
    case DamagedPart::contents:
      return L"Archive is damaged in its list of contents";
    case DamagedPart::recoveryRecord:
      return L"Archive is damaged in its recovery record";
    case DamagedPart::end:
      return L"Archive is damaged in its closing record";
    case DamagedPart::cutShort:
      return L"Archive is cut short: the file ends before the archive does";
    case DamagedPart::splitPart:
    case DamagedPart::unknown:
      break;
  }
  return L"Archive is damaged";
}

// `failure` as damage in `part` of a ".zeb": the message says so and keeps the check's own reason,
// "Archive is damaged in its list of contents (Manifest checksum mismatch)". Any failure but
// damage (code 3), and one already placed, passes unchanged.
inline Failure damageInPart(Failure failure, DamagedPart part) {
  if (failure.code != StatusCode::corrupt_archive || failure.facts.damage.part != DamagedPart::unknown) return failure;
  failure.message = std::wstring(damagedPartSentence(part)) + L" (" + failure.message + L")";
  failure.facts.damage.part = part;
  return failure;
}

inline Status damageInPart(Status status, DamagedPart part) {
  if (status.ok()) return status;
  return damageInPart(std::move(status).failure(), part);
}

}  // namespace tolzeb
