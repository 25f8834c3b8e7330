// What the compress page keeps between paints: its form as the user left it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/archive_kind.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

struct CompressState {
  std::vector<std::wstring> sources;
  std::wstring destination;
  // The name, without its extension, that the page numbered to propose `destination` in its
  // folder; empty once the user chose the destination. Another format proposes the first free
  // name of this one with its own extension: numbers are never carried from one format to another.
  std::wstring proposedStem;
  // The save dialog asked whether to replace the file at `destination`, and the user agreed: the
  // next start replaces it without asking again. Any other destination, and a start, clear it.
  bool replaceConfirmed = false;
  uint8_t mode = 1;
  bool verify = true;
  bool dictionary = false;
  ArchiveKind format = ArchiveKind::zeb;  // the kind to write; never unknown
  bool recovery = false;
  int32_t recoveryPercent = 5;
  bool draggingRecovery = false;
  bool encrypt = false;
  TextField password;
  TextField passwordRepeat;
};

}  // namespace tolzeb::ui
