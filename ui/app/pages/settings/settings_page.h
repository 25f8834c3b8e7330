// The settings page: the user settings, each stored the moment it changes, the language list it
// opens over itself, the file association and the Explorer menu with its switches, whose commands
// it hands to the window's Explorer object. Below the class, the numbers its choices are made of:
// the option ladders its segment rows offer, which segment a stored value selects, and the size
// labels of those segments.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "ui/app/pages/settings/settings_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"

namespace tolzeb::ui {

class SettingsPage final : public PageView {
 public:
  explicit SettingsPage(PageHost& host) : host_(host) {}

  SettingsPageState& state() { return state_; }
  const SettingsPageState& state() const { return state_; }
  // The language box as last painted: where the list opens.
  Rect languageBox() const { return languageBox_; }

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // The language list, open over the page: it takes every key and the wheel.
  bool overlayOpen() const override { return state_.languageList.open; }
  void paintOverlay(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect area,
                    HitRegions& regions) override;
  void overlayKey(unsigned virtualKey) override;
  void overlayWheel(int delta) override;
  // ShowSettings, and DefaultMode to MenuSwitchTestArchive.
  void onCommand(Command id, int32_t argument) override;

  // The row `row` of the language table becomes the language, stored, and the list closes.
  void pickLanguage(int32_t row);
  // The file association, the packaged Explorer menu and the menu switches read afresh.
  void refreshIntegration() { state_.integration = Explorer::readIntegration(); }

 private:
  // A changed setting: every page takes what it follows from it, and it is stored.
  void apply();

  PageHost& host_;
  SettingsPageState state_;
  Rect languageBox_;  // of the last paint, where the list opens
};

// The whole page in `page`; returns its content height and leaves the language box's rectangle
// in `languageBox`.
float paintSettingsPage(Canvas& canvas, const IconSet& icons, const WindowState& window,
                        const SettingsPageState& settingsPage, Rect page, HitRegions& regions, Rect& languageBox);

// Values of the worker-thread, memory and block-size rows, by segment index (the argument of
// commands 93, 94 and 95). Thread count 0 is automatic.
inline constexpr std::array<uint32_t, 5> kThreadLadder = {0, 1, 2, 4, 8};
inline constexpr std::array<uint64_t, 5> kMemoryLadder = {134217728, 268435456, 536870912, 1073741824, 2147483648};
inline constexpr std::array<uint32_t, 5> kChunkLadder = {262144, 524288, 1048576, 2097152, 4194304};

// The segment a stored value selects; a value the ladder does not hold (an edited settings.txt)
// selects automatic threads, 512 MiB and 2 MiB, the defaults.
int32_t threadLadderIndex(uint32_t threads);
int32_t memoryLadderIndex(uint64_t bytes);
int32_t chunkLadderIndex(uint32_t bytes);

// "unit.kb", "unit.mb" and "unit.gb" with {count} = n grouped.
std::wstring kilobytesText(int64_t n);
std::wstring megabytesText(int64_t n);
std::wstring gigabytesText(int64_t n);

// The five Explorer menu switches in the order of commands 111 to 115 (the whole menu, Compress,
// Extract Here, Extract to Folder, Test Archive), as the page shows them; false past the fifth.
bool explorerMenuSwitchShown(const shell::MenuSettings& switches, size_t index);

// A captioned row of equal segments, each a command `id` with its index as argument, and the
// note under it when `note` is not empty. Returns where the next row may start.
float drawChoiceRow(Canvas& canvas, const Interaction& interaction, HitRegions& regions, const std::wstring& caption,
                    std::span<const std::wstring> labels, Command id, int32_t selected, const std::wstring& note,
                    float x, float y, float right);

}  // namespace tolzeb::ui
