// The compress page: the sources of a new archive, its destination, format and mode, a password
// for an encrypted ".zeb" and its recovery record, and the start of the create task. Below the
// class, the choices of the page that are texts rather than drawing: which hint stands beside a
// start button that cannot start, which note goes under the format and the mode, and where the
// recovery slider's knob sits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/pages/compress/compress_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

class CompressPage final : public PageView {
 public:
  explicit CompressPage(PageHost& host) : host_(host) {}

  CompressState& state() { return state_; }
  const CompressState& state() const { return state_; }
  // Adds the paths not yet among the sources; the first source proposes a destination beside
  // itself when there is none, at a free name (freeDestination).
  void addSources(const std::vector<std::wstring>& paths);

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // ShowCompress, NewArchive and the home page's compress, encrypted-archive and mode cards, and
  // AddFiles to StartCompress.
  void onCommand(Command id, int32_t argument) override;
  TextField* textField(Command id) override;
  // The recovery slider is dragged.
  void press(const HitRegion& region, float x, float y) override;
  bool dragging(Command pressed) const override;
  void drag(const HitRegion& region, float x, float y) override;
  bool release(Command pressed) override;
  // The settings' mode and verification, and password fields that show bullets.
  void startWith(const Settings& settings) override;
  // A form with no sources yet follows the settings' mode and verification.
  void settingsChanged(const Settings& settings) override;

 private:
  // Another format: a recovery record and encryption only stay for a ".zeb". A proposed
  // destination becomes the first free name of its stem with the new extension; one the user
  // chose, ending in the old format's extension, takes the new one's, at a free name
  // (freeDestination).
  void changeFormat(ArchiveKind format);
  void chooseDestination();
  // Queues the create task; nothing while the form is not ready. What stands at the destination
  // is replaced only when the user said so, in the save dialog or when asked here.
  void start();
  // Whether the request may go as it is: nothing stands at its archive's name, or the user agreed
  // to replace it; else the user is asked, and keeping both moves the request and the form to a
  // free name. A request that replaces nothing keeps whatever appears at its name until it runs.
  bool settleDestination(TaskRequest& request);
  // The first numbered form of `path` (the path itself first) at which nothing stands and no open
  // task is to write; empty when there is none.
  std::wstring freeDestination(const std::wstring& path) const;
  // `stem` is the name the page proposed the path for (CompressState::proposedStem), empty for
  // one the user chose.
  void setDestination(std::wstring path, std::wstring stem = {});

  PageHost& host_;
  CompressState state_;
};

// The whole page in `page`; returns its content height.
float paintCompressPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const CompressState& compress,
                        Rect page, HitRegions& regions);

// Sources and a destination, and for an encrypted ".zeb" a password typed twice alike: when the
// start button is enabled and the create task may start.
bool compressFormReady(const CompressState& compress);
// The create task of the form: the settings' options with the page's mode, verification and
// dictionary; a password only for an encrypted ".zeb", a recovery record only for a ".zeb".
TaskRequest compressRequest(const CompressState& compress, const Settings& settings);

// The extension a new archive of `format` gets: ".zip", ".tar", ".tar.gz", ".7z", else ".zeb".
std::wstring formatExtension(ArchiveKind format);
// The recovery percent (1..30) at `fraction` of the recovery slider.
int32_t recoveryPercentAt(double fraction);

// The key of the first thing the form still lacks, in the order the user meets it; only
// meaningful while compressFormReady is false.
const char* compressStartHintKey(const CompressState& compress);
// "format.note_zip", "format.note_7z", else "format.note_zeb".
const char* formatNoteKey(ArchiveKind format);
// The note of a compression mode; null for a value that names none.
const char* compressionModeNoteKey(uint8_t mode);
// The slider value 0..1 of a recovery percent, clamped to 1..30 first.
double recoverySliderValue(int32_t percent);

}  // namespace tolzeb::ui
