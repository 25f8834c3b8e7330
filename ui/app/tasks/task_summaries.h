// The task panel's wording of a task that succeeded, for the kinds' table: the summary line of
// each kind, and the headline of the kinds whose recovery report decides it.
#pragma once

#include <cstdint>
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

// How a comparison with a folder came out, each figure worded with what it counts; the task panel
// and the tools page show the same line.
std::wstring compareSummaryText(uint64_t identical, uint64_t different, uint64_t onlyInArchive, uint64_t onlyInFolder);
// How many duplicate groups and redundant copies a search found, and what removing them saves.
std::wstring duplicateFindingsText(uint64_t groups, uint64_t redundantCopies, uint64_t reclaimableBytes);

ReportVerdict scanVerdict(const RecoveryReport& report);
ReportVerdict repairVerdict(const RecoveryReport& report);

}  // namespace tolzeb::ui
