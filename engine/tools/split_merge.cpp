#include "engine/tools/split_merge.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/container/archive_records.h"
#include "engine/container/container_format.h"
#include "engine/container/open_archive.h"
#include "engine/core/bytes.h"
#include "engine/core/crc32c.h"
#include "engine/core/entry_damage.h"
#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/create/progress_report.h"
#include "engine/recovery/recovery_outlook.h"
#include "engine/tools/part_format.h"
#include "engine/tools/part_set.h"

namespace tolzeb {
namespace {

constexpr uint64_t kCopyBufferSize = 1 << 20;

std::wstring partLabel(uint32_t index) { return L"Part " + decimal(index); }

// Copies one part's bytes into `part`: a placeholder header first and the real one last, so a part whose header
// checks out was written completely.
Status copyPart(const UniqueHandle& archive, const UniqueHandle& part, PartHeader header, std::vector<uint8_t>& buffer,
                Progress& report, const Stopwatch& clock, const ProgressCallback& progress) {
  const uint8_t placeholder[kPartHeaderSize] = {};
  TOLZEB_TRY(part.writeAll(placeholder, sizeof placeholder));
  uint32_t crc = 0;
  uint64_t copied = 0;
  while (copied < header.payloadLength) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), header.payloadLength - copied);
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, archive.readAt(header.payloadOffset + copied, buffer.data(), want));
    if (got < want) return makeFailure(StatusCode::io_failure, L"Archive shrank while being split");
    crc = crc32c(crc, buffer.data(), size_t(got));
    TOLZEB_TRY(part.writeAll(buffer.data(), got));
    copied += got;
    report.bytesDone = report.archiveBytes = header.payloadOffset + copied;
    report.seconds = clock.seconds();
    if (!reportProgress(progress, report)) return makeFailure(StatusCode::canceled, L"Split canceled");
  }
  header.payloadCrc = crc;
  uint8_t bytes[kPartHeaderSize];
  header.serialize(bytes);
  return part.writeAt(0, bytes, sizeof bytes);
}

// Writes one part under a staging name, complete and on disk; it takes the part's name only when the whole set does.
Result<StagedFile> stagePart(const UniqueHandle& archive, OutputTarget target, const PartHeader& header,
                             std::vector<uint8_t>& buffer, Progress& report, const Stopwatch& clock,
                             const ProgressCallback& progress) {
  TOLZEB_ASSIGN_OR_RETURN(StagedFile part, StagedFile::create(std::move(target), kPartialSuffix));
  TOLZEB_TRY(copyPart(archive, part.file(), header, buffer, report, clock, progress));
  TOLZEB_TRY(part.finish(StagedFile::Durability::onDisk));
  return part;
}

// One part's payload as merged: its length, and whether it failed its checksum.
struct AppendedPart {
  uint64_t length = 0;
  bool damaged = false;
};

// A part that cannot be joined, named by its file: the user finds it by that name.
Failure refusedPart(Failure failure, const std::wstring& name) {
  failure.message += L": " + name;
  return concerningFile(std::move(failure), name);
}

// Copies one part's payload behind the bytes already merged and proves it against its header. A
// payload that fails its checksum is merged all the same, and said to be damaged: the archive's
// recovery record may restore it once joined.
Result<AppendedPart> appendPart(const std::wstring& base, const PartHeader& first, uint32_t index,
                                uint64_t copiedBefore, const UniqueHandle& output, std::vector<uint8_t>& buffer,
                                Progress& report, const Stopwatch& clock, const ProgressCallback& progress) {
  const std::wstring name = partFileName(base, index);
  auto opened = openForRead(name);
  if (opened.failed()) {
    return concerningFile(
        makeFailure(StatusCode::not_found, partLabel(index) + L" of " + decimal(first.count) + L" is missing: " + name),
        name);
  }
  const UniqueHandle part = std::move(opened).value();
  uint8_t headerBytes[kPartHeaderSize];
  auto headerRead = part.readAt(0, headerBytes, sizeof headerBytes);
  if (headerRead.failed() || *headerRead < sizeof headerBytes) {
    return refusedPart(corrupt(L"Could not read the header of part " + decimal(index)), name);
  }
  Result<PartHeader> parsed = parsePartHeader(headerBytes, sizeof headerBytes);
  if (parsed.failed()) return refusedPart(std::move(parsed).failure(), name);
  const PartHeader& header = parsed.value();
  if (!sameArchiveId(header.archiveId, first.archiveId)) {
    return refusedPart(corrupt(partLabel(index) + L" belongs to a different archive"), name);
  }
  if (header.index != index || header.count != first.count || header.archiveLength != first.archiveLength) {
    return refusedPart(corrupt(partLabel(index) + L" disagrees with part 1 about the set"), name);
  }
  if (header.payloadOffset != copiedBefore) {
    return refusedPart(corrupt(partLabel(index) + L" does not start where the previous one ended"), name);
  }
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t size, part.fileSize());
  if (header.payloadLength > size || size - header.payloadLength != kPartHeaderSize) {
    return refusedPart(corrupt(partLabel(index) + L" is not the length its header declares"), name);
  }
  uint32_t crc = 0;
  uint64_t copied = 0;
  while (copied < header.payloadLength) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), header.payloadLength - copied);
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, part.readAt(kPartHeaderSize + copied, buffer.data(), want));
    if (got < want) return refusedPart(corrupt(partLabel(index) + L" is truncated"), name);
    crc = crc32c(crc, buffer.data(), size_t(got));
    TOLZEB_TRY(output.writeAll(buffer.data(), got));
    copied += got;
    report.bytesDone = report.archiveBytes = copiedBefore + copied;
    report.seconds = clock.seconds();
    if (!reportProgress(progress, report)) return makeFailure(StatusCode::canceled, L"Merge canceled");
  }
  return AppendedPart{header.payloadLength, crc != header.payloadCrc};
}

// The parts that failed their checksums, the first of them named by index and file.
Failure damagedParts(const std::wstring& base, const std::vector<uint32_t>& damaged) {
  const std::wstring name = partFileName(base, damaged.front());
  std::wstring message = partLabel(damaged.front()) + L" failed its checksum; it is damaged: " + name;
  if (damaged.size() > 1) message += L" (and " + decimal(uint64_t(damaged.size() - 1)) + L" more parts)";
  Failure failure = concerningFile(corrupt(std::move(message)), name);
  failure.facts.damage.part = DamagedPart::splitPart;
  return failure;
}

}  // namespace

Result<SplitResult> splitArchive(const std::wstring& archivePath, uint64_t partSize, const ProgressCallback& progress) {
  const Stopwatch clock;
  if (partSize < kMinPartSize) {
    return makeFailure(StatusCode::invalid_argument,
                       L"Part size must be at least 64 KiB; smaller parts "
                       L"would be mostly header");
  }
  TOLZEB_TRY(probeZebArchive(archivePath).status());
  TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle archive, openForRead(archivePath));
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t size, archive.fileSize());
  if (size == 0) return corrupt(L"Archive is empty");
  uint8_t headerBytes[kHeaderSize];
  auto headerRead = archive.readAt(0, headerBytes, sizeof headerBytes);
  if (headerRead.failed() || *headerRead < sizeof headerBytes) return corrupt(L"Could not read the archive header");
  TOLZEB_ASSIGN_OR_RETURN(const ArchiveHeader archiveHeader, parseArchiveHeader(headerBytes, sizeof headerBytes));

  const uint64_t count = size / partSize + (size % partSize != 0);
  if (count > kMaxPartCount) {
    return makeFailure(StatusCode::invalid_argument,
                       L"That part size would produce more than " + decimal(kMaxPartCount) + L" files");
  }
  Progress report;
  report.phase = Progress::Phase::Writing;
  report.bytesTotal = size;

  // The parts lie beside the archive, in one folder held for the whole run. What stands under their names now is
  // all the split may replace, and only an earlier split's parts of this very archive.
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget first, OutputTarget::claim(partFileName(archivePath, 1)));
  const std::shared_ptr<const HeldDirectory> folder = first.folder();
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring baseName, partBasePath(first.name()));
  TOLZEB_ASSIGN_OR_RETURN(std::vector<OwnFile> earlier,
                          findEarlierParts(folder, baseName, archivePath, archiveHeader.archiveId, uint32_t(count)));
  std::vector<OutputTarget> targets;
  targets.reserve(size_t(count));
  targets.push_back(std::move(first));
  for (uint32_t index = 2; index <= count; ++index) {
    TOLZEB_ASSIGN_OR_RETURN(OutputTarget next, OutputTarget::claimIn(folder, partFileName(baseName, index),
                                                                     partFileName(archivePath, index)));
    targets.push_back(std::move(next));
  }

  // Every part is staged before any takes its name: a failure or a cancel while the bytes are copied leaves the names
  // as they were, and the staged parts go with `staged`.
  std::vector<uint8_t> buffer(size_t(std::min(kCopyBufferSize, partSize)));
  std::vector<StagedFile> staged;
  staged.reserve(size_t(count));
  for (uint32_t index = 1; index <= count; ++index) {
    PartHeader header;
    header.archiveId = archiveHeader.archiveId;
    header.index = index;
    header.count = uint32_t(count);
    header.payloadOffset = (index - 1) * partSize;
    header.payloadLength = std::min(partSize, size - header.payloadOffset);
    header.archiveLength = size;
    TOLZEB_ASSIGN_OR_RETURN(StagedFile part,
                            stagePart(archive, std::move(targets[index - 1]), header, buffer, report, clock, progress));
    staged.push_back(std::move(part));
  }
  TOLZEB_TRY(replaceParts(staged, std::move(earlier)));
  Progress done;
  done.phase = Progress::Phase::Done;
  done.seconds = clock.seconds();
  (void)reportProgress(progress, done);
  return SplitResult{count, size, partSize, clock.seconds()};
}

Result<MergeResult> mergeParts(const std::wstring& firstPartPath, const std::wstring& outputPath,
                               const ProgressCallback& progress) {
  const Stopwatch clock;
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring base, partBasePath(firstPartPath));
  PartHeader first;
  {
    TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle part, openForRead(firstPartPath));
    uint8_t headerBytes[kPartHeaderSize];
    auto headerRead = part.readAt(0, headerBytes, sizeof headerBytes);
    if (headerRead.failed() || *headerRead < sizeof headerBytes) return corrupt(L"Could not read the part header");
    TOLZEB_ASSIGN_OR_RETURN(first, parsePartHeader(headerBytes, sizeof headerBytes));
  }
  if (first.index != 1) {
    return makeFailure(StatusCode::invalid_argument,
                       L"Start a merge from part .001; this is part " + decimal(first.index));
  }

  // What stands at the output now is all the merge may replace.
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(outputPath));
  // Merging over one of the parts would destroy the set while it is read.
  for (uint32_t index = 1; index <= first.count; ++index) {
    const bool isPart =
        sameFile(outputPath, partFileName(base, index)) || (index == 1 && sameFile(outputPath, firstPartPath));
    if (isPart) {
      return makeFailure(StatusCode::invalid_argument,
                         L"The output " + outputPath + L" is part " + decimal(index) +
                             L" of the set being merged; choose another name for the merged archive");
    }
  }

  TOLZEB_ASSIGN_OR_RETURN(StagedFile merged, StagedFile::create(std::move(target), kPartialSuffix));

  Progress report;
  report.phase = Progress::Phase::Writing;
  report.bytesTotal = first.archiveLength;
  std::vector<uint8_t> buffer(kCopyBufferSize);
  uint64_t copied = 0;
  std::vector<uint32_t> damaged;
  for (uint32_t index = 1; index <= first.count; ++index) {
    TOLZEB_ASSIGN_OR_RETURN(const AppendedPart appended,
                            appendPart(base, first, index, copied, merged.file(), buffer, report, clock, progress));
    copied += appended.length;
    if (appended.damaged) damaged.push_back(index);
  }
  if (copied != first.archiveLength) return corrupt(L"The parts add up to the wrong length");
  if (!damaged.empty()) {
    // Joined, the archive is whole again but for the damage, which its recovery record may undo. It
    // takes its name only then, and the failure says how to get it back; otherwise nothing is left.
    Failure failure = damagedParts(base, damaged);
    // Closed first: the check opens it by name, which an open staging file does not allow everywhere.
    TOLZEB_TRY(merged.finish(StagedFile::Durability::onDisk));
    const std::wstring joined = joinPath(merged.target().folder()->path(), merged.stagingName());
    TOLZEB_ASSIGN_OR_RETURN(const RecoveryOutlook outlook, recoveryOutlook(joined, progress));
    if (!outlook.canRestore) {
      if (outlook.hasRecord) failure.message += L"; the archive's recovery record cannot restore that much";
      return failure;
    }
    TOLZEB_TRY(merged.commit(StagedFile::Durability::onDisk));
    failure.message +=
        L". The parts were joined into " + outputPath + L" all the same: its recovery record can restore the archive";
    failure.facts.damage.recoveryRecord = true;
    return failure;
  }
  TOLZEB_TRY(merged.commit(StagedFile::Durability::onDisk));
  Progress done;
  done.phase = Progress::Phase::Done;
  done.seconds = clock.seconds();
  (void)reportProgress(progress, done);
  return MergeResult{first.count, first.archiveLength, first.payloadLength, clock.seconds()};
}

}  // namespace tolzeb
