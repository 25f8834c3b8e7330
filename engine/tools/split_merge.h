// Cutting a ".zeb" into part files of a chosen size, for media or transfers with a size limit, and joining
// them back into the same bytes. Parts are plain byte ranges: neither direction reads the archive's
// structure beyond its header.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

struct SplitResult {
  uint64_t partCount = 0;
  uint64_t archiveLength = 0;
  uint64_t partSize = 0;
  double seconds = 0;
};

struct MergeResult {
  uint64_t partCount = 0;
  uint64_t archiveLength = 0;  // as part 1 records it; equal to the bytes written
  uint64_t partSize = 0;       // part 1's payload length
  double seconds = 0;
};

// Writes archive.001, archive.002, ... next to the archive. Afterwards the part names hold one whole set: the new one
// when the split succeeds, the earlier parts of this archive (known by their headers) then deleted, past the new
// count too; the earlier set as it stood when the split fails or is cancelled. Every part is first written under a
// staging name of its own (staged_file.h), complete and on disk, and only then do the sets trade names; part_set.h
// says how, and what a kill at each moment leaves. A file under one of the new names that is not a part of this
// archive (a user's file, another archive's part) is refused with code 10 before anything is written; past the new
// count such files are left alone.
Result<SplitResult> splitArchive(const std::wstring& archivePath, uint64_t partSize, const ProgressCallback& progress);

// Joins the set that `firstPartPath` (the ".001" file) begins into `outputPath`, through the staging and commit step of
// staged_file.h. A part that cannot be joined (missing, of another set or archive, cut short) is refused naming its
// file (FailureFacts::path). A part whose bytes fail their checksum is joined all the same; the joined archive then
// takes its name only when its recovery record can restore it, and the merge fails with code 3 all the same, naming the
// damaged part (DamagedPart::splitPart) and saying the record can restore the archive (DamageFacts::recoveryRecord).
// Otherwise the output appears only when every part checked out. The parts are only read. An output that is one of the
// set's parts (the same file, however it is spelled) is refused with code 2 before anything is written.
Result<MergeResult> mergeParts(const std::wstring& firstPartPath, const std::wstring& outputPath,
                               const ProgressCallback& progress);

}  // namespace tolzeb
