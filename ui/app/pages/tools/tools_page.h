// The tools page: an archive picked and listed with its facts, its checks (verify, a test of
// every block, scan, repair), splitting it into parts of a size picked, typed or dragged,
// merging parts, its duplicate files and a comparison with a folder. Below the class, the texts
// of the page that are computed rather than looked up and the part sizes of its split form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/app/pages/tools/tools_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

// The largest part the split tool makes, in MiB, whether typed or picked.
inline constexpr uint32_t kLargestPartMiB = 4096;
// The part sizes offered as one-click choices, in MiB, in the order they are drawn.
inline constexpr std::array<uint32_t, 4> kPartSizePresetsMiB = {10, 25, 100, 700};

class ToolsPage final : public PageView {
 public:
  explicit ToolsPage(PageHost& host) : host_(host) {}

  ToolsState& state() { return state_; }
  const ToolsState& state() const { return state_; }
  // Takes an archive for the page, listed with the typed password when it is the same one; every
  // fact and result of the previous archive goes.
  void load(const std::wstring& path);
  // The part size, 1 to kLargestPartMiB, shown in the part-size field unless it has the focus.
  void setSplitPartSize(uint32_t mebibytes);

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // ShowTools, and ChooseToolsArchive to CompareWithFolder.
  void onCommand(Command id, int32_t argument) override;
  TextField* textField(Command id) override;
  // A typed part size takes effect at once; a pasted one when the field is left.
  void textEdited(Command field, TextEdit edit) override;
  // Enter in the password field lists the archive again with it.
  bool fieldKey(Command field, unsigned virtualKey) override;
  // The part-size slider is dragged.
  void press(const HitRegion& region, float x, float y) override;
  bool dragging(Command pressed) const override;
  void drag(const HitRegion& region, float x, float y) override;
  bool release(Command pressed) override;
  // The password field shows bullets.
  void startWith(const Settings& settings) override;
  // A duplicate search or a comparison that succeeded leaves its result here.
  void taskFinished(const TaskSnapshot& finished) override;

 private:
  PageHost& host_;
  ToolsState state_;
};

// The whole page in `page`; returns its content height.
float paintToolsPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ToolsState& tools,
                     Rect page, HitRegions& regions);

// A verify (or, without `verify`, a test of every block) of the page's archive with the
// settings' threads and memory budget and the page's password.
TaskRequest checkRequest(const ToolsState& tools, const Settings& settings, bool verify);

// The part size nearest to `value` among the 117 sizes of the part-size slider (ties to the
// smaller), and the size at `fraction` (0..1) of that logarithmic slider.
uint32_t snapSplitPartSize(double value);
uint32_t splitSizeFromFraction(double fraction);
// The part size typed into the part-size field, or `previous` when it names none: digits with
// spaces, commas and dots between them, up to the first other character, at most
// kLargestPartMiB.
uint32_t parseSplitPartText(const std::wstring& text, uint32_t previous);

// "unit.percent" of the archive's size against its payload, one decimal; 0 for an empty payload.
std::wstring compressionRatioText(uint64_t archiveBytes, uint64_t inputBytes);
// How many parts of `partMiB` the archive makes: "tools.parts_many", "tools.parts_one", or
// "tools.parts_pick_one" while nothing is listed or the archive is empty.
std::wstring splitPartsText(const ToolsState& tools);
// The slider position 0..1 of a part size: log2 of the size, clamped to 1..4096 MiB, over 12.
double splitSliderValue(uint32_t partMiB);
// The archive card's status line: its key, or null when the line is empty or shows the message.
const char* toolsStatusKey(const ToolsState& tools);
// Whether scan and repair are offered: for a listed ".zeb" that has a recovery record to check
// against. Without one they could only fail.
bool offersRecoveryTools(const ToolsState& tools);
// The hint beside scan and repair.
const char* repairHintKey(const ToolsState& tools);
// The label of a compare row's kind.
const char* differenceKey(uint8_t kind);

}  // namespace tolzeb::ui
