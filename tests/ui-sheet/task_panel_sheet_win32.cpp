// The task panel in each of its looks, one sheet per shipped language, so that long
// translations can be seen against the panel's fixed rows and buttons.
#include <string>
#include <vector>

#include "sheet_win32.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

// The sheet is a grid of cells, three across. Each cell is 640 by 340 with a 22-pixel caption
// strip above it.
constexpr float kCellWidth = 640;
constexpr float kCellHeight = 340;
constexpr float kLabelHeight = 22;
constexpr int kColumns = 3;
constexpr Color kSheetBackground = rgb(249, 250, 252);
constexpr Color kRegionOutline = rgb(0, 90, 255, 0.8f);

// paused and openTasks go straight into TaskQueueView's paused and openCount. By default a case is
// one open task, not paused.
struct PanelCase {
  const wchar_t* name;
  TaskSnapshot task;
  bool paused = false;
  uint64_t openTasks = 1;
};

// A task still underway. A total of 0 gives the "no total" look.
TaskSnapshot runningTask(TaskKind kind, Progress::Phase phase, uint64_t done, uint64_t total, double elapsed) {
  TaskSnapshot task;
  task.kind = uint8_t(kind);
  task.active = true;
  task.progress.phase = phase;
  task.progress.bytesDone = done;
  task.progress.bytesTotal = total;
  task.elapsedSeconds = elapsed;
  return task;
}

// Every ended task shares 12.34 seconds and 420 of 1000 MiB done (420 << 20 is 440401920 bytes,
// within int range). Only a failure fills the error fields, and it counts as cancelled only when
// the code is StatusCode::canceled.
TaskSnapshot endedTask(TaskKind kind, bool succeeded, StatusCode code = StatusCode::general,
                       std::wstring message = L"") {
  TaskSnapshot task;
  task.kind = uint8_t(kind);
  task.finished = true;
  task.succeeded = succeeded;
  task.elapsedSeconds = 12.34;
  task.progress.bytesDone = 420 << 20;
  task.progress.bytesTotal = 1000 << 20;
  if (!succeeded) {
    task.cancelled = code == StatusCode::canceled;
    task.errorCode = int32_t(code);
    task.errorMessage = std::move(message);
  }
  return task;
}

// The order here fixes each case's cell: case i goes to column i % 3, row i / 3.
std::vector<PanelCase> panelCases() {
  std::vector<PanelCase> cases;
  cases.push_back({L"running, two more queued",
                   runningTask(TaskKind::Create, Progress::Phase::Encoding, 1234567890, 3333333333, 61), false, 3});
  TaskSnapshot held = runningTask(TaskKind::Extract, Progress::Phase::Restoring, 700 << 20, 900 << 20, 7);
  held.held = true;
  cases.push_back({L"held", held, true});
  // 147456 bytes in 3 seconds is 49152 bytes a second, against a 3 MiB total.
  cases.push_back({L"running slowly", runningTask(TaskKind::Create, Progress::Phase::Encoding, 147456, 3 << 20, 3)});
  // No bytes, no total and a tenth of a second elapsed.
  cases.push_back({L"running, no total", runningTask(TaskKind::Duplicates, Progress::Phase::Decoding, 0, 0, 0.1)});

  TaskSnapshot created = endedTask(TaskKind::Create, true);
  created.stats.files = 12345;
  created.stats.archiveBytes = 987654321;
  created.stats.inputBytes = 2987654321;
  created.outputPath = L"C:\\Users\\someone\\Documents\\Holiday photos.zeb";
  cases.push_back({L"created, one more queued", created, false, 2});

  TaskSnapshot renamed = endedTask(TaskKind::Extract, true);
  renamed.stats.files = 1204;
  renamed.stats.inputBytes = 398458880;
  renamed.stats.renamed = {{L"drivers/gpu/drm/display/aux.c", L"drivers/gpu/drm/display/aux_.c"},
                           {L"include/linux/con.h", L"include/linux/con_.h"},
                           {L"Documentation/File::Spec.3pm", L"Documentation/File__Spec.3pm"},
                           {L"tools/prn", L"tools/prn_"}};
  cases.push_back({L"extracted, entries renamed", renamed});

  TaskSnapshot changed = endedTask(TaskKind::Create, true);
  changed.stats.files = 12;
  changed.stats.archiveBytes = 6291456;
  changed.stats.inputBytes = 41943040;
  changed.stats.changedWhileRead = {L"C:\\Users\\someone\\AppData\\Local\\logs\\service.log"};
  cases.push_back({L"created, a source changed", changed, false, 2});

  TaskSnapshot verified = endedTask(TaskKind::Verify, true);
  verified.stats.entries = 4321;
  verified.stats.inputBytes = 2987654321;
  cases.push_back({L"verified", verified});

  TaskSnapshot scanned = endedTask(TaskKind::Scan, true);
  scanned.recovery.shardsChecked = 20480;
  scanned.recovery.damagedShards = 1234;
  scanned.recovery.groupsBeyondRepair = 3;
  cases.push_back({L"scan, damage past the record", scanned});

  TaskSnapshot unopenable = endedTask(TaskKind::Repair, true);
  unopenable.recovery.shardsChecked = 20480;
  unopenable.recovery.openFailure = L"The chunk table at offset 123456789 does not match its checksum";
  cases.push_back({L"repair, does not open", unopenable});

  TaskSnapshot partly = endedTask(TaskKind::Repair, true);
  partly.recovery.shardsRebuilt = 17;
  partly.recovery.groupsBeyondRepair = 2;
  cases.push_back({L"repair, partly", partly});

  cases.push_back({L"failed, long details",
                   endedTask(TaskKind::Extract, false, StatusCode::io_failure,
                             L"Could not write C:\\Users\\someone\\Documents\\Extracted\\a very long folder name\\"
                             L"another level\\and a file name that goes on and on.txt: the disk is full")});
  // An empty message, with 12 items done before the failure.
  TaskSnapshot extractHalfway = endedTask(TaskKind::Extract, false, StatusCode::corrupt_archive, L"");
  extractHalfway.progress.itemsDone = 12;
  cases.push_back({L"failed extract, files kept", extractHalfway});
  TaskSnapshot diskFull = endedTask(TaskKind::Extract, false, StatusCode::io_failure,
                                    L"Write failed on '<handle>': There is not enough space on the disk. (0x00000070)");
  diskFull.errorFacts.path = L"holiday.mp4";
  diskFull.errorFacts.fileProblem = FileProblem::DiskFull;
  cases.push_back({L"failed, disk full", diskFull});
  TaskSnapshot bzip2 = endedTask(TaskKind::Extract, false, StatusCode::unsupported_version,
                                 L"7z: this archive uses BZip2, which this build does not read");
  // readKind and the method name stand beside the message, which states the same fact in words.
  bzip2.readKind = ArchiveKind::sevenZip;
  bzip2.errorFacts.method = L"BZip2";
  cases.push_back({L"failed, method not read", bzip2});
  cases.push_back({L"verify, damaged", endedTask(TaskKind::Verify, false, StatusCode::corrupt_archive,
                                                 L"Huffman bitstream has trailing data after the last symbol")});
  cases.push_back({L"scan, no record",
                   endedTask(TaskKind::Scan, false, StatusCode::general, L"This archive has no recovery record")});
  cases.push_back({L"cancelled extract", endedTask(TaskKind::Extract, false, StatusCode::canceled, L"Canceled")});
  cases.push_back({L"cancelled split", endedTask(TaskKind::Split, false, StatusCode::canceled, L"Split canceled")});
  TaskSnapshot keptCreate = endedTask(TaskKind::Create, false, StatusCode::canceled, L"Canceled");
  // A cancelled create that still reports an archive, kept without its record.
  keptCreate.keptArchive = KeptArchive::WithoutRecord;
  cases.push_back({L"cancelled create, archive kept", keptCreate});
  return cases;
}

// The panel's looks, which are the same cases in every language.
Sheet panelSheet() {
  // Rows round up: the twenty cases below give (20 + 2) / 3 = 7 rows, so the sheet is 1920 by (340
  // + 22) * 7 = 2534.
  const int rows = int((panelCases().size() + kColumns - 1) / kColumns);
  return Sheet(unsigned(kCellWidth * kColumns), unsigned((kCellHeight + kLabelHeight) * float(rows)));
}

// Each cell gets its own caption ("tag: case name"), a fresh TaskQueueView with the panel shown,
// and an empty Interaction, so nothing is hovered or pressed. Its regions are outlined after the
// panel is painted. For example, i = 4 lands at left 640, top 362, and the panel fills y 384 to
// 724.
bool writeSheet(Sheet& sheet, const std::wstring& folder, const std::wstring& tag) {
  const std::vector<PanelCase> cases = panelCases();
  Renderer& r = sheet.renderer;
  r.clear(kSheetBackground);
  for (size_t i = 0; i < cases.size(); ++i) {
    const float left = kCellWidth * float(i % kColumns);
    const float top = (kCellHeight + kLabelHeight) * float(i / kColumns);
    r.drawText(tag + L": " + cases[i].name, TextStyle::Caption, {left + 8, top + 3, left + kCellWidth, top + 20},
               palette::textSecondary, TextAlign::Leading);
    TaskQueueView queue;
    queue.panelShown = true;
    queue.progress = cases[i].task;
    queue.paused = cases[i].paused;
    queue.openCount = cases[i].openTasks;
    HitRegions regions;
    const Rect area{left, top + kLabelHeight, left + kCellWidth, top + kLabelHeight + kCellHeight};
    paintTaskPanel(r, sheet.icons, queue, Interaction{}, area, regions);
    for (const HitRegion& region : regions) r.drawRoundedRect(region.rect(), 0, kRegionOutline, 1);
  }
  return r.endDraw() && sheet.target.savePng((folder + L"\\task-panel-" + tag + L".png").c_str());
}

}  // namespace

// One sheet serves every language. The first language drawn uses the drawing start() began, and
// each later one calls startAgain to wipe the sheet. A language without a catalogue, or one
// setLanguage refuses, is skipped and does not use up `first`. The language goes back to en-US at
// the end.
bool writeTaskPanelSheets(const std::wstring& folder) {
  i18n::initialise(L"en-US");
  i18n::setFormatsFollowLanguage(true);
  bool ok = true;
  Sheet sheet = panelSheet();
  const bool ready = sheet.start();
  bool first = true;
  for (const i18n::LanguageInfo& language : i18n::languageTable()) {
    if (!i18n::catalogueExists(language.tag) || !i18n::setLanguage(language.tag)) continue;
    // If start() failed, every language counts as a failure without drawing.
    const bool drawing = ready && (first || sheet.startAgain());
    first = false;
    // `ok` comes last so that a failure does not stop the later languages from being drawn.
    ok = drawing && writeSheet(sheet, folder, language.tag) && ok;
  }
  i18n::setLanguage(L"en-US");
  return ok;
}

}  // namespace tolzeb::ui
