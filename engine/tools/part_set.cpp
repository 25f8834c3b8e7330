#include "engine/tools/part_set.h"

#include <algorithm>
#include <optional>

#include "engine/tools/part_format.h"

namespace tolzeb {
namespace {

using Item = HeldDirectory::Item;

// The part header of `name`, when the file is `identity` and its header is a part's.
std::optional<PartHeader> partHeaderOf(const HeldDirectory& folder, const std::wstring& name,
                                       const FileIdentity& identity) {
  const Result<UniqueHandle> file = openForRead(joinPath(folder.path(), name));
  if (file.failed()) return std::nullopt;
  const Result<FileIdentity> opened = file->identity();
  if (opened.failed() || opened.value() != identity) return std::nullopt;
  uint8_t bytes[kPartHeaderSize];
  const Result<uint64_t> got = file->readAt(0, bytes, sizeof bytes);
  if (got.failed() || got.value() != sizeof bytes) return std::nullopt;
  Result<PartHeader> header = parsePartHeader(bytes, sizeof bytes);
  if (header.failed()) return std::nullopt;
  return std::move(header).value();
}

Failure notAPartOfThisArchive(const std::wstring& path) {
  Failure failure = concerningFile(Failure{StatusCode::already_exists,
                                           L"Cannot split: " + path +
                                               L" already exists and is not a part of this archive. Move or rename "
                                               L"it, then split again."},
                                   path);
  failure.facts.fileProblem = FileProblem::NotAPart;
  return failure;
}

// Its archive may exist nowhere else: an archive split, deleted and made again under its name leaves its parts
// beside the new one.
Failure anotherArchivesPart(const std::wstring& path) {
  Failure failure = concerningFile(
      Failure{StatusCode::already_exists,
              L"Cannot split: " + path +
                  L" already exists and is not a part of this archive: it is a part of another archive, perhaps of an "
                  L"earlier archive of this name that was split, and it may be the only copy of that archive. Move or "
                  L"delete that archive's parts, or give this archive another name, then split again."},
      path);
  failure.facts.fileProblem = FileProblem::PartOfAnotherArchive;
  return failure;
}

}  // namespace

Result<std::vector<OwnFile>> findEarlierParts(const std::shared_ptr<const HeldDirectory>& folder,
                                              const std::wstring& baseName, const std::wstring& shownBase,
                                              const ArchiveId& archiveId, uint32_t count) {
  std::vector<OwnFile> earlier;
  uint32_t declared = 0;  // the largest count an earlier part declares
  for (uint32_t index = 1; index <= kMaxPartCount; ++index) {
    const std::wstring name = partFileName(baseName, index);
    TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::ItemFacts facts, folder->examine(name));
    if (facts.kind == Item::absent) {
      if (index > count && index > declared) break;
      continue;
    }
    std::optional<PartHeader> header;
    if (facts.kind == Item::file) header = partHeaderOf(*folder, name, facts.identity);
    if (header && sameArchiveId(header->archiveId, archiveId)) {
      earlier.emplace_back(folder, name, facts.identity);
      declared = std::max(declared, header->count);
    } else if (index <= count) {
      const std::wstring shown = partFileName(shownBase, index);
      return header ? anotherArchivesPart(shown) : notAPartOfThisArchive(shown);
    }
  }
  return earlier;
}

Status replaceParts(std::vector<StagedFile>& parts, std::vector<OwnFile> earlier) {
  std::vector<std::wstring> partNames;
  partNames.reserve(earlier.size());
  for (const OwnFile& part : earlier) partNames.push_back(part.name());
  size_t aside = 0;  // the last `aside` of the earlier parts lie under staging names
  // The earlier parts go back under their names, the first part first; one that cannot (its name taken meanwhile,
  // the move refused) stays complete where it was moved.
  const auto putBack = [&] {
    for (size_t i = earlier.size() - aside; i < earlier.size(); ++i)
      (void)earlier[i].moveTo(partNames[i], /*durable=*/true);
  };
  for (size_t i = earlier.size(); i-- > 0;) {
    Status moved = earlier[i].moveAside(kPartialSuffix);
    if (moved.failed()) {
      putBack();
      return moved;
    }
    ++aside;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    Status placed = parts[i].commit(StagedFile::Durability::onDisk);
    if (placed.failed()) {
      for (size_t j = 0; j < i; ++j) {
        if (const std::optional<OwnFile> placedPart = parts[j].committed()) (void)placedPart->remove();
      }
      putBack();
      return placed;
    }
  }
  for (const OwnFile& part : earlier) (void)part.remove();
  return Status();
}

}  // namespace tolzeb
