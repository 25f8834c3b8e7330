/*
 * Builds the request for each of the program's file dialogs and runs it through the platform
 * layer. Each request carries the options, title and filters, with the display texts translated as
 * the request is built. run copies any answerer set for testing and passes it on with the request.
 * It then drops empty paths and, unless the request allows several results, keeps only the first.
 * runForOne turns that list into a single path, which is empty when nothing was chosen.
 */
#include "ui/foundation/file_dialogs.h"

#include <mutex>

#include "ui/foundation/file_dialogs_platform.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Holds the answerer that setFileDialogAnswererForTesting stores and run reads; the mutex keeps a
// store and a read from overlapping.
struct AnswererForTesting {
  std::mutex mutex;
  FileDialogAnswerer answerer;
};

// A function-local static is built on first use, so it exists whenever either side first reaches
// it.
AnswererForTesting& answererForTesting() {
  static AnswererForTesting instance;
  return instance;
}

// Translated each time a dialog opens, so a change of language shows at the next one.
std::vector<FileFilter> archiveFilters() {
  return {{i18n::translate("filedialog.archives_filter"), L"*.zeb;*.zip"},
          {i18n::translate("filedialog.zeb_filter"), L"*.zeb"},
          {i18n::translate("filedialog.zip_filter"), L"*.zip"},
          {i18n::translate("filedialog.all_files"), L"*.*"}};
}

// Only files ending in .001 are offered first, since this dialog asks for the first part of a
// split set.
std::vector<FileFilter> partFilters() {
  // The second name is fixed text, as the part dialog has always shown it.
  return {{i18n::translate("filedialog.part_files"), L"*.001"}, {L"All files", L"*.*"}};
}

std::vector<std::wstring> run(OwnerWindow owner, const FileDialogRequest& request) {
  // The answerer is copied and the lock released before the dialog runs, so a modal dialog never
  // holds the mutex; a new answerer set meanwhile applies from the next dialog on.
  FileDialogAnswerer answerer;
  {
    AnswererForTesting& injected = answererForTesting();
    std::lock_guard<std::mutex> lock(injected.mutex);
    answerer = injected.answerer;
  }
  std::vector<std::wstring> paths;
  for (std::wstring& path : platform::runFileDialog(owner, request, answerer)) {
    // An item without a file-system path is left out.
    if (!path.empty()) paths.push_back(std::move(path));
  }
  // A single-result request keeps only the first path: an answerer returning three paths for
  // chooseArchiveToOpen yields just the first.
  if (!request.multipleResults && paths.size() > 1) paths.resize(1);
  return paths;
}

std::wstring runForOne(OwnerWindow owner, const FileDialogRequest& request) {
  std::vector<std::wstring> paths = run(owner, request);
  // Empty for a cancel, a failure or a chosen item that has no file-system path.
  return paths.empty() ? std::wstring() : std::move(paths.front());
}

}  // namespace

FileDialogRequest archiveToOpenRequest() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  // Opening offers only existing items that have file-system paths, and the archive filters list
  // .zeb and .zip together first.
  request.addedOptions = kDialogFileMustExist | kDialogForceFileSystem;
  request.title = i18n::translate("filedialog.open_archive");
  request.filters = archiveFilters();
  return request;
}

FileDialogRequest archiveToSaveRequest(const std::wstring& suggestedFileName) {
  FileDialogRequest request;
  request.kind = FileDialogKind::Save;
  // With "zeb" as the default extension, a name typed as "backup" is saved as "backup.zeb";
  // existing files prompt before they are overwritten.
  request.addedOptions = kDialogForceFileSystem | kDialogOverwritePrompt;
  request.title = i18n::translate("filedialog.save_archive_as");
  request.filters = archiveFilters();
  request.defaultExtension = L"zeb";
  request.fileName = suggestedFileName;
  return request;
}

FileDialogRequest filesToAddRequest() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  // Both the multi-select option and multipleResults are needed: the option lets the dialog take
  // several files, and the flag makes the platform layer collect them all and run keep them.
  request.addedOptions = kDialogFileMustExist | kDialogAllowMultiSelect | kDialogForceFileSystem;
  request.title = i18n::translate("filedialog.add_files");
  request.multipleResults = true;
  return request;
}

FileDialogRequest folderRequest(const std::wstring& title) {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  // The title comes from the caller as given; no filters are set, because the dialog picks
  // folders, and the folder must exist.
  request.addedOptions = kDialogPathMustExist | kDialogForceFileSystem | kDialogPickFolders;
  request.title = title;
  return request;
}

FileDialogRequest firstPartRequest() {
  FileDialogRequest request;
  request.kind = FileDialogKind::Open;
  request.addedOptions = kDialogFileMustExist | kDialogForceFileSystem;
  request.title = i18n::translate("filedialog.open_first_part");
  request.filters = partFilters();
  return request;
}

std::wstring chooseArchiveToOpen(OwnerWindow owner) { return runForOne(owner, archiveToOpenRequest()); }

std::wstring chooseArchiveToSave(OwnerWindow owner, const std::wstring& suggestedFileName) {
  return runForOne(owner, archiveToSaveRequest(suggestedFileName));
}

std::vector<std::wstring> chooseFilesToAdd(OwnerWindow owner) { return run(owner, filesToAddRequest()); }

std::wstring chooseFolder(OwnerWindow owner, const std::wstring& title) {
  return runForOne(owner, folderRequest(title));
}

std::wstring chooseFirstPart(OwnerWindow owner) { return runForOne(owner, firstPartRequest()); }

// Takes effect at the next dialog, because run copies the answerer under the same mutex.
void setFileDialogAnswererForTesting(FileDialogAnswerer answerer) {
  AnswererForTesting& injected = answererForTesting();
  std::lock_guard<std::mutex> lock(injected.mutex);
  injected.answerer = std::move(answerer);
}

}  // namespace tolzeb::ui
