// What opening an archive proposes on its own: whether a file is named like one, and where it is
// extracted to.
#include "ui/app/pages/open_archive.h"

#include "engine/core/fs.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/shared/path_presence.h"
#include "ui/app/tasks/numbered_name.h"

namespace tolzeb::ui {
namespace {

// Archive extensions, lower case; compound ones (.tar.gz, .tar.xz) end in one of these.
constexpr const wchar_t* kArchiveExtensions[] = {L".zeb",  L".zip", L".7z",   L".tar", L".gz",   L".tgz",
                                                 L".xz",   L".txz", L".bz2",  L".tbz", L".tbz2", L".zst",
                                                 L".tzst", L".lz",  L".lzma", L".rar", L".cab"};

wchar_t lowerAscii(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? wchar_t(unit - L'A' + L'a') : unit; }

}  // namespace

bool namedLikeArchive(const std::wstring& path) {
  std::wstring folder, name;
  splitPath(path, folder, name);
  for (wchar_t& unit : name) unit = lowerAscii(unit);
  for (const wchar_t* extension : kArchiveExtensions) {
    const std::wstring_view ending(extension);
    // A name that is only the extension (".zip") is a hidden file's name, not an archive's.
    if (name.size() > ending.size() && name.ends_with(ending)) return true;
  }
  return false;
}

std::wstring proposedExtractFolder(const std::wstring& archive) {
  std::wstring folder, name;
  splitPath(archive, folder, name);
  if (folder.empty() || name.empty()) return {};
  const std::wstring stem = archiveStem(name);
  // A folder there is extracted into; anything else there (the archive itself, or the file it was
  // made of: notes.txt.zeb beside notes.txt) would make the extraction fail, so the proposal moves
  // on to the next free numbered name.
  const std::wstring archivePath = joinPath(folder, name);
  return firstFreePath(
      folder, stem,
      [&](const std::wstring& candidate) {
        if (candidate == archivePath) return true;
        const PathPresence presence = pathPresence(candidate);
        return presence != PathPresence::Missing && presence != PathPresence::Folder;
      },
      kMaxShellNameTries);
}

}  // namespace tolzeb::ui
