#include <algorithm>

#include "codecs/crc32.h"
#include "engine/core/bytes.h"
#include "engine/core/entry_path.h"
#include "engine/core/file_time.h"
#include "engine/core/hashed_positions.h"
#include "engine/core/sort_in_steps.h"
#include "engine/core/text.h"
#include "formats/stored_attributes.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_platform.h"

namespace tolzeb {
namespace {

// The end record's fields, replaced by the ZIP64 record's where that is present.
struct DirectoryLocation {
  uint16_t diskNumber = 0;
  uint16_t directoryDisk = 0;
  uint64_t entryCount = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// The highest position of the tail at which an end record with its comment ends exactly at the
// end of the file; a comment that happens to contain the signature does not mislead the search.
std::optional<size_t> findEndRecord(const Bytes& tail) {
  for (size_t p = tail.size() - kZipEndRecordSize + 1; p-- > 0;) {
    if (readU32le(&tail[p]) != kZipEndRecordSignature) continue;
    if (p + kZipEndRecordSize + readU16le(&tail[p + 20]) == tail.size()) return p;
  }
  return std::nullopt;
}

Status readZip64EndRecord(const UniqueHandle& file, uint64_t fileLength, uint64_t recordOffset,
                          DirectoryLocation& location) {
  if (!rangeFits(recordOffset, kZip64EndRecordSize, fileLength)) {
    return corrupt(L"ZIP64 record lies outside the file");
  }
  uint8_t record[kZip64EndRecordSize] = {};
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, file.readAt(recordOffset, record, sizeof record));
  if (got < sizeof record || readU32le(record) != kZip64EndRecordSignature) {
    return corrupt(L"ZIP64 record is missing or damaged");
  }
  location.entryCount = readU64le(record + 32);
  location.size = readU64le(record + 40);
  location.offset = readU64le(record + 48);
  return Status();
}

Result<DirectoryLocation> locateCentralDirectory(const UniqueHandle& file, uint64_t fileLength) {
  const size_t window = size_t(std::min<uint64_t>(fileLength, kZipEndRecordSize + kZipLargestComment));
  Bytes tail(window, 0);
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, file.readAt(fileLength - window, tail.data(), window));
  if (got < window) return corrupt(L"Could not read the end of the archive");

  const std::optional<size_t> found = findEndRecord(tail);
  if (!found) return corrupt(L"No ZIP end-of-central-directory record; the file is not a .zip or is truncated");
  const uint8_t* end = &tail[*found];
  DirectoryLocation location;
  location.diskNumber = readU16le(end + 4);
  location.directoryDisk = readU16le(end + 6);
  location.entryCount = readU16le(end + 10);
  location.size = readU32le(end + 12);
  location.offset = readU32le(end + 16);

  const bool asksForZip64 = location.entryCount == kZip16BitEscape || location.size == kZip32BitEscape ||
                            location.offset == kZip32BitEscape || location.diskNumber == kZip16BitEscape;
  if (asksForZip64 && *found >= kZip64LocatorSize) {
    const uint8_t* locator = end - kZip64LocatorSize;
    // Without a locator the end record's own values stand.
    if (readU32le(locator) == kZip64LocatorSignature) {
      TOLZEB_TRY(readZip64EndRecord(file, fileLength, readU64le(locator + 8), location));
    }
  }

  const auto isFirstDisk = [](uint16_t disk) { return disk == 0 || disk == kZip16BitEscape; };
  if (!isFirstDisk(location.diskNumber) || !isFirstDisk(location.directoryDisk)) {
    return Failure{StatusCode::unsupported_version,
                   L"This archive is split across several disks, which TOLZEB cannot read"};
  }
  return location;
}

// Writers that store names in their own code page add the name in UTF-8 in an extra block, tied
// to the stored bytes by their CRC-32. It is used only while it still matches them: a tool that
// renamed the entry without knowing the block leaves a copy that no longer does. A block that is
// malformed in any way is passed over and the stored name stands.
// A name's UTF-8 bytes. The format counts a name's bytes and forbids none, so a NUL is read as
// U+0000, one more character Windows cannot hold, written under a stand-in; cutting the name
// there instead would hide what follows it ("invoice.pdf", NUL, ".exe").
Result<std::wstring> utf8NameToUtf16(const uint8_t* bytes, size_t length) {
  const uint8_t* const firstNul = std::find(bytes, bytes + length, uint8_t(0));
  if (firstNul == bytes + length) return utf8ToUtf16(bytes, length);  // the common case, made in one piece
  std::wstring name;
  for (const uint8_t* const end = bytes + length;;) {
    const uint8_t* const nul = std::find(bytes, end, uint8_t(0));
    TOLZEB_ASSIGN_OR_RETURN(const std::wstring piece, utf8ToUtf16(bytes, size_t(nul - bytes)));
    name += piece;
    if (nul == end) return name;
    name.push_back(L'\0');
    bytes = nul + 1;
  }
}

std::optional<std::wstring> unicodePathFromExtra(const uint8_t* extra, size_t length, const uint8_t* name,
                                                 size_t nameLength) {
  for (size_t offset = 0; length - offset >= 4;) {
    const uint16_t id = readU16le(extra + offset);
    const size_t dataSize = readU16le(extra + offset + 2);
    const uint8_t* data = extra + offset + 4;
    if (dataSize > length - offset - 4) return std::nullopt;
    offset += 4 + dataSize;
    if (id != kZipUnicodePathExtraId) continue;
    if (dataSize <= 5 || data[0] != 1 || readU32le(data + 1) != crc32(0, name, nameLength)) return std::nullopt;
    Result<std::wstring> text = utf8NameToUtf16(data + 5, dataSize - 5);
    if (text.failed()) return std::nullopt;
    return std::move(text).value();
  }
  return std::nullopt;
}

// Writers on Unix and macOS store their names' UTF-8 bytes without the UTF-8 flag; read as code
// page 437, every name with an accent would come out garbled. Their names are taken as UTF-8 when
// they hold anything beyond ASCII and all of it is valid UTF-8, which code page 437 text
// practically never is.
bool storesUtf8Unflagged(uint8_t hostSystem, const uint8_t* name, size_t nameLength) {
  if (hostSystem != kZipHostUnix && hostSystem != kZipHostMacOs) return false;
  if (std::all_of(name, name + nameLength, [](uint8_t b) { return b < 0x80; })) return false;
  return utf8NameToUtf16(name, nameLength).hasValue();
}

bool storesUnixSymbolicLink(uint8_t hostSystem, uint32_t externalAttributes) {
  if (hostSystem != kZipHostUnix && hostSystem != kZipHostMacOs) return false;
  return ((externalAttributes >> 16) & kZipUnixTypeMask) == kZipUnixSymbolicLink;
}

// The central directory, read a piece at a time rather than whole: a directory of a million
// entries is hundreds of MiB, which on a slow or busy disk takes long enough to be seen to move
// and to be stopped. A record is looked at whole in the buffer, which keeps what is left of the
// last piece and takes the next one behind it.
class DirectoryReader {
 public:
  DirectoryReader(const UniqueHandle& file, uint64_t offset, uint64_t size, EntryPulse& pulse)
      : file_(file), offset_(offset), size_(size), pulse_(pulse) {}

  uint64_t left() const { return size_ - position_; }
  // The next min(n, left()) bytes, in memory until the next call. Between two pieces read, the
  // pulse reports; its failure is returned.
  Result<const uint8_t*> look(size_t n) {
    const size_t want = size_t(std::min<uint64_t>(n, left()));
    const size_t at = size_t(position_ - bufferStart_);
    if (at + want > buffer_.size()) {
      if (piecesRead_ > 0) TOLZEB_TRY(pulse_.report());
      buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(at));
      bufferStart_ = position_;
      const uint64_t end = bufferStart_ + buffer_.size();
      const size_t more = size_t(std::min<uint64_t>(size_ - end, std::max(kPieceBytes, want - buffer_.size())));
      const size_t kept = buffer_.size();
      buffer_.resize(kept + more);
      TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, file_.readAt(offset_ + end, buffer_.data() + kept, more));
      if (got < more) return corrupt(L"ZIP central directory is truncated");
      ++piecesRead_;
    }
    return buffer_.data() + (position_ - bufferStart_);
  }
  void skip(uint64_t n) { position_ += n; }

 private:
  static constexpr size_t kPieceBytes = size_t(1) << 20;

  const UniqueHandle& file_;
  const uint64_t offset_;
  const uint64_t size_;
  EntryPulse& pulse_;
  uint64_t position_ = 0;     // in the directory
  uint64_t bufferStart_ = 0;  // where buffer_[0] lies in the directory
  Bytes buffer_;
  uint64_t piecesRead_ = 0;
};

// Whether the central directory goes on with another file header: until its size is used up or,
// once the end record's count is met, its optional digital signature begins.
Result<bool> holdsAnotherRecord(DirectoryReader& directory, uint64_t recordsRead, uint64_t entryCount) {
  if (recordsRead < entryCount) return true;
  if (directory.left() == 0) return false;
  if (directory.left() < 4) return true;
  TOLZEB_ASSIGN_OR_RETURN(const uint8_t* next, directory.look(4));
  return readU32le(next) != kZipDigitalSignatureSignature;
}

// The central file headers, each checked and decoded; duplicates and unsafe names refused. The
// directory is read as far as its size says, whatever the end record counts: writers that store
// the count modulo 65,536 without a ZIP64 record (70,071 entries counted as 4,535) leave the rest
// of their entries to be found there. A directory that holds fewer records than counted is damaged.
Status parseCentralDirectory(DirectoryReader& directory, uint64_t directorySize, uint64_t entryCount,
                             uint64_t entryLimit, ZipArchive& zip, EntryPulse& pulse) {
  // A hostile count cannot reserve more than the directory's bytes could describe.
  zip.entries.reserve(size_t(std::min<uint64_t>(entryCount, directorySize / kZipCentralHeaderSize)));
  // Every path read so far, as its entry's position, or a link's (which is no entry) with the
  // top bit set: a path set of copies would hold every path twice.
  constexpr uint32_t kLink = 0x80000000u;
  std::vector<NameRef> linkPaths;
  HashedPositions seenPaths;
  const auto pathAt = [&](uint32_t position) {
    return zip.names.view(position & kLink ? linkPaths[position & ~kLink] : zip.entries[position].path);
  };
  pulse.expect(entryCount);
  for (uint64_t i = 0;; ++i) {
    TOLZEB_ASSIGN_OR_RETURN(const bool another, holdsAnotherRecord(directory, i, entryCount));
    if (!another) break;
    TOLZEB_TRY(pulse.step());
    if (i == entryLimit) {
      return Failure{StatusCode::resource_limit, L"ZIP central directory holds more than " + decimal(entryLimit) +
                                                     L" entries, the most this build will read"};
    }
    if (directory.left() == 0) {
      return corrupt(L"ZIP central directory holds " + decimal(i) + L" entries where its end record counts " +
                     decimal(entryCount));
    }
    if (directory.left() < kZipCentralHeaderSize) {
      return corrupt(L"ZIP central directory ends in the middle of a record");
    }
    TOLZEB_ASSIGN_OR_RETURN(const uint8_t* fixed, directory.look(kZipCentralHeaderSize));
    if (readU32le(fixed) != kZipCentralHeaderSignature) {
      return corrupt(L"ZIP central directory record " + decimal(i) + L" has the wrong signature");
    }
    const size_t recordLength =
        kZipCentralHeaderSize + readU16le(fixed + 28) + readU16le(fixed + 30) + readU16le(fixed + 32);
    if (recordLength > directory.left()) {
      return corrupt(L"ZIP record " + decimal(i) + L" declares more data than the directory holds");
    }
    TOLZEB_ASSIGN_OR_RETURN(const uint8_t* header, directory.look(recordLength));
    ZipEntry entry;
    entry.flags = readU16le(header + 8);
    entry.method = readU16le(header + 10);
    entry.dosTime = readU16le(header + 12);
    entry.dosDate = readU16le(header + 14);
    entry.crc32 = readU32le(header + 16);
    entry.compressedSize = readU32le(header + 20);
    entry.uncompressedSize = readU32le(header + 24);
    const size_t nameLength = readU16le(header + 28);
    const size_t extraLength = readU16le(header + 30);
    entry.externalAttributes = readU32le(header + 38);
    entry.hostSystem = header[5];
    entry.localHeaderOffset = readU32le(header + 42);
    const uint8_t* name = header + kZipCentralHeaderSize;
    TOLZEB_TRY(parseZip64Extra(name + nameLength, extraLength, entry, entry.uncompressedSize == kZip32BitEscape,
                               entry.compressedSize == kZip32BitEscape, entry.localHeaderOffset == kZip32BitEscape));
    readZipExtraTimes(name + nameLength, extraLength, entry);
    const bool flaggedUtf8 = (entry.flags & kZipFlagUtf8Name) != 0;
    TOLZEB_ASSIGN_OR_RETURN(
        std::wstring decoded,
        decodeZipName(name, nameLength, flaggedUtf8 || storesUtf8Unflagged(header[5], name, nameLength)));
    if (!flaggedUtf8) {
      if (std::optional<std::wstring> unicode = unicodePathFromExtra(name + nameLength, extraLength, name, nameLength))
        decoded = std::move(*unicode);
    }
    entry.isDirectory =
        (!decoded.empty() && decoded.back() == L'/') || (entry.externalAttributes & kZipDirectoryAttribute) != 0;
    while (!decoded.empty() && (decoded.back() == L'/' || decoded.back() == L'\\')) decoded.pop_back();
    if (decoded.empty()) {
      return Failure{StatusCode::path_unsafe, L"ZIP record " + decimal(i) + L" has an empty name"};
    }
    const bool link = storesUnixSymbolicLink(header[5], entry.externalAttributes);
    directory.skip(recordLength);

    Result<std::wstring> normalized = normalizeStoredPath(decoded);
    // A name of only "." segments ("./", written by tools archiving the current folder) is the
    // archive's root itself: nothing to list or extract.
    if (normalized.failed() && normalized.failure().code == StatusCode::invalid_argument) continue;
    if (normalized.failed()) {
      return Failure{StatusCode::path_unsafe,
                     L"ZIP entry has an unsafe path: " + decoded + L" (" + normalized.failure().message + L")"};
    }
    entry.path = zip.names.add(normalized.value());
    if (storedFromRoot(decoded)) entry.storedFromRoot = zip.names.add(decoded);
    // A link's data is its target's name; written out it would become a file that is no link. Passed
    // over and counted, as a tar's links are.
    const uint32_t position = link ? kLink | uint32_t(linkPaths.size()) : uint32_t(zip.entries.size());
    const std::u16string_view path = zip.names.view(entry.path);
    if (seenPaths.claim(hashUnits(path), position, [&](uint32_t held) { return pathAt(held) == path; })) {
      return corrupt(L"ZIP lists the same path twice: " + normalized.value());
    }
    if (link) {
      linkPaths.push_back(entry.path);
      ++zip.skippedLinks;
      continue;
    }
    if (!entry.isDirectory) {
      const std::optional<uint64_t> total = checkedAdd(zip.totalUncompressed, entry.uncompressedSize);
      if (!total) return Failure{StatusCode::resource_limit, L"ZIP total uncompressed size overflows 64 bits"};
      zip.totalUncompressed = *total;
    }
    zip.entries.push_back(entry);
  }
  return Status();
}

// Entries whose local records share bytes are the mark of a "zip bomb" that multiplies one
// compressed kernel; honest writers never produce them. Each entry occupies at least its fixed
// local header and its data, so a lower bound on every extent is enough to see the overlap.
Status refuseOverlappingEntries(const ZipArchive& zip, EntryPulse& pulse) {
  std::vector<const ZipEntry*> byOffset;
  byOffset.reserve(zip.entries.size());
  for (const ZipEntry& entry : zip.entries) byOffset.push_back(&entry);
  TOLZEB_TRY(sortInSteps(
      byOffset, [](const ZipEntry* a, const ZipEntry* b) { return a->localHeaderOffset < b->localHeaderOffset; },
      pulse));
  for (size_t i = 1; i < byOffset.size(); ++i) {
    const ZipEntry& earlier = *byOffset[i - 1];
    const std::optional<uint64_t> dataStart = checkedAdd(earlier.localHeaderOffset, kZipLocalHeaderSize);
    const std::optional<uint64_t> end = dataStart ? checkedAdd(*dataStart, earlier.compressedSize) : std::nullopt;
    if (!end || *end > byOffset[i]->localHeaderOffset) {
      return corrupt(L"ZIP entries overlap: " + zip.path(*byOffset[i]));
    }
  }
  return Status();
}

}  // namespace

Status parseZip64Extra(const uint8_t* extra, size_t length, ZipEntry& entry, bool needUncompressed, bool needCompressed,
                       bool needOffset) {
  const bool needed = needUncompressed || needCompressed || needOffset;
  const Failure missing = corrupt(L"ZIP entry needs a ZIP64 extra field but does not have one");
  if (length < 4) {
    if (needed) return missing;
    return Status();
  }
  size_t offset = 0;
  while (true) {
    const uint16_t id = readU16le(extra + offset);
    const size_t dataSize = readU16le(extra + offset + 2);
    const size_t blockEnd = offset + 4 + dataSize;
    if (blockEnd > length) return corrupt(L"ZIP extra field runs past the record");
    if (id == kZip64ExtraId) {
      size_t field = offset + 4;
      const auto take = [&](uint64_t& value) -> Status {
        if (blockEnd - field < 8) return corrupt(L"ZIP64 extra field is too short");
        value = readU64le(extra + field);
        field += 8;
        return Status();
      };
      if (needUncompressed) TOLZEB_TRY(take(entry.uncompressedSize));
      if (needCompressed) TOLZEB_TRY(take(entry.compressedSize));
      if (needOffset) TOLZEB_TRY(take(entry.localHeaderOffset));
      return Status();
    }
    if (length - blockEnd < 4) break;
    offset = blockEnd;
  }
  if (needed) return missing;
  return Status();
}

Result<std::wstring> decodeZipName(const uint8_t* bytes, size_t length, bool utf8) {
  if (length == 0) return std::wstring();
  if (length > kZipMaxNameBytes) return corrupt(L"ZIP entry name is implausibly long");
  if (utf8) {
    Result<std::wstring> text = utf8NameToUtf16(bytes, length);
    if (text.failed()) return corrupt(L"ZIP entry name claims UTF-8 but is not valid UTF-8");
    return text;
  }
  std::optional<std::wstring> text = codePage437ToUtf16(bytes, length);
  if (!text) return corrupt(L"ZIP entry name could not be decoded");
  return std::move(*text);
}

uint64_t dosTimeToFileTime(uint16_t dosDate, uint16_t dosTime) {
  static constexpr uint8_t kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned year = 1980 + (dosDate >> 9);
  const unsigned month = (dosDate >> 5) & 15;
  const unsigned day = dosDate & 31;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1) return 0;
  if (day > kDaysInMonth[month - 1] || (month == 2 && day == 29 && !leap)) return 0;
  if ((dosTime >> 11) > 23 || ((dosTime >> 5) & 63) > 59 || (dosTime & 31) > 29) return 0;
  return localDosTimeToUtc(dosDate, dosTime).value_or(0);
}

void readZipExtraTimes(const uint8_t* extra, size_t length, ZipEntry& entry) {
  for (size_t offset = 0; length - offset >= 4;) {
    const uint16_t id = readU16le(extra + offset);
    const size_t dataSize = readU16le(extra + offset + 2);
    const uint8_t* data = extra + offset + 4;
    if (dataSize > length - offset - 4) return;
    offset += 4 + dataSize;
    if (id == kZipNtfsExtraId) {
      // Four reserved bytes, then tagged attributes; tag 1 holds the last-write, last-access and
      // creation times, in that order.
      for (size_t at = 4; dataSize >= at + 4;) {
        const uint16_t tag = readU16le(data + at);
        const size_t tagSize = readU16le(data + at + 2);
        if (tagSize > dataSize - at - 4) break;
        const uint64_t written = tagSize >= 24 ? readU64le(data + at + 4) : 0;
        // A time SetFileTime refuses (the top bit set) is none.
        if (tag == 1 && written != 0 && written <= uint64_t(INT64_MAX)) entry.ntfsModified = written;
        if (tag == 1) break;
        at += 4 + tagSize;
      }
    } else if (id == kZipExtendedTimestampExtraId) {
      // Flags, then the times they announce, modification time first. A central header holds that
      // one at most, whatever the flags say of the others.
      constexpr uint8_t kHasModified = 0x01;
      if (dataSize >= 5 && (data[0] & kHasModified) != 0) entry.unixModified = readU32le(data + 1);
    }
  }
}

uint64_t zipEntryModified(const ZipEntry& entry) {
  if (entry.ntfsModified != 0) return entry.ntfsModified;
  if (entry.unixModified) {
    // Signed by the format, so that times before 1970 fit; writers for whom the field is unsigned
    // store times past January 2038 in the same upper half. The DOS date, which runs to 2107, says
    // which of the two the writer meant.
    const uint32_t stored = *entry.unixModified;
    int64_t seconds = int64_t(stored);
    const unsigned dosYear = 1980 + (entry.dosDate >> 9);
    if (stored >= 0x80000000u && dosYear < 2038) seconds -= int64_t(1) << 32;
    return uint64_t((seconds + int64_t(kUnixEpochSeconds)) * int64_t(kTicksPerSecond));
  }
  return dosTimeToFileTime(entry.dosDate, entry.dosTime);
}

uint32_t zipEntryAttributes(const ZipEntry& entry) {
  uint32_t attributes = 0;
  switch (entry.hostSystem) {
    case kZipHostMsDos:
    case kZipHostOs2Hpfs:
    case kZipHostWindowsNtfs:
    case kZipHostVfat:
      attributes = entry.externalAttributes & kStoredFileAttributes;
      break;
    case kZipHostUnix:
    case kZipHostMacOs:
      // The mode in the upper half; writers that know DOS attributes set the lower ones too.
      attributes =
          (entry.externalAttributes & kStoredFileAttributes) | attributesOfUnixMode(entry.externalAttributes >> 16);
      break;
    default:
      break;  // other systems keep attributes of their own kind there
  }
  return attributes;
}

Status walkZipListing(const ZipArchive& zip, EntryPulse pulse, const ListingWalk& walk) {
  ArchiveListing head;
  head.totalBytes = zip.totalUncompressed;
  head.archiveBytes = zip.fileLength;
  head.skippedLinks = zip.skippedLinks;
  TOLZEB_TRY(walk.begin(head, zip.entries.size()));
  for (const ZipEntry& entry : zip.entries) {
    TOLZEB_TRY(walk.entry({.path = zip.path(entry),
                           .isDirectory = entry.isDirectory,
                           .size = entry.isDirectory ? 0 : entry.uncompressedSize,
                           .modified = zipEntryModified(entry),
                           .attributes = zipEntryAttributes(entry)}));
    TOLZEB_TRY(pulse.step());
  }
  return {};
}

Result<bool> probeZip(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openForRead(path));
  uint8_t head[4] = {};
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, file.readAt(0, head, sizeof head));
  if (got < sizeof head) return false;
  const uint32_t signature = readU32le(head);
  return signature == kZipLocalHeaderSignature || signature == kZipEndRecordSignature;
}

Result<ZipArchive> openZip(const std::wstring& path, uint64_t entryLimit, EntryPulse pulse) {
  ZipArchive zip;
  TOLZEB_ASSIGN_OR_RETURN(zip.file, openForRead(path));
  TOLZEB_ASSIGN_OR_RETURN(zip.fileLength, zip.file.fileSize());
  if (zip.fileLength < kZipEndRecordSize) return corrupt(L"File is too small to be a .zip archive");
  TOLZEB_ASSIGN_OR_RETURN(DirectoryLocation location, locateCentralDirectory(zip.file, zip.fileLength));

  const uint64_t limit = entryLimit >= 1 && entryLimit <= kZipMaxEntries ? entryLimit : kZipMaxEntries;
  if (location.entryCount > limit) {
    return Failure{StatusCode::resource_limit,
                   L"Archive declares " + decimal(location.entryCount) + L" entries, more than this build will read"};
  }
  if (location.size > kZipMaxCentralDirectorySize) {
    return Failure{StatusCode::resource_limit, L"ZIP central directory is implausibly large"};
  }
  if (!rangeFits(location.offset, location.size, zip.fileLength)) {
    return corrupt(L"ZIP central directory lies outside the file");
  }
  DirectoryReader directory(zip.file, location.offset, location.size, pulse);
  TOLZEB_TRY(parseCentralDirectory(directory, location.size, location.entryCount, limit, zip, pulse));
  TOLZEB_TRY(refuseOverlappingEntries(zip, pulse));
  return zip;
}

Status walkZip(const std::wstring& path, const ProgressCallback& progress, const ListingWalk& walk) {
  const Stopwatch stopwatch;
  Progress report;
  report.phase = Progress::Phase::Decoding;
  TOLZEB_ASSIGN_OR_RETURN(
      const ZipArchive zip,
      openZip(path, 0, EntryPulse(progress, report, &stopwatch, L"Listing canceled", EntryPulse::Items::entriesTaken)));
  // The directory is read: making its listing repeats that.
  report.itemsDone = report.itemsTotal = zip.entries.size();
  return walkZipListing(zip, EntryPulse(progress, report, &stopwatch, L"Listing canceled"), walk);
}

Result<ArchiveListing> listZip(const std::wstring& path, const ProgressCallback& progress) {
  return collectListing([&](const ListingWalk& walk) { return walkZip(path, progress, walk); });
}

}  // namespace tolzeb
