/*
 * Writes and reads the 64-byte header of a part file, names part files, and recognizes a part file
 * where an archive was expected. The header is little-endian: 8-byte magic, 16-byte archive id,
 * index, count, payload offset, payload length, archive length, payload CRC, and at byte 60 the
 * header's own CRC.
 */
#include "engine/tools/part_format.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/crc32c.h"
#include "engine/core/fs.h"

namespace tolzeb {
namespace {

constexpr size_t kPartHeaderCrcAt = 60;

}  // namespace

void PartHeader::serialize(uint8_t out[kPartHeaderSize]) const {
  std::memcpy(out, kPartMagic, sizeof kPartMagic);
  std::copy(archiveId.begin(), archiveId.end(), out + 8);
  writeU32le(out + 24, index);
  writeU32le(out + 28, count);
  writeU64le(out + 32, payloadOffset);
  writeU64le(out + 40, payloadLength);
  writeU64le(out + 48, archiveLength);
  writeU32le(out + 56, payloadCrc);
  // The header CRC is written last because it covers every other field.
  writeU32le(out + kPartHeaderCrcAt, recordCrc32c(out, kPartHeaderSize, kPartHeaderCrcAt));
}

Result<PartHeader> parsePartHeader(const uint8_t* data, uint64_t available) {
  if (available < kPartHeaderSize) {
    return corrupt(L"Part file is shorter than its header");
  }
  if (std::memcmp(data, kPartMagic, sizeof kPartMagic) != 0) {
    return corrupt(L"Not a TOLZEB part file");
  }
  // The checksum is tested before any field is read, so a damaged header fails on it rather than
  // on a field's range.
  if (recordCrc32c(data, kPartHeaderSize, kPartHeaderCrcAt) != readU32le(data + kPartHeaderCrcAt)) {
    return corrupt(L"Part header checksum mismatch");
  }
  PartHeader header;
  std::copy(data + 8, data + 24, header.archiveId.begin());
  header.index = readU32le(data + 24);
  header.count = readU32le(data + 28);
  header.payloadOffset = readU64le(data + 32);
  header.payloadLength = readU64le(data + 40);
  header.archiveLength = readU64le(data + 48);
  header.payloadCrc = readU32le(data + 56);
  // Payload offset, payload length and archive length are passed through unchecked; only count and
  // the 1-based index are checked here.
  if (header.count == 0 || header.count > kMaxPartCount) {
    return corrupt(L"Part header declares an absurd part count");
  }
  if (header.index == 0 || header.index > header.count) {
    return corrupt(L"Part header declares an out-of-range index");
  }
  return header;
}

std::wstring partFileName(const std::wstring& archivePath, uint32_t index) {
  std::wstring digits = decimal(index);
  // Index 7 becomes "a.zeb.007"; 1234 stays "a.zeb.1234".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), L'0');
  return archivePath + L"." + digits;
}

Result<std::wstring> partBasePath(const std::wstring& partPath) {
  const size_t dot = partPath.rfind(L'.');
  // A name ending in a dot, or with any non-digit after its last dot, fails: "a.zeb" gives no
  // base, "a.zeb.001" gives "a.zeb", and any digit count such as ".5" is accepted.
  const bool digitsFollow =
      dot != std::wstring::npos && dot + 1 < partPath.size() &&
      std::all_of(partPath.begin() + dot + 1, partPath.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  if (!digitsFollow) {
    return makeFailure(StatusCode::invalid_argument, L"Expected a part file ending in .001, got: " + partPath);
  }
  return partPath.substr(0, dot);
}

std::optional<Failure> splitPartInstead(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) return std::nullopt;
  uint8_t bytes[kPartHeaderSize];
  Result<uint64_t> got = file->readAt(0, bytes, sizeof bytes);
  // A file under 64 bytes reads short and then fails parsePartHeader's length check, so it too
  // yields nothing.
  if (got.failed()) return std::nullopt;
  Result<PartHeader> header = parsePartHeader(bytes, *got);
  if (header.failed()) return std::nullopt;
  Failure failure{StatusCode::unsupported_version, L"This file is part " + decimal(header->index) + L" of " +
                                                       decimal(header->count) +
                                                       L" of a split archive; merge its parts into the archive to "
                                                       L"read it"};
  failure.facts.path = path;
  failure.facts.fileProblem = FileProblem::SplitPart;
  return failure;
}

}  // namespace tolzeb
