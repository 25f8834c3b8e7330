/*
 * Reads an archive's raw header and footer and parses both into an ArchiveExtent. Any failure is
 * classified by where it lies: a split part, a file that is not a TOLZEB archive, header damage,
 * or footer damage.
 */
#include "engine/recovery/archive_extent.h"

#include "engine/container/open_archive.h"
#include "engine/core/entry_damage.h"
#include "engine/core/fs.h"
#include "engine/tools/part_format.h"

namespace tolzeb {

Result<ArchiveExtent> readArchiveExtent(const std::wstring& archivePath) {
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openForRead(archivePath));
  ArchiveExtent extent;
  TOLZEB_ASSIGN_OR_RETURN(extent.fileSize, file.fileSize());
  // The size check comes before either read, so the footer's offset below is taken from a file at
  // least kMinArchiveSize long.
  if (extent.fileSize < kMinArchiveSize) return corrupt(L"This file is too small to be a TOLZEB archive");
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, file.readAt(0, extent.rawHeader, kHeaderSize));
  Result<ArchiveHeader> header = parseArchiveHeader(extent.rawHeader, size_t(got));
  if (header.failed()) {
    // A part of a split archive holds a record only once the parts are merged.
    if (std::optional<Failure> part = splitPartInstead(archivePath)) return std::move(*part);
    // A file that does not look like a TOLZEB archive gets the plain parse failure; one that does
    // has it reported as header damage.
    if (!looksLikeZebArchive(archivePath)) return std::move(header).failure();
    return damageInPart(std::move(header).failure(), DamagedPart::header);
  }
  extent.header = std::move(header).value();
  uint8_t footerBytes[kFooterSize] = {};
  TOLZEB_ASSIGN_OR_RETURN(got, file.readAt(extent.fileSize - kFooterSize, footerBytes, kFooterSize));
  Result<ArchiveFooter> footer = parseArchiveFooter(footerBytes, size_t(got));
  if (footer.failed()) return footerDamage(std::move(footer).failure(), footerBytes);
  extent.footer = std::move(footer).value();
  return extent;
}

}  // namespace tolzeb
