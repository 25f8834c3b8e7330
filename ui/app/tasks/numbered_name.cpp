#include "ui/app/tasks/numbered_name.h"

#include "engine/core/fs.h"
#include "ui/app/explorer/shell_job_plan.h"

namespace tolzeb::ui {

std::wstring numberedName(const std::wstring& name, uint64_t n) {
  if (n <= 1) return name;
  const std::wstring suffix = L" (" + std::to_wstring(n) + L")";
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

std::wstring firstFreePath(const std::wstring& folder, const std::wstring& name,
                           const std::function<bool(const std::wstring&)>& taken, uint64_t limit) {
  // Candidates are named alone and joined here: the planner's own joining writes Windows paths.
  const std::wstring free = firstFreeName(
      name, [&](const std::wstring& candidate) { return taken(joinPath(folder, candidate)); }, {}, limit);
  return free.empty() ? std::wstring() : joinPath(folder, free);
}

}  // namespace tolzeb::ui
