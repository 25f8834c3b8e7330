// Opening a ".zeb": every structure of the container is read, checked on its own and against the
// others, and the password is checked, before any chunk is touched. The result is read-only and
// may be shared by the threads of one operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/container/archive_records.h"
#include "engine/container/dictionary_section.h"
#include "engine/container/manifest.h"
#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/secure_bytes.h"
#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

// Owns the file handle, the parsed structures and the archive key (wiped when it goes).
// Movable, not copyable; nothing changes it after openArchive returns it.
struct OpenArchive {
  UniqueHandle file;
  ArchiveHeader header;
  ArchiveFooter footer;
  std::vector<ChunkDescriptor> chunks;  // index = chunk index
  std::vector<ManifestEntry> entries;   // in manifest order
  std::vector<DictionaryRecord> dictionaries;
  uint64_t fileSize = 0;
  uint64_t payloadEnd = 0;  // chunk payloads lie in [128, payloadEnd)
  bool encrypted = false;
  SecureBytes key;  // 32 bytes when encrypted, else empty
  SecuritySection security;
  // Opened for a listing (DictionaryUse::notNeeded): the damage that kept the shared dictionary
  // from being read; then `dictionaries` is empty and no chunk can be decoded.
  std::optional<Failure> dictionaryDamage;

  // Replaces the sealed object by its plaintext (see openSealedObject). Safe on many threads. Called
  // only once the password has passed the key check, so a tag that does not verify is damage: code 3,
  // `label` + " failed its authentication check".
  Status openSection(uint64_t counter, const Bytes& aad, Bytes& sealed, const std::wstring& label) const;
};

// Reads only the header: whether the archive is encrypted. A header that does not parse in a file
// that is a ".zeb" (its magic or its end says so) is damage in its header (DamagedPart::header).
Result<bool> probeZebArchive(const std::wstring& path);

// Whether the file begins with a ".zeb" header's magic or ends with a ".zeb" footer's: a ".zeb",
// whatever damage it may have, and no other kind of file.
bool looksLikeZebArchive(const std::wstring& path);

// A footer that does not parse, as damage: a file whose last bytes hold no footer at all was cut
// short (DamagedPart::cutShort); any other fault lies in the closing record (DamagedPart::end).
Failure footerDamage(Failure failure, const uint8_t footerBytes[kFooterSize]);

// Whether the operation decodes chunks, and so needs the shared dictionary.
enum class DictionaryUse : uint8_t { needed, notNeeded };

// An entry limit of 0 means 50,000,000. The password is read only when the archive is encrypted.
// Reading the manifest and checking its entries against each other and the chunks take steps of
// `pulse`, one an entry each. Damage (code 3) is named by the part of the archive it lies in
// (DamageFacts::part, damageInPart); with DictionaryUse::notNeeded a damaged dictionary is noted
// in `dictionaryDamage` instead of failing.
Result<OpenArchive> openArchive(const std::wstring& path, uint64_t entryLimit, Password password, EntryPulse pulse = {},
                                DictionaryUse dictionaryUse = DictionaryUse::needed);

}  // namespace tolzeb
