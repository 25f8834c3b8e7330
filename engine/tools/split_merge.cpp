#include "engine/tools/split_merge.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/container/archive_records.h"
#include "engine/container/container_format.h"
#include "engine/container/open_archive.h"
#include "engine/core/bytes.h"
#include "engine/core/crc32c.h"
#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/create/progress_report.h"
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

// Copies one part's payload behind the bytes already merged and proves it against its header; gives the
// payload length.
Result<uint64_t> appendPart(const std::wstring& base, const PartHeader& first, uint32_t index, uint64_t copiedBefore,
                            const UniqueHandle& output, std::vector<uint8_t>& buffer, Progress& report,
                            const Stopwatch& clock, const ProgressCallback& progress) {
  const std::wstring name = partFileName(base, index);
  auto opened = openForRead(name);
  if (opened.failed()) {
    return makeFailure(StatusCode::not_found,
                       partLabel(index) + L" of " + decimal(first.count) + L" is missing: " + name);
  }
  const UniqueHandle part = std::move(opened).value();
  uint8_t headerBytes[kPartHeaderSize];
  auto headerRead = part.readAt(0, headerBytes, sizeof headerBytes);
  if (headerRead.failed() || *headerRead < sizeof headerBytes) {
    return corrupt(L"Could not read the header of part " + decimal(index));
  }
  TOLZEB_ASSIGN_OR_RETURN(const PartHeader header, parsePartHeader(headerBytes, sizeof headerBytes));
  if (!sameArchiveId(header.archiveId, first.archiveId)) {
    return corrupt(partLabel(index) + L" belongs to a different archive");
  }
  if (header.index != index || header.count != first.count || header.archiveLength != first.archiveLength) {
    return corrupt(partLabel(index) + L" disagrees with part 1 about the set");
  }
  if (header.payloadOffset != copiedBefore) {
    return corrupt(partLabel(index) + L" does not start where the previous one ended");
  }
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t size, part.fileSize());
  if (header.payloadLength > size || size - header.payloadLength != kPartHeaderSize) {
    return corrupt(partLabel(index) + L" is not the length its header declares");
  }
  uint32_t crc = 0;
  uint64_t copied = 0;
  while (copied < header.payloadLength) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), header.payloadLength - copied);
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, part.readAt(kPartHeaderSize + copied, buffer.data(), want));
    if (got < want) return corrupt(partLabel(index) + L" is truncated");
    crc = crc32c(crc, buffer.data(), size_t(got));
    TOLZEB_TRY(output.writeAll(buffer.data(), got));
    copied += got;
    report.bytesDone = report.archiveBytes = copiedBefore + copied;
    report.seconds = clock.seconds();
    if (!reportProgress(progress, report)) return makeFailure(StatusCode::canceled, L"Merge canceled");
  }
  if (crc != header.payloadCrc) return corrupt(partLabel(index) + L" failed its checksum; it is damaged");
  return header.payloadLength;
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
  for (uint32_t index = 1; index <= first.count; ++index) {
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t appended,
                            appendPart(base, first, index, copied, merged.file(), buffer, report, clock, progress));
    copied += appended;
  }
  if (copied != first.archiveLength) return corrupt(L"The parts add up to the wrong length");
  TOLZEB_TRY(merged.commit(StagedFile::Durability::onDisk));
  Progress done;
  done.phase = Progress::Phase::Done;
  done.seconds = clock.seconds();
  (void)reportProgress(progress, done);
  return MergeResult{first.count, first.archiveLength, first.payloadLength, clock.seconds()};
}

}  // namespace tolzeb
