// What the extract page keeps between paints: the archive picked, what its listing told, and the form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/archive_kind.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

struct ExtractState {
  std::wstring archive;
  std::wstring destination;
  // The folder the page proposed where nothing stood then: while it is the destination, the task
  // makes it new, beside whatever appears at its name by the time it starts (numbered from
  // `newFolderName`). Empty when the proposal named a folder already there, or once a task took it.
  std::wstring proposedNewFolder;
  std::wstring newFolderName;
  uint8_t overwrite = 0;
  std::vector<std::wstring> selection;
  ArchiveKind kind = ArchiveKind::unknown;
  bool locked = false;  // an encrypted ".zeb"
  TextField password;
  bool listed = false;
  uint64_t entryCount = 0;
  uint64_t totalSize = 0;
  uint64_t archiveSize = 0;
  std::wstring infoMessage;
};

}  // namespace tolzeb::ui
