#include "formats/tar/tar_scan.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/entry_damage.h"
#include "engine/core/entry_path.h"
#include "engine/core/entry_pulse.h"
#include "engine/core/hashed_positions.h"
#include "formats/stored_attributes.h"
#include "formats/tar/tar_fields.h"
#include "formats/tar/tar_format.h"
#include "formats/tar/tar_sparse.h"

namespace tolzeb {
namespace {

using namespace tarformat;

// The bytes of a fixed-width text field up to its first NUL.
std::string fieldText(const uint8_t* header, size_t offset, size_t width) {
  const char* start = reinterpret_cast<const char*>(header + offset);
  return std::string(start, std::find(start, start + width, '\0'));
}

// Only the POSIX magic, "ustar" and NUL, makes the prefix a part of the name: GNU headers share
// the first five magic bytes ("ustar  \0") but keep access and change times in the prefix area.
bool hasPosixUstarMagic(const uint8_t* header) {
  return std::memcmp(header + kMagicOffset, kUstarMagic, sizeof kUstarMagic) == 0;
}

std::string headerName(const uint8_t* header) {
  std::string name = fieldText(header, kNameOffset, kNameWidth);
  if (hasPosixUstarMagic(header)) {
    const std::string prefix = fieldText(header, kPrefixOffset, kPrefixWidth);
    if (!prefix.empty()) name = prefix + '/' + name;
  }
  return name;
}

// A name made of nothing but separators and "." segments names the archive's root, which peers
// write as "./" whenever a folder's contents are archived; it stands for the destination itself.
bool namesArchiveRoot(const std::wstring& name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = name.size();
    const size_t length = end - start;
    if (length > 1 || (length == 1 && name[start] != L'.')) return false;
    start = end + 1;
  }
  return true;
}

bool isMetadataType(uint8_t type) {
  return type == kTypeGnuLongName || type == kTypeGnuLongLink || type == kTypePaxExtended || type == kTypePaxGlobal;
}

// Types whose data is a regular file's bytes: a contiguous file ('7') is one by the format's own
// rule, and an old GNU sparse file ('S') holds its pieces.
bool isFileType(uint8_t type) {
  return type == kTypeRegularOld || type == kTypeRegular || type == kTypeContiguous || type == kTypeGnuSparse;
}

// A sparse file's map and where its packed pieces begin in the stream.
struct StoredSparse {
  SparseMap map;
  uint64_t packedOffset = 0;
  uint64_t packedSize = 0;
};

class HeaderWalk {
 public:
  HeaderWalk(TarArchive& archive, const TarArchive::Checkpoint& walked) : archive_(archive), walked_(walked) {}

  // Reads forward only, so that a .tar.gz is decoded once for the walk and its own checks.
  Status run() {
    uint64_t offset = 0;
    int zeroBlocks = 0;
    uint8_t header[kUstarHeaderSize];
    for (uint64_t headers = 1;; ++headers) {
      if (walked_ && headers % kItemsBetweenReports == 0) TOLZEB_TRY(walked_(offset));
      TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, archive_.readUpTo(offset, header, kUstarHeaderSize));
      // Peers end a tar at a block boundary, with or without its end marker, and some pad it with
      // zeros; a last block that is cut short and holds anything else is the front of a lost header.
      if (got < kUstarHeaderSize) {
        if (std::all_of(header, header + got, [](uint8_t b) { return b == 0; })) break;
        return corrupt(L"tar: archive is truncated: it ends inside a header");
      }
      if (std::all_of(header, header + kUstarHeaderSize, [](uint8_t b) { return b == 0; })) {
        offset += kUstarHeaderSize;
        if (++zeroBlocks == 2) break;
        continue;
      }
      TOLZEB_ASSIGN_OR_RETURN(const uint64_t checksum, parseTarNumber(header + kChecksumOffset, kChecksumWidth));
      if (!tarChecksumMatches(header, checksum))
        return corrupt(L"tar header checksum mismatch; the archive is damaged or this is not a tar");
      TOLZEB_ASSIGN_OR_RETURN(uint64_t size, parseTarNumber(header + kSizeOffset, kSizeWidth));
      // Peers write times before 1970 as negative numbers; such a time is unknown, not damage.
      uint64_t headerTime = 0;
      if (!isNegativeBase256(header + kMtimeOffset, kMtimeWidth)) {
        TOLZEB_ASSIGN_OR_RETURN(const uint64_t mtime, parseTarNumber(header + kMtimeOffset, kMtimeWidth));
        headerTime = tarSecondsToFileTime(mtime);
      }
      // A mode that cannot be read says nothing; the entry's data is no less sound for it.
      const Result<uint64_t> mode = parseTarNumber(header + kModeOffset, kModeWidth);
      const uint32_t attributes = mode.hasValue() ? attributesOfUnixMode(uint32_t(mode.value())) : 0;
      const uint8_t type = header[kTypeflagOffset];
      if (!isMetadataType(type) && pax_.size) size = *pax_.size;

      uint64_t dataStart = offset + kUstarHeaderSize;
      std::optional<StoredSparse> sparse;
      if (type == kTypeGnuSparse) {
        TOLZEB_ASSIGN_OR_RETURN(sparse, readGnuSparseMap(header, dataStart));
      }
      const auto dataEnd = checkedAdd(dataStart, size);
      const auto next = dataEnd ? checkedAdd(*dataEnd, blockPadding(size)) : std::nullopt;
      if (!next) return declaresTooMuch();
      // A metadata record is read on the way to the next header; only then is it known that the
      // stream holds it.
      Bytes metadata;
      if (isMetadataType(type) && size <= kMaxMetadataRecordBytes) {
        metadata.resize(size_t(size));
        TOLZEB_ASSIGN_OR_RETURN(const uint64_t read, archive_.readUpTo(offset + kUstarHeaderSize, metadata.data(), size));
        if (read != size) return declaresTooMuch();
      }
      if (sparse) {
        sparse->packedOffset = dataStart;
        sparse->packedSize = size;
      } else if (pax_.sparse && isFileType(type)) {
        // Read here, before the walk moves on: a .tar.gz is decoded forward only.
        TOLZEB_ASSIGN_OR_RETURN(sparse, readPaxSparseMap(dataStart, size));
      }
      Result<bool> holdsEntry = archive_.reaches(*next);
      if (holdsEntry.failed()) {
        if (!isMetadataType(type)) steppedOver_ = SteppedOver{shownName(header), offset, *next};
        return std::move(holdsEntry).failure();
      }
      if (!*holdsEntry) return declaresTooMuch();
      zeroBlocks = 0;

      if (isMetadataType(type)) {
        TOLZEB_TRY(readMetadata(type, size, metadata));
      } else {
        TOLZEB_TRY(addEntry(header, type, offset, dataStart, size, headerTime, attributes, std::move(sparse)));
      }
      offset = *next;
    }
    return {};
  }

  // What the walk found, once it has run.
  TarScan take() { return std::move(scan_); }

  // A failure of the stream the walk read, worded as damage where the stream's compressed data
  // is damaged: in the entry whose data the walk was stepping over when it could not be decoded,
  // else after the last entry before that place; for a gzip member that failed its checks, in the
  // entries the member holds. `walkEndedEarly`: the walk stopped on a fault of its own before the
  // stream's end, so that entries it never reached may lie in that member too.
  Failure located(Failure failure, bool walkEndedEarly) const {
    using Kind = TarArchive::StreamFault::Kind;
    const TarArchive::StreamFault fault = archive_.streamFault();
    switch (fault.kind) {
      case Kind::none:
        return failure;
      case Kind::inCompressedData:
        if (!steppedOver_.name.empty()) return damageInEntry(std::move(failure), steppedOver_.name);
        return damageAfterEntry(std::move(failure), lastEntryBefore(fault.at));
      case Kind::memberChecks:
        return damageInEntries(std::move(failure), entriesWithin(fault.memberStart, fault.at), walkEndedEarly);
    }
    return failure;
  }

 private:
  // The name the header's entry goes by, before it is checked. A sparse file's header may carry a
  // stand-in name ("GNUSparseFile.<pid>/<name>").
  std::wstring storedName(const uint8_t* header) const {
    if (!pax_.sparseName.empty()) return pax_.sparseName;
    if (!pax_.path.empty()) return pax_.path;
    if (!pendingLongName_.empty()) return pendingLongName_;
    return decodeTarName(headerName(header));
  }

  // The entry's name as a listing shows it, or as stored when it is not a sound path.
  std::wstring shownName(const uint8_t* header) const {
    const std::wstring name = storedName(header);
    const Result<std::wstring> path = normalizeStoredPath(name);
    return path.hasValue() ? path.value() : name;
  }

  static Failure declaresTooMuch() { return corrupt(L"tar entry declares more data than the archive holds"); }

  // Where an entry kept by the walk lies in the stream, from its header to the end of its data's
  // blocks (a metadata record before the header not counted).
  static std::pair<uint64_t, uint64_t> spanOf(const TarEntry& entry) {
    uint64_t stored = entry.size;
    if (entry.isSparse) {
      stored = 0;
      for (const SparsePiece& piece : entry.pieces) stored += piece.length;
    }
    return {entry.dataOffset - kUstarHeaderSize, entry.dataOffset + stored + blockPadding(stored)};
  }

  // The entries whose header or data lie in [from, to), in stream order.
  std::vector<std::wstring> entriesWithin(uint64_t from, uint64_t to) const {
    std::vector<std::pair<uint64_t, std::wstring>> found;
    for (const TarEntry& entry : scan_.entries) {
      const auto [start, end] = spanOf(entry);
      if (start < to && end > from) found.emplace_back(start, scan_.path(entry));
    }
    if (!steppedOver_.name.empty() && steppedOver_.start < to && steppedOver_.end > from)
      found.emplace_back(steppedOver_.start, steppedOver_.name);
    std::sort(found.begin(), found.end());
    std::vector<std::wstring> names;
    for (auto& [start, name] : found) names.push_back(std::move(name));
    return names;
  }

  // The entry the walk kept last before `at`; empty when there is none.
  std::wstring lastEntryBefore(uint64_t at) const {
    const TarEntry* last = nullptr;
    for (const TarEntry& entry : scan_.entries) {
      if (spanOf(entry).first < at && (last == nullptr || entry.dataOffset > last->dataOffset)) last = &entry;
    }
    return last ? scan_.path(*last) : std::wstring();
  }

  // The map of an old GNU sparse header and of the blocks it says follow it, before its data and
  // outside its size; `dataStart` moves past those blocks.
  Result<StoredSparse> readGnuSparseMap(const uint8_t* header, uint64_t& dataStart) {
    StoredSparse sparse;
    TOLZEB_ASSIGN_OR_RETURN(sparse.map.realSize, parseTarNumber(header + kGnuRealSizeOffset, kGnuRealSizeWidth));
    TOLZEB_TRY(
        appendGnuSparseSlots(header + kGnuSparseSlotsOffset, kGnuSparseHeaderSlots, sparse.map.pieces, sparseBudget_));
    bool extended = header[kGnuSparseExtendedOffset] != 0;
    uint8_t block[kBlockSize];
    while (extended) {
      TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, archive_.readUpTo(dataStart, block, kBlockSize));
      if (got < kBlockSize) return declaresTooMuch();
      dataStart += kBlockSize;
      TOLZEB_TRY(appendGnuSparseSlots(block, kGnuSparseBlockSlots, sparse.map.pieces, sparseBudget_));
      extended = block[kGnuSparseBlockExtendedOffset] != 0;
    }
    return sparse;
  }

  // The map that pax records give (versions 0.0 and 0.1) or that begins the data (1.0), which
  // then takes whole blocks of `size`.
  Result<std::optional<StoredSparse>> readPaxSparseMap(uint64_t dataStart, uint64_t size) {
    if (pax_.sparseMalformed) return corrupt(L"tar: a sparse file's pax records are malformed");
    StoredSparse sparse;
    sparse.packedOffset = dataStart;
    sparse.packedSize = size;
    if (pax_.sparseMajor.value_or(0) == 1) {
      const SparseBlockReader nextBlock = [&](uint8_t* block) -> Status {
        const uint64_t at = sparse.packedOffset - dataStart;
        if (size - at < kBlockSize) return corrupt(L"tar: sparse map runs past the entry's data");
        TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, archive_.readUpTo(sparse.packedOffset, block, kBlockSize));
        if (got < kBlockSize) return declaresTooMuch();
        sparse.packedOffset += kBlockSize;
        return {};
      };
      TOLZEB_ASSIGN_OR_RETURN(const uint64_t mapBytes, readSparseMapText(nextBlock, sparse.map.pieces, sparseBudget_));
      sparse.packedSize = size - mapBytes;
    } else if (pax_.sparseMajor.value_or(0) == 0) {
      TOLZEB_TRY(sparsePiecesFromNumbers(pax_.sparseNumbers, sparse.map.pieces, sparseBudget_));
    } else {
      return std::optional<StoredSparse>();  // a later version, passed over as a special entry
    }
    return std::optional<StoredSparse>(std::move(sparse));
  }

  Status readMetadata(uint8_t type, uint64_t size, const Bytes& data) {
    if (size > kMaxMetadataRecordBytes)
      return Status(StatusCode::resource_limit, L"tar metadata record is implausibly large");
    if (type == kTypeGnuLongName) {
      const auto end = std::find(data.begin(), data.end(), uint8_t(0));
      pendingLongName_ = decodeTarName(std::string(data.begin(), end));
    } else if (type == kTypePaxExtended) {
      parsePaxRecords(data.data(), data.size(), pax_);
    }
    return {};
  }

  Status addEntry(const uint8_t* header, uint8_t type, uint64_t headerOffset, uint64_t dataOffset, uint64_t size,
                  uint64_t headerTime, uint32_t attributes, std::optional<StoredSparse> sparse) {
    std::wstring name = storedName(header);
    const uint64_t modified = pax_.modified != 0 ? pax_.modified : headerTime;
    const std::optional<uint64_t> paxRealSize = pax_.sparseRealSize;
    const bool paxSparse = pax_.sparse;
    pendingLongName_.clear();
    pax_ = PaxOverrides{};

    if (type == kTypeHardLink || type == kTypeSymbolicLink) {
      ++scan_.skippedLinks;
      return {};
    }
    // Devices, pipes, types this reader does not know, and sparse forms of a later version.
    if ((!isFileType(type) && type != kTypeDirectory) || (paxSparse && !sparse)) {
      ++scan_.skippedSpecial;
      return {};
    }
    if (sparse) {
      if (type != kTypeGnuSparse) {
        const std::vector<SparsePiece>& pieces = sparse->map.pieces;
        sparse->map.realSize = paxRealSize.value_or(pieces.empty() ? 0 : pieces.back().offset + pieces.back().length);
      }
      TOLZEB_TRY(checkSparseMap(sparse->map, sparse->packedSize));
      dataOffset = sparse->packedOffset;
      size = sparse->map.realSize;
    }
    // An entry without a name cannot be extracted or listed; dropping it would hide data.
    if (name.empty())
      return Status(StatusCode::path_unsafe,
                    L"tar entry at byte " + decimal(headerOffset) + L" has an empty name");
    bool isDirectory = type == kTypeDirectory;
    while (!name.empty() && (name.back() == L'/' || name.back() == L'\\')) {
      name.pop_back();
      isDirectory = true;
    }
    if (namesArchiveRoot(name)) {
      // The root is a folder; a file's data stored under its name has nowhere to go.
      if (type != kTypeDirectory && size > 0) ++scan_.skippedNameless;
      return {};
    }
    Result<std::wstring> path = normalizeStoredPath(name);
    if (path.failed())
      return Status(StatusCode::path_unsafe,
                    L"tar entry has an unsafe path: " + name + L" (" + path.failure().message + L")");
    if (scan_.entries.size() >= kMaxEntries)
      return Status(StatusCode::resource_limit, L"tar declares more entries than this build will read");

    TarEntry entry{
        scan_.names.add(path.value()), isDirectory ? 0 : size, dataOffset, modified, isDirectory, type, {}, {}, {}};
    if (storedFromRoot(name)) entry.storedFromRoot = scan_.names.add(name);
    entry.attributes = attributes;
    if (sparse && !isDirectory) {
      entry.isSparse = true;
      entry.pieces = std::move(sparse->map.pieces);
    }
    const uint64_t fileBytes = entry.isDirectory ? 0 : entry.size;
    const std::u16string_view entryPath = scan_.names.view(entry.path);
    const std::optional<uint32_t> held = positions_.claim(
        hashUnits(entryPath), uint32_t(scan_.entries.size()),
        [&](uint32_t position) { return scan_.names.view(scan_.entries[position].path) == entryPath; });
    if (!held) {
      scan_.entries.push_back(std::move(entry));
    } else {
      TarEntry& earlier = scan_.entries[*held];
      scan_.totalBytes -= earlier.isDirectory ? 0 : earlier.size;
      // A folder named twice loses nothing; a file that gives way to a later one does.
      if (!(earlier.isDirectory && entry.isDirectory)) ++scan_.replacedCopies;
      earlier = std::move(entry);
    }
    scan_.totalBytes += fileBytes;
    return {};
  }

  TarArchive& archive_;
  const TarArchive::Checkpoint& walked_;
  TarScan scan_;
  HashedPositions positions_;  // of the entries, by path
  std::wstring pendingLongName_;
  PaxOverrides pax_;
  uint64_t sparseBudget_ = kMaxSparsePieces;
  // The entry whose data the walk was stepping over when the stream failed: its name and where
  // it lies, from its header to the end of its data's blocks.
  struct SteppedOver {
    std::wstring name;
    uint64_t start = 0;
    uint64_t end = 0;
  };
  SteppedOver steppedOver_;
};

}  // namespace

Result<TarScan> scanTarHeaders(TarArchive& archive, const TarArchive::Checkpoint& headersPassed) {
  HeaderWalk walk(archive, headersPassed);
  Status walked = walk.run();
  const bool walkEndedEarly = walked.failed() && archive.streamFault().kind == TarArchive::StreamFault::Kind::none;
  // The stream's own checks cover all of it and come first: a gzip member that fails its CRC-32
  // outranks whatever its damaged headers seemed to say.
  if (Status stream = archive.finishWalk(); stream.failed())
    return walk.located(std::move(stream).failure(), walkEndedEarly);
  if (walked.failed()) return std::move(walked).failure();
  return walk.take();
}

}  // namespace tolzeb
