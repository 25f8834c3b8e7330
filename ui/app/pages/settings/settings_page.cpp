// What the settings page's controls do: each choice stored at once and passed on to the pages
// that follow it, the reset, the settings folder, the about box and the language list.
#include "ui/app/pages/settings/settings_page.h"

#include <algorithm>

#include "engine/core/fs.h"
#include "ui/app/pages/settings/language_list.h"
#include "ui/app/pages/settings/language_list_rows.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

constexpr int kWheelNotch = 120;
constexpr int32_t kLanguageRowsPerNotch = 3;

// A choice of three segments (mode, overwrite) from its argument.
bool isSegmentOfThree(int32_t argument) { return argument >= 0 && argument <= 2; }

}  // namespace

float SettingsPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                          HitRegions& regions) {
  return paintSettingsPage(canvas, icons, window, state_, page, regions, languageBox_);
}

void SettingsPage::paintOverlay(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect area,
                                HitRegions& regions) {
  paintLanguageList(canvas, icons, state_.languageList, window.interaction(), languageBox_, area, regions);
}

void SettingsPage::onCommand(Command id, int32_t argument) {
  Settings& settings = host_.settings();
  LanguageListState& list = state_.languageList;
  switch (id) {
    case Command::ShowSettings:
      refreshIntegration();
      return host_.showPage(Page::Settings);
    case Command::DefaultMode:
      if (!isSegmentOfThree(argument)) return;
      settings.mode = uint8_t(argument);
      return apply();
    case Command::DefaultVerify:
      settings.verify = !settings.verify;
      return apply();
    case Command::BlockHashes:
      settings.blockHashes = !settings.blockHashes;
      return apply();
    case Command::ThreadsPreset:
      if (!isRowOf(kThreadLadder, argument)) return;
      settings.threads = kThreadLadder[size_t(argument)];
      return apply();
    case Command::MemoryPreset:
      if (!isRowOf(kMemoryLadder, argument)) return;
      settings.memoryBytes = kMemoryLadder[size_t(argument)];
      return apply();
    case Command::ChunkPreset:
      if (!isRowOf(kChunkLadder, argument)) return;
      settings.chunkBytes = kChunkLadder[size_t(argument)];
      return apply();
    case Command::DefaultOverwrite:
      if (!isSegmentOfThree(argument)) return;
      settings.overwrite = uint8_t(argument);
      return apply();
    case Command::RestoreTimes:
      settings.restoreTimestamps = !settings.restoreTimestamps;
      return apply();
    case Command::RestoreAttributes:
      settings.restoreAttributes = !settings.restoreAttributes;
      return apply();
    case Command::ResetSettings:
      // Every setting to its default; the language, the formatting flag, the preview pane and the
      // cache budget in use now stay as they are until the next start.
      settings = Settings{};
      return apply();
    case Command::OpenSettingsFolder: {
      std::wstring file = settingsPath();
      if (file.empty()) return;
      std::wstring folder, name;
      splitPath(file, folder, name);
      // Opening a folder that is not there yet fails; the settings file itself may never have
      // been written.
      (void)createDirectories(folder);
      return host_.showOutput(folder);
    }
    case Command::ShowAbout:
      if (WindowHost* windowSystem = host_.system()) windowSystem->showAbout();
      return;
    case Command::LanguageBox:
      list.open = !list.open;
      list.row = currentLanguageRow();
      list.firstRow = languageListOffset(list.row, list.firstRow);
      return host_.repaint();
    case Command::PickLanguage:
      return pickLanguage(argument);
    case Command::CloseLanguageList:
      list.open = false;
      return host_.repaint();
    case Command::FormatsFollowLanguage:
      settings.formatFollowsLanguage = !settings.formatFollowsLanguage;
      i18n::setFormatsFollowLanguage(settings.formatFollowsLanguage);
      settings.save();
      return host_.repaint();
    default:
      // RegisterAssociation to MenuSwitchTestArchive: the Explorer object's, shown here.
      return host_.explorer().onCommand(id, state_.integration);
  }
}

void SettingsPage::pickLanguage(int32_t row) {
  auto table = i18n::languageTable();
  if (!isRowOf(table, row)) return;
  state_.languageList.open = false;
  std::wstring tag = table[size_t(row)].tag;
  if (i18n::setLanguage(tag)) {
    Settings& settings = host_.settings();
    settings.language = tag;
    settings.save();
    state_.languageList.row = row;
  }
  host_.repaint();
}

void SettingsPage::overlayKey(unsigned key) {
  LanguageListState& list = state_.languageList;
  const int32_t row = list.row >= 0 ? list.row : currentLanguageRow();
  int32_t target = row;
  switch (key) {
    case keys::kEnter:
    case keys::kSpace:
      return pickLanguage(row);
    case keys::kEscape:
      list.open = false;
      return host_.repaint();
    // A page jumps plainly; only the single steps and the ends look for a catalogue.
    case keys::kPageUp:
      target = std::max(0, row - kLanguageListVisibleRows);
      break;
    case keys::kPageDown:
      target = std::min(row + kLanguageListVisibleRows, kLanguageRows - 1);
      break;
    case keys::kHome:
      target = stepLanguageRow(kLanguageRows - 1, +1);
      break;
    case keys::kEnd:
      target = stepLanguageRow(0, -1);
      break;
    case keys::kUp:
      target = stepLanguageRow(row, -1);
      break;
    case keys::kDown:
      target = stepLanguageRow(row, +1);
      break;
    default:
      return;
  }
  list.row = target;
  list.firstRow = languageListOffset(target, list.firstRow);
  host_.repaint();
}

void SettingsPage::overlayWheel(int delta) {
  const int32_t notches = delta / kWheelNotch;
  LanguageListState& list = state_.languageList;
  list.firstRow = std::clamp(list.firstRow - kLanguageRowsPerNotch * notches, 0, kLanguageListLastFirstRow);
  host_.repaint();
}

void SettingsPage::apply() {
  host_.settingsChanged();
  host_.settings().save();
  host_.repaint();
}

}  // namespace tolzeb::ui
