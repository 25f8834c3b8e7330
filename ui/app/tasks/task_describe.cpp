// The title and detail line of a task, as the task panel and the tasks page show it.
#include <optional>

#include "engine/core/fs.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Everything after the last of any of the separators: the whole text when none occurs, and empty
// when the text ends in one (e.g. "C:\dir\" gives "").
std::wstring afterLast(const std::wstring& text, const wchar_t* separators) {
  const size_t cut = text.find_last_of(separators);
  return cut == std::wstring::npos ? text : text.substr(cut + 1);
}

// The name a title is made with (the first selected entry's, or the archive's file name); nothing
// when the request has none to give.
std::optional<std::wstring> titleNameOf(const TaskRequest& request, RequestPart part) {
  // A selected entry's name is cut at either slash, whatever the platform's separator; an empty
  // selection gives no name.
  if (part == RequestPart::FirstSelection) {
    if (request.selection.empty()) return std::nullopt;
    return afterLast(request.selection.front(), L"/\\");
  }
  // find_last_of takes a null-terminated set, so the one platform separator is given as a
  // two-character array.
  const wchar_t separators[] = {kPathSeparator, 0};
  std::wstring name = afterLast(request.path, separators);
  // A path that ends in a separator has no file name after it, which counts as no name at all.
  if (name.empty()) return std::nullopt;
  return name;
}

// The detail line for the kind's chosen part; None and FirstSelection give an empty line.
std::wstring detailOf(const TaskRequest& request, RequestPart part) {
  switch (part) {
    case RequestPart::Path:
      return request.path;
    case RequestPart::Destination:
      return request.destination;
    case RequestPart::CompareFolder:
      return request.compareFolder;
    case RequestPart::Sources:
      // One source shows as itself; none or several show as a counted phrase, so an empty list
      // still gets a line.
      return request.sources.size() == 1
                 ? request.sources.front()
                 : i18n::formatCount(i18n::CountedKey("queue.sources"), int64_t(request.sources.size()));
    default:
      return std::wstring();
  }
}

}  // namespace

void TaskRunner::describe(const TaskRequest& request, std::wstring& title, std::wstring& detail) {
  const TaskKindFacts& facts = taskKindFacts(request.kind);
  // The detail is set before the early return, so a kind whose title takes no name still gets its
  // detail line.
  detail = detailOf(request, facts.detail);
  if (facts.titleName == RequestPart::None) {
    title = i18n::translate(facts.titleKey);
    return;
  }
  std::optional<std::wstring> name = titleNameOf(request, facts.titleName);
  // Without a name the kind's unnamedKey text stands in, or an empty name when the kind has no
  // such key.
  if (!name) name = facts.unnamedKey ? i18n::translate(facts.unnamedKey) : std::wstring();
  title = i18n::translateWithArgs(facts.titleKey, {{"name", *name}});
}

// The title and detail describe would give once the output is put in the field the kind's output
// names; nothing for a kind whose output is None or any other part.
std::optional<std::pair<std::wstring, std::wstring>> TaskRunner::describedAt(const TaskRequest& request,
                                                                             const std::wstring& output) {
  // A copy, so that the caller's request keeps its own path and destination.
  TaskRequest placed = request;
  switch (taskKindFacts(request.kind).output) {
    case RequestPart::Path:
      placed.path = output;
      break;
    case RequestPart::Destination:
      placed.destination = output;
      break;
    default:
      return std::nullopt;
  }
  std::pair<std::wstring, std::wstring> described;
  describe(placed, described.first, described.second);
  return described;
}

}  // namespace tolzeb::ui
