// A count reaches a text only through the form that agrees with it: the summaries that once read
// "1 duplicate groups" or "1 Duplikatgruppen" take each count's own plural form, in languages with
// two forms and with three.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui/app/tasks/task_panel.h"
#include "ui/app/tasks/task_summaries.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// A counted text cannot be looked up as a plain one: its key does not turn into a plain key.
static_assert(!std::is_convertible_v<i18n::CountedKey, std::string_view>);
// Explicit construction is barred as well as implicit conversion, so code that passes a CountedKey
// where a plain key is wanted fails to compile.
static_assert(!std::is_constructible_v<std::string_view, i18n::CountedKey>);

// Builds a task of the given kind that finished and succeeded after 2 seconds. The other helpers
// start from it, so each summary sees a completed task and the cases differ only in their counts.
TaskSnapshot finished(TaskKind kind) {
  TaskSnapshot task;
  // The snapshot stores its kind as uint8_t, so the enum value is cast.
  task.kind = uint8_t(kind);
  // The chained assignment sets both flags to true.
  task.finished = task.succeeded = true;
  task.elapsedSeconds = 2;
  return task;
}

// The reclaimable size is fixed at 512 so that only the group count varies. The expected texts
// stop before the size part, as in "1 duplicate group · ".
TaskSnapshot duplicatesFound(uint64_t groups) {
  TaskSnapshot task = finished(TaskKind::Duplicates);
  task.duplicateGroups = groups;
  task.duplicateReclaimable = 512;
  return task;
}

// Both numbers show up in the summary: scanFound(1, 40) reads "1 damaged shard of 40", and
// scanFound(3, 40) takes the plural "shards" and "them".
TaskSnapshot scanFound(uint64_t damaged, uint64_t checked) {
  TaskSnapshot task = finished(TaskKind::Scan);
  task.recovery.damagedShards = damaged;
  task.recovery.shardsChecked = checked;
  return task;
}

// Fills the renamed list with n copies of one pair. The test checks only the leading counted text,
// so identical entries are enough.
TaskSnapshot extractedRenaming(size_t renamed) {
  TaskSnapshot task = finished(TaskKind::Extract);
  task.stats.renamed.assign(renamed, RenamedEntry{L"aux.c", L"aux_.c"});
  return task;
}

// As with renaming, n copies of one file name give the count that the warning line opens with.
TaskSnapshot createdWhileChanging(size_t changed) {
  TaskSnapshot task = finished(TaskKind::Create);
  task.stats.changedWhileRead.assign(changed, L"notes.txt");
  return task;
}

TEST(CountedTexts, EachCountTakesItsOwnForm) {
  i18n::testing::ProgramFolder programFolder;
  // Each case pairs a language tag with a deferred call. The lambda runs only after that language
  // is loaded, so the text comes out in it. The Russian cases cover all three forms: 1 and 21 take
  // one form, 2 and 3 another, and 5 and 11 the third.
  struct {
    const wchar_t* tag;
    std::function<std::wstring()> text;
    std::wstring start;  // the text begins with this
  } cases[] = {
      {L"en-US", [] { return duplicateFindingsText(1, 1, 512); }, L"1 duplicate group · 1 redundant copy · "},
      {L"en-US", [] { return duplicateFindingsText(2, 3, 512); }, L"2 duplicate groups · 3 redundant copies · "},
      {L"en-US", [] { return taskPanelSummary(duplicatesFound(1)); }, L"1 duplicate group · "},
      {L"en-US", [] { return compareSummaryText(1, 2, 0, 1); },
       L"1 identical · 2 differing · 0 only in the archive · 1 only in the folder"},
      {L"en-US", [] { return taskPanelSummary(scanFound(1, 40)); },
       L"1 damaged shard of 40 · Repair archive can put it back"},
      {L"en-US", [] { return taskPanelSummary(scanFound(3, 40)); },
       L"3 damaged shards of 40 · Repair archive can put them back"},
      {L"de-DE", [] { return duplicateFindingsText(1, 1, 512); }, L"1 Duplikatgruppe · 1 überflüssige Kopie · "},
      {L"de-DE", [] { return duplicateFindingsText(4, 7, 512); }, L"4 Duplikatgruppen · 7 überflüssige Kopien · "},
      {L"de-DE", [] { return taskPanelSummary(duplicatesFound(1)); }, L"1 Duplikatgruppe · "},
      {L"ru-RU", [] { return duplicateFindingsText(1, 21, 512); }, L"1 группа дубликатов · 21 лишняя копия · "},
      {L"ru-RU", [] { return duplicateFindingsText(2, 3, 512); }, L"2 группы дубликатов · 3 лишние копии · "},
      {L"ru-RU", [] { return duplicateFindingsText(5, 11, 512); }, L"5 групп дубликатов · 11 лишних копий · "},
      {L"ru-RU", [] { return compareSummaryText(1, 2, 5, 0); },
       L"1 совпадает · 2 отличаются · 5 только в архиве · 0 только в папке"},
      {L"ru-RU", [] { return taskPanelSummary(scanFound(1, 40)); }, L"Повреждён 1 фрагмент из 40 · "},
      {L"ru-RU", [] { return taskPanelSummary(scanFound(5, 40)); }, L"Повреждено 5 фрагментов из 40 · "},
      {L"en-US", [] { return taskWarningLine(extractedRenaming(1)); }, L"1 entry renamed: "},
      {L"en-US", [] { return taskWarningLine(createdWhileChanging(2)); }, L"2 files changed while they were read: "},
      {L"de-DE", [] { return taskWarningLine(extractedRenaming(1)); }, L"1 Eintrag umbenannt: "},
      {L"de-DE", [] { return taskWarningLine(extractedRenaming(4)); }, L"4 Einträge umbenannt: "},
      {L"de-DE", [] { return taskWarningLine(createdWhileChanging(1)); }, L"1 Datei hat sich beim Lesen geändert: "},
      {L"ru-RU", [] { return taskWarningLine(extractedRenaming(1)); }, L"1 элемент переименован: "},
      {L"ru-RU", [] { return taskWarningLine(extractedRenaming(3)); }, L"3 элемента переименованы: "},
      {L"ru-RU", [] { return taskWarningLine(extractedRenaming(5)); }, L"5 элементов переименовано: "},
      {L"ru-RU", [] { return taskWarningLine(createdWhileChanging(21)); }, L"21 файл изменился во время чтения: "},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE takes a narrow string, so the tag is copied one character at a time. This works
    // because every tag is ASCII.
    SCOPED_TRACE(std::string(c.tag, c.tag + std::wcslen(c.tag)));
    // A new guard is made for each case, holding the tag's catalogue, the en-US catalogue and the
    // tag's language entry.
    i18n::testing::StateGuard language{i18n::loadCatalog(c.tag), i18n::loadCatalog(L"en-US"),
                                       i18n::findLanguage(c.tag)};
    const std::wstring text = c.text();
    // Only the prefix is compared, since what follows it (such as the size text) is not fixed
    // here. If the text is shorter than the prefix, substr returns the whole text and the check
    // fails instead of throwing.
    EXPECT_EQ(text.substr(0, c.start.size()), c.start) << std::string(text.begin(), text.end());
  }
}

}  // namespace
}  // namespace tolzeb::ui
