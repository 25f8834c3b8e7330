// Every control of the main window by name. One number names a control's hit region, its keyboard
// focus and the command the dispatcher runs for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/foundation/hit_regions.h"

namespace tolzeb::ui {

enum class Command : uint16_t {
  None = 0,  // a region that takes the click but runs nothing

  // The navigation rail.
  ShowHome = 1,
  ShowCompress = 2,
  ShowExtract = 3,
  ShowTasks = 4,
  ShowTools = 5,
  ShowSettings = 6,
  ShowSupport = 7,

  // The toolbar and the search page.
  SearchField = 8,
  ClearSearch = 9,
  OpenNameHit = 10,     // argument: the row of the archives whose name matches
  OpenContentHit = 11,  // argument: the row of the entries found inside archives
  NewArchive = 12,
  OpenArchive = 13,
  ExtractArchive = 14,

  // The title bar.
  Minimize = 15,
  MaximizeOrRestore = 16,
  CloseWindow = 17,

  // The home page.
  CompressCard = 18,
  ExtractCard = 19,
  EncryptedArchiveCard = 20,
  ModeCard = 21,
  ShowHistory = 22,
  RecentArchive = 23,  // argument: the history row

  // The compress page.
  AddFiles = 24,
  AddFolder = 25,
  ClearSources = 26,
  RemoveSource = 27,  // argument: the source row
  ChooseCompressDestination = 28,
  FormatZeb = 29,
  FormatZip = 30,
  Format7z = 31,
  ModeLightning = 32,
  ModeBalanced = 33,
  ModeCompact = 34,
  CompressVerify = 35,
  SharedDictionary = 36,
  Encrypt = 37,
  CompressPassword = 38,
  CompressPasswordRepeat = 39,
  RecoveryRecord = 40,
  RecoverySlider = 41,
  StartCompress = 42,

  // The extract page.
  ChooseExtractArchive = 43,
  ChooseExtractDestination = 44,
  OverwriteStop = 45,
  OverwriteSkip = 46,
  OverwriteReplace = 47,
  StartExtract = 48,
  BrowseExtractArchive = 49,
  ExtractEverything = 50,
  ExtractPassword = 51,

  // The archive viewer and its preview pane.
  ViewerChooseArchive = 52,
  SortByName = 53,
  SortBySize = 54,
  SortByModified = 55,
  ViewerRow = 56,  // argument: the entry
  TickAllShown = 57,
  ClearTicks = 58,
  ExtractTicked = 59,
  ExtractAllFromViewer = 60,
  VerifyViewerArchive = 61,
  ViewerPassword = 62,
  UnlockViewer = 63,
  ViewerFilter = 64,
  ClearViewerFilter = 65,
  TogglePreviewPane = 66,
  PreviewSplitter = 67,
  ExtractPreviewed = 68,
  ExportPreviewed = 69,
  RetryPreview = 70,
  PlayAudio = 71,
  AudioSeek = 72,
  CompressInstead = 130,  // a file that is no archive becomes the source of a new one

  // The history page.
  HistoryRow = 73,  // argument: the history row
  ClearHistory = 74,

  // The tools page.
  ChooseToolsArchive = 75,
  ToolsVerify = 76,
  ToolsTestBlocks = 77,
  BrowseToolsArchive = 78,
  ToolsPassword = 79,
  PartSizePreset = 80,  // argument: the preset
  SplitPartSlider = 81,
  SplitPartText = 82,
  Scan = 83,
  Repair = 84,
  Split = 85,
  MergeParts = 86,
  FindDuplicates = 87,
  CompareWithFolder = 88,

  // The settings page and its language list.
  DefaultMode = 90,  // argument: the mode
  DefaultVerify = 91,
  BlockHashes = 92,
  ThreadsPreset = 93,     // argument: the preset
  MemoryPreset = 94,      // argument: the preset
  ChunkPreset = 95,       // argument: the preset
  DefaultOverwrite = 96,  // argument: the choice
  RestoreTimes = 97,
  RestoreAttributes = 98,
  ResetSettings = 99,
  OpenSettingsFolder = 100,
  ShowAbout = 101,
  LanguageBox = 102,
  PickLanguage = 103,  // argument: the language row
  CloseLanguageList = 104,
  FormatsFollowLanguage = 105,
  RegisterAssociation = 106,
  UnregisterAssociation = 107,
  InstallExplorerMenu = 108,
  RemoveExplorerMenu = 109,
  CheckIntegration = 110,
  MenuSwitchEnabled = 111,  // the first of the five menu switches, in the order of menuSwitch()
  MenuSwitchCompress = 112,
  MenuSwitchExtractHere = 113,
  MenuSwitchExtractToFolder = 114,
  MenuSwitchTestArchive = 115,

  // The support page.
  OpenDonationPage = 116,
  CopySupportLink = 117,

  // The page's scroll bar.
  ScrollBar = 118,

  // The task panel.
  CancelTask = 119,
  ClosePanel = 120,
  OpenOutput = 121,
  HoldTask = 122,
  HidePanel = 123,
  RepairFromPanel = 131,  // repairs the archive whose damage the panel reports
  ExtractAgain = 132,     // runs again the extraction a repair from the panel was started for

  // The tasks page.
  TaskRow = 124,        // argument: the row; gives the row its hover look and runs nothing
  MoveTaskUp = 125,     // argument: the row
  MoveTaskDown = 126,   // argument: the row
  CancelTaskRow = 127,  // argument: the row
  ClearFinished = 128,
  HoldQueue = 129,
};

// The command `offset` places after `first`, for runs of controls that differ by an index: the
// segments of a choice, the sort columns, the menu switches.
constexpr Command commandAfter(Command first, size_t offset) {
  return static_cast<Command>(commandNumber(first) + offset);
}

// How many places `command` stands after `first`; the inverse of commandAfter.
constexpr size_t commandOffset(Command first, Command command) {
  return size_t(commandNumber(command) - commandNumber(first));
}

// Whether `command` is one of the `count` commands from `first` on.
constexpr bool inCommandRun(Command first, size_t count, Command command) {
  return command >= first && commandOffset(first, command) < count;
}

}  // namespace tolzeb::ui
