#include "engine/tools/part_set.h"

#include <algorithm>
#include <optional>

#include "engine/tools/part_format.h"

namespace tolzeb {
namespace {

using Item = HeldDirectory::Item;

// The header of `name`, when the file is `identity` and a part of the archive `archiveId`.
std::optional<PartHeader> headerOfEarlierPart(const HeldDirectory& folder, const std::wstring& name,
                                              const FileIdentity& identity, const ArchiveId& archiveId) {
  const Result<UniqueHandle> file = openForRead(joinPath(folder.path(), name));
  if (file.failed()) return std::nullopt;
  const Result<FileIdentity> opened = file->identity();
  if (opened.failed() || opened.value() != identity) return std::nullopt;
  uint8_t bytes[kPartHeaderSize];
  const Result<uint64_t> got = file->readAt(0, bytes, sizeof bytes);
  if (got.failed() || got.value() != sizeof bytes) return std::nullopt;
  Result<PartHeader> header = parsePartHeader(bytes, sizeof bytes);
  if (header.failed() || !sameArchiveId(header->archiveId, archiveId)) return std::nullopt;
  return std::move(header).value();
}

Failure notAPartOfThisArchive(const std::wstring& path) {
  return Failure{StatusCode::already_exists,
                 L"Cannot split: " + path +
                     L" already exists and is not a part of this archive. Move or rename it, then split again."};
}

}  // namespace

Result<std::vector<EarlierPart>> findEarlierParts(const HeldDirectory& folder, const std::wstring& baseName,
                                                  const std::wstring& shownBase, const ArchiveId& archiveId,
                                                  uint32_t count) {
  std::vector<EarlierPart> earlier;
  uint32_t declared = 0;  // the largest count an earlier part declares
  for (uint32_t index = 1; index <= kMaxPartCount; ++index) {
    const std::wstring name = partFileName(baseName, index);
    TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::ItemFacts facts, folder.examine(name));
    if (facts.kind == Item::absent) {
      if (index > count && index > declared) break;
      continue;
    }
    std::optional<PartHeader> header;
    if (facts.kind == Item::file) header = headerOfEarlierPart(folder, name, facts.identity, archiveId);
    if (header) {
      earlier.push_back(EarlierPart{name, facts.identity});
      declared = std::max(declared, header->count);
    } else if (index <= count) {
      return notAPartOfThisArchive(partFileName(shownBase, index));
    }
  }
  return earlier;
}

Status replaceParts(const HeldDirectory& folder, std::vector<StagedFile>& parts,
                    const std::vector<EarlierPart>& earlier) {
  struct Aside {
    const EarlierPart* part;
    std::wstring name;
  };
  std::vector<Aside> aside;
  aside.reserve(earlier.size());
  // The earlier parts go back under their names, the first part first; one that cannot (its name taken meanwhile,
  // the move refused) stays complete where it was moved.
  const auto putBack = [&] {
    for (auto it = aside.rbegin(); it != aside.rend(); ++it)
      (void)moveOwnFile(folder, it->name, it->part->name, it->part->identity, /*durable=*/true);
  };
  for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
    Result<std::wstring> moved = moveAside(folder, it->name, it->identity, kPartialSuffix);
    if (moved.failed()) {
      putBack();
      return std::move(moved).failure();
    }
    aside.push_back(Aside{&*it, std::move(moved).value()});
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    Status placed = parts[i].commit(StagedFile::Durability::onDisk);
    if (placed.failed()) {
      for (size_t j = 0; j < i; ++j) removeOwnFile(folder, parts[j].target().name(), parts[j].identity());
      putBack();
      return placed;
    }
  }
  for (const Aside& moved : aside) removeOwnFile(folder, moved.name, moved.part->identity);
  return Status();
}

}  // namespace tolzeb
