// The task panel's wording of a task that succeeded, for the kinds' table: the summary line of
// each kind, and the headline of the kinds whose recovery report decides it.
#pragma once

#include <string>

#include "ui/app/tasks/task_kinds.h"

namespace tolzeb::ui {

std::wstring createSummary(const TaskSnapshot& task);
std::wstring extractSummary(const TaskSnapshot& task);
std::wstring exportSummary(const TaskSnapshot& task);
std::wstring verifySummary(const TaskSnapshot& task);
std::wstring testSummary(const TaskSnapshot& task);
std::wstring partsSummary(const TaskSnapshot& task);  // a split or a merge
std::wstring duplicatesSummary(const TaskSnapshot& task);
std::wstring compareSummary(const TaskSnapshot& task);
std::wstring scanSummary(const TaskSnapshot& task);
std::wstring repairSummary(const TaskSnapshot& task);

ReportVerdict scanVerdict(const RecoveryReport& report);
ReportVerdict repairVerdict(const RecoveryReport& report);

}  // namespace tolzeb::ui
