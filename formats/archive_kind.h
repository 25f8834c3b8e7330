// Which reader an archive needs, decided from its first bytes, and the four operations that route
// a request about an existing archive to that reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/listing_walk.h"
#include "engine/core/output_name.h"
#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

enum class ArchiveKind : uint8_t { unknown = 0, zeb = 1, zip = 2, tar = 3, tarGz = 4, sevenZip = 5 };

// The stream compression a file that is no archive this build reads starts with, when it is one
// it does not read ("xz", "bzip2", "Zstandard", "lzip": a .tar.xz, say); empty otherwise. Such a
// file is refused by the reading calls below as code 7 with that method in its facts.
std::wstring unreadCompressionOf(const std::wstring& path);

// "TOLZEB", "ZIP", "TAR", "TAR.GZ", "7Z"; "unknown" for every other value.
const wchar_t* archiveKindName(ArchiveKind kind);
bool isZebKind(ArchiveKind kind);

// A file no reader recognises is kind 0, not a failure; only an unreadable file fails (code 5). A
// ".zeb" whose header is damaged is still kind 1, known by its header's magic or its footer's.
Result<ArchiveKind> detectArchiveKind(const std::wstring& path);

Result<ArchiveStats> extractAnyArchive(const std::wstring& archive, ArchiveKind kind, const OutputName& destination,
                                       const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                       const ProgressCallback& progress);
// The one entry `entry` taken out on its own to `output`: a file staged as every extracted file is
// (staged_file.h), so that a failure or a kill leaves nothing of it, and placed as a new file that
// replaces nothing; a folder entry is a new empty folder. While output's name is taken, up to the
// moment the entry is placed, it goes for the next name output.nextFreeName gives, and on success
// stands under the last one given. Output's folder is made when missing, and removed again when
// the run fails and leaves it empty. An entry found but not written (no path Windows can hold
// leads to it: ArchiveStats::unplaced) fails with code 11.
Result<ArchiveStats> extractEntryAs(const std::wstring& archive, ArchiveKind kind, const std::wstring& entry,
                                    const OutputName& output, const ExtractOptions& options,
                                    const ProgressCallback& progress);
// Reported while a tar stream is walked, which may take long (a .tar.gz is decoded whole); the
// other kinds list from a directory read at once.
Result<ArchiveListing> listAnyArchive(const std::wstring& archive, ArchiveKind kind, const Password& password,
                                      const ProgressCallback& progress = {});
// The same, handed to `walk` entry by entry, so that no more than one entry's name is held beside
// the reader's own directory.
Status walkAnyArchive(const std::wstring& archive, ArchiveKind kind, const Password& password,
                      const ProgressCallback& progress, const ListingWalk& walk);
// Whatever each reader showed as it read, a listing ends with every entry it lists counted as an
// item done, so that the line stands at its last item even where no entry holds a byte: this is
// that last report.
Progress listedProgress(const ArchiveListing& head, uint64_t entryCount, double seconds);
// A ".zeb" is tested with automatic threads and a 512 MiB budget; only the password is taken from
// the options.
Result<ArchiveStats> testAnyArchive(const std::wstring& archive, ArchiveKind kind, const ExtractOptions& options,
                                    const ProgressCallback& progress);
Result<EntryBytes> readAnyEntry(const std::wstring& archive, ArchiveKind kind, const std::wstring& entryName,
                                uint64_t byteCeiling, bool allowPrefix, const Password& password);

}  // namespace tolzeb
