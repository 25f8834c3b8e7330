// The .zip structures (APPNOTE with its ZIP64 extensions) as this system reads and writes them:
// signatures, record sizes, limits, and the parsed central directory shared by the reader's
// operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codecs/deflate/inflate.h"
#include "engine/core/bytes.h"
#include "engine/core/entry_pulse.h"
#include "engine/core/fs.h"
#include "engine/core/listing_walk.h"
#include "engine/core/name_arena.h"
#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

inline constexpr uint32_t kZipLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kZipCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kZipEndRecordSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
// The optional record that may end a central directory.
inline constexpr uint32_t kZipDigitalSignatureSignature = 0x05054b50;

inline constexpr size_t kZipLocalHeaderSize = 30;
inline constexpr size_t kZipCentralHeaderSize = 46;
inline constexpr size_t kZipEndRecordSize = 22;
inline constexpr size_t kZip64EndRecordSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kZipLargestComment = 0xFFFF;

inline constexpr uint16_t kZip64ExtraId = 1;
// A UTF-8 copy of a name stored without the UTF-8 flag: version byte 1, the CRC-32 of the stored
// name, then the UTF-8 bytes.
inline constexpr uint16_t kZipUnicodePathExtraId = 0x7075;
// Times beside the DOS fields: the NTFS block (FILETIMEs, UTC) and the extended timestamp (Unix
// seconds, UTC).
inline constexpr uint16_t kZipNtfsExtraId = 0x000A;
inline constexpr uint16_t kZipExtendedTimestampExtraId = 0x5455;
// A 16- or 32-bit field holding its largest value says "the real value is in a ZIP64 record".
inline constexpr uint16_t kZip16BitEscape = 0xFFFF;
inline constexpr uint32_t kZip32BitEscape = 0xFFFFFFFF;

inline constexpr uint16_t kZipMethodStored = 0;
inline constexpr uint16_t kZipMethodDeflate = 8;
// The method of an entry encrypted with AES (WinZip's AE-1 and AE-2 extension).
inline constexpr uint16_t kZipMethodAes = 99;
inline constexpr uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr uint16_t kZipFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kZipFlagUtf8Name = 0x0800;
// The system a central header's writer ran on: the high byte of its "version made by".
inline constexpr uint8_t kZipHostMsDos = 0;
inline constexpr uint8_t kZipHostOs2Hpfs = 6;
inline constexpr uint8_t kZipHostWindowsNtfs = 10;
inline constexpr uint8_t kZipHostVfat = 14;
inline constexpr uint8_t kZipHostUnix = 3;
inline constexpr uint8_t kZipHostMacOs = 19;
inline constexpr uint16_t kZipVersionDefault = 20;
inline constexpr uint16_t kZipVersionZip64 = 45;
inline constexpr uint32_t kZipDirectoryAttribute = 0x10;
// Unix writers keep the file's mode in the high half of the external attributes.
inline constexpr uint32_t kZipUnixTypeMask = 0xF000;
inline constexpr uint32_t kZipUnixSymbolicLink = 0xA000;

// DOS date of 1 January 1980, midnight: what a time a DOS field cannot hold becomes.
inline constexpr uint16_t kZipDefaultDosDate = 0x0021;
inline constexpr uint16_t kZipDefaultDosTime = 0;

// Reader limits.
inline constexpr uint64_t kZipMaxEntries = 2000000;
inline constexpr uint64_t kZipMaxCentralDirectorySize = 0x10000000;
inline constexpr size_t kZipMaxNameBytes = 32768;
inline constexpr uint64_t kZipMaxEntryBytes = 0x20000000;

// One entry of the central directory. Its names are held in the archive's arena (ZipArchive::path).
struct ZipEntry {
  NameRef path;            // decoded, trailing slashes removed, normalised
  NameRef storedFromRoot;  // the name as stored where it starts at a root (storedFromRoot); else empty
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localHeaderOffset = 0;
  uint32_t externalAttributes = 0;
  uint8_t hostSystem = 0;  // kZipHost...
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  // The extra field's times, each only where a sound block holds one: FILETIME (0 = none), and
  // the extended timestamp's 32 bits of Unix seconds.
  uint64_t ntfsModified = 0;
  std::optional<uint32_t> unixModified;
  bool isDirectory = false;
};

// An opened archive: the whole central directory, parsed and checked, and the open file.
struct ZipArchive {
  UniqueHandle file;
  std::vector<ZipEntry> entries;  // central directory order
  NameArena names;                // the entries' paths
  uint64_t fileLength = 0;
  uint64_t totalUncompressed = 0;  // over the file entries
  uint64_t skippedLinks = 0;       // symbolic links stored by Unix writers: not entries

  std::wstring path(const ZipEntry& entry) const { return names.text(entry.path); }
  std::wstring storedFromRoot(const ZipEntry& entry) const { return names.text(entry.storedFromRoot); }
};

// Reads the ZIP64 values the entry's central header escaped, in the order uncompressed size,
// compressed size, local header offset, from the first ID 1 block of the extra field.
Status parseZip64Extra(const uint8_t* extra, size_t length, ZipEntry& entry, bool needUncompressed, bool needCompressed,
                       bool needOffset);

// An entry name: strict UTF-8 when `utf8` (flag bit 11), code page 437 otherwise; a NUL byte is
// read as U+0000 either way.
Result<std::wstring> decodeZipName(const uint8_t* bytes, size_t length, bool utf8);

// The DOS fields taken as local time, as a UTC FILETIME; 0 when they are not a valid time.
uint64_t dosTimeToFileTime(uint16_t dosDate, uint16_t dosTime);

// The times a central header's extra field holds beside the DOS fields, into the entry's
// ntfsModified and unixModified. A block that is short or malformed in any way is passed over, so
// that the DOS time stands where a peer would read the archive.
void readZipExtraTimes(const uint8_t* extra, size_t length, ZipEntry& entry);

// The entry's modification time as a UTC FILETIME, the finest the archive holds: the NTFS block's
// (100 ns), else the extended timestamp's (seconds), else the DOS fields' (2 s, local time); 0 when
// none is valid.
uint64_t zipEntryModified(const ZipEntry& entry);

// The Windows attributes the entry gives a file: the DOS attribute bits of the external attributes
// where its writer's system keeps them there, and read-only from a Unix writer's mode.
uint32_t zipEntryAttributes(const ZipEntry& entry);

// The listing of the archive handed to `walk`; each entry listed is a step of `pulse`.
Status walkZipListing(const ZipArchive& zip, EntryPulse pulse, const ListingWalk& walk);

// The entry's decoded bytes, at most `cap` of them, checked against the CRC-32 when whole.
// Without `allowPrefix` an entry larger than `cap` fails with code 8.
Result<Bytes> readZipPayload(ZipArchive& zip, const ZipEntry& entry, uint64_t cap, bool allowPrefix);

// Decodes the entry into `sink` about 1 MiB at a time, whatever its size, and checks its declared
// size (decoding stops one byte past it) and its CRC-32. A DEFLATE stream that fails to decode is
// damage named with the entry (engine/core/entry_damage.h).
Status streamZipPayload(ZipArchive& zip, const ZipEntry& entry, const InflateSink& sink);

}  // namespace tolzeb
