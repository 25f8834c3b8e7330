// The shell job parser on arbitrary bytes, then the item check and planning of what it accepts:
// no crash, no undefined behaviour, a refusal leaves no partial job, an accepted job is exactly
// the file it came from and plans to steps or to one error, and no item the check lets through
// names a device or climbs out with "..". The check on receipt accepts exactly the jobs the parser
// accepts whose items all pass the item check, refusing with the parser's own message, and names
// the item it refuses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/name_as_made.h"
#include "engine/core/name_folding.h"
#include "ui/app/explorer/shell_item_path.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/shared/path_parts.h"

namespace {

std::vector<uint8_t> imageOf(const tolzeb::shell::ShellJob& job) {
  std::vector<uint8_t> image = {'T', 'Z', 'S', 'H', 'J', 'O', 'B', 0};
  for (uint32_t word : {1u, job.operation, 0u, static_cast<uint32_t>(job.paths.size()), 0u, 0u}) {
    tolzeb::appendU32le(image, word);
  }
  for (const std::wstring& path : job.paths) {
    tolzeb::appendU32le(image, static_cast<uint32_t>(path.size()));
    for (wchar_t unit : path) tolzeb::appendU16le(image, static_cast<uint16_t>(unit));
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolzeb;
  shell::ShellJob job;
  std::wstring message;
  const bool parsed = shell::parseShellJob(data, size, job, message);
  for (ui::PathForm form : {ui::PathForm::Windows, ui::PathForm::Posix}) {
    shell::ShellJob received;
    std::wstring says;
    std::wstring item;
    const bool passed = shell::checkShellJob(data, size, size, form, received, says, item);
    if (passed != (received.operation != 0) || passed == received.paths.empty()) std::abort();
    if (!parsed) {
      if (passed || says != message) std::abort();
      continue;
    }
    const auto notFull = std::find_if(job.paths.begin(), job.paths.end(),
                                      [&](const std::wstring& path) { return !ui::isFullItemPath(path, form); });
    if (passed != (notFull == job.paths.end())) std::abort();
    if (!passed) {
      const bool device = ui::itemPathFault(*notFull, form) == ui::ItemPathFault::Device;
      if (item != *notFull || says != (device ? shell::kNamesADevice : shell::kNotAFullItemPath)) std::abort();
    }
    if (passed && (received.paths != job.paths || !item.empty())) std::abort();
    // Bytes missing from what was read is never taken for a job.
    if (size > 0 && shell::checkShellJob(data, size - 1, size, form, received, says, item)) std::abort();
  }
  if (!parsed) {
    if (message.empty() || job.operation != 0 || !job.paths.empty()) std::abort();
    return 0;
  }
  if (imageOf(job) != std::vector<uint8_t>(data, data + size)) std::abort();

  for (const std::wstring& path : job.paths) {
    for (ui::PathForm form : {ui::PathForm::Windows, ui::PathForm::Posix}) {
      if (!ui::isFullItemPath(path, form)) continue;
      if (path.starts_with(L"\\\\.\\") || path.starts_with(L"//./")) std::abort();
      for (const std::wstring& part : ui::pathParts(path))
        if (part == L"..") std::abort();
    }
  }

  // Some names count as taken, so numbering is reached too.
  const ui::PathPredicate exists = [](const std::wstring& path) { return std::hash<std::wstring>()(path) % 3 == 0; };
  const ui::PathPredicate isDirectory = [](const std::wstring& path) { return path.size() % 2 == 0; };
  const ui::ShellPlan plan = ui::planShellJob(job, exists, isDirectory, L".zeb", {job.paths.front()});
  if (plan.error.empty() == plan.steps.empty()) std::abort();
  // A folder of its own for every archive, named as it will be made.
  std::set<std::wstring> folders;
  for (const ui::ShellStep& step : plan.steps) {
    if (shell::ShellOperation(step.operation) != shell::ShellOperation::ExtractToFolder) continue;
    if (pathAsMade(step.destination) != step.destination) std::abort();
    if (!folders.insert(foldedName(step.destination)).second) std::abort();
  }
  return 0;
}
