// What the tools page keeps between paints: the archive picked and its facts, the split form, and
// the last duplicate and comparison results.
#pragma once

#include <cstdint>
#include <string>

#include "engine/tools/compare.h"
#include "engine/tools/duplicates.h"
#include "formats/archive_kind.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

struct ToolsState {
  std::wstring archive;
  bool listed = false;
  std::wstring message;
  // The listing's facts, valid while listed.
  uint16_t formatMajor = 0;
  uint16_t formatMinor = 0;
  uint32_t headerFlags = 0;
  uint32_t chunkSize = 0;
  uint64_t chunkCount = 0;
  uint64_t entryCount = 0;
  uint64_t fileCount = 0;
  uint64_t folderCount = 0;
  uint64_t inputBytes = 0;
  uint64_t archiveBytes = 0;
  ArchiveKind kind = ArchiveKind::unknown;
  bool locked = false;  // an encrypted ".zeb"
  TextField password;

  uint32_t splitPartMiB = 25;
  TextField splitPartText;
  bool draggingSplitSize = false;

  DuplicateReport duplicates;
  CompareResult comparison;
  bool duplicatesShown = false;
  bool comparisonShown = false;
  std::wstring compareFolder;
};

}  // namespace tolzeb::ui
