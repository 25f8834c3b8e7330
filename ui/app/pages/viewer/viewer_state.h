// What the archive viewer keeps between paints: the listing and how it is filtered, sorted and
// ticked, the preview pane beside it and the sound player's state as last copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "formats/archive_kind.h"
#include "ui/foundation/text_field.h"
#include "ui/preview/audio_player.h"
#include "ui/preview/preview_types.h"

namespace tolzeb::ui {

// In the order of their header buttons.
enum class SortColumn : uint8_t { Name = 0, Size = 1, Modified = 2 };

struct ViewerState {
  std::wstring archive;
  bool listed = false;
  std::wstring message;
  uint64_t archiveSize = 0;  // of the listing: bytes on disk
  uint64_t totalSize = 0;    // of the listing: bytes once unpacked
  std::vector<ListedEntry> entries;
  std::vector<uint8_t> ticked;  // one flag per entry, by entry index
  std::vector<int32_t> rows;    // entry indices of the visible rows, in display order
  TextField filter;
  SortColumn sortColumn = SortColumn::Name;
  bool sortAscending = true;
  ArchiveKind kind = ArchiveKind::unknown;
  bool locked = false;  // an encrypted ".zeb"
  bool compressible = false;  // a file no reader knows: offered as the source of a new archive
  TextField password;
  int32_t selectedRow = -1;

  // The preview pane.
  bool paneShown = true;
  float paneWidth = 380;
  bool draggingSplitter = false;
  float splitterGrabOffset = 0;
  PreviewResult preview;  // the window's copy: idle when nothing is picked

  // The sound player.
  AudioPlayer::State audio;     // the window's copy of the player's record
  bool audioAvailable = false;  // the media engine's answer, once asked
  bool audioProbed = false;
  bool draggingSeek = false;
  double seekTarget = 0;
};

}  // namespace tolzeb::ui
