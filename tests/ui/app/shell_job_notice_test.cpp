// The box told at the end of a burst of hand-offs names each item once, however often the burst
// handed it over, and lists the items in the order they were first handed over.
#include "ui/app/explorer/shell_job_notice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

using Items = std::vector<std::wstring>;

// One way a job leaves its items behind: what the notice is told of a job naming `items`.
struct ItemKind {
  const char* what;
  std::function<void(ShellJobNotice&, const Items&, uint64_t)> tell;
  std::wstring one;     // the box for one item handed over once, before the item
  std::wstring many;    // the opening of the box for two items
  std::wstring ending;  // what follows the list's last line for a burst of many jobs
};

std::vector<ItemKind> itemKinds() {
  const auto leaving = [](Items ShellJobNotice::JobOutcome::*list) {
    return [list](ShellJobNotice& notice, const Items& items, uint64_t job) {
      ShellJobNotice::JobOutcome outcome;
      outcome.*list = items;
      notice.outcome(outcome, job);
    };
  };
  const std::wstring nothing = L"\n\nNothing was started for these requests.";
  return {
      {"not archives", leaving(&ShellJobNotice::JobOutcome::notArchives),
       L"This is not an archive TOLZEB can read:\n\n", L"TOLZEB cannot read 2 of the selected items as archives:\n\n",
       nothing},
      {"compression not supported", leaving(&ShellJobNotice::JobOutcome::unreadCompression),
       L"TOLZEB cannot read 1 selected archive: it is compressed in a way TOLZEB does not support (such as xz or "
       L"bzip2):\n\n",
       L"TOLZEB cannot read 2 of the selected archives: they are compressed in a way TOLZEB does not support (such "
       L"as xz or bzip2):\n\n",
       nothing},
      {"protected archives past the first", leaving(&ShellJobNotice::JobOutcome::needPassword),
       L"1 more selected archive needs a password. TOLZEB shows one protected archive at a time, so open this one "
       L"when you are done with the first:\n\n",
       L"2 more selected archives need a password. TOLZEB shows one protected archive at a time, so open these one "
       L"by one when you are done with the first:\n\n",
       nothing},
      {"steps the full task list refused", leaving(&ShellJobNotice::JobOutcome::notQueued),
       L"The task list is full, so TOLZEB did not start these items:\n\n",
       L"The task list is full, so TOLZEB did not start these items:\n\n",
       L"\n\nTry them again when some tasks have finished." + nothing},
      {"missing items", [](ShellJobNotice& notice, const Items& items, uint64_t job) { notice.missing(items, job); },
       L"TOLZEB cannot find 1 selected item:\n\n", L"TOLZEB cannot find 2 of the selected items:\n\n",
       L"\n\n{tail}" + nothing},
  };
}

// The box's text with the counted tail of the missing items' list filled in for `count` items.
std::wstring withTail(std::wstring text, int count) {
  const std::wstring tail = count == 1 ? L"It may have been moved or renamed since the menu was opened."
                                       : L"They may have been moved or renamed since the menu was opened.";
  const size_t at = text.find(L"{tail}");
  if (at != std::wstring::npos) text.replace(at, 6, tail);
  return text;
}

TEST(ShellJobNoticeTest, ABurstNamesEachItemOnceInTheOrderFirstHandedOver) {
  i18n::testing::StateGuard languageGuard;
  i18n::initialise(L"en-US");
  const std::wstring a = L"C:\\items\\plain.txt";
  const std::wstring b = L"C:\\items\\other.txt";
  struct Burst {
    const char* what;
    std::vector<std::pair<uint64_t, Items>> jobs;  // each job's place among the hand-offs, and its items
    Items listed;
  };
  std::vector<Burst> bursts;
  Burst same{"one item handed over 1,500 times", {}, {a}};
  for (uint64_t job = 1; job <= 1500; ++job) same.jobs.push_back({job, {a}});
  bursts.push_back(same);
  bursts.push_back({"one item twice in each of two jobs", {{1, {a, a}}, {2, {a, a}}}, {a}});
  Burst two{"two items, each handed over 1,500 times", {}, {b, a}};
  for (uint64_t job = 1; job <= 1500; ++job) two.jobs.push_back({job, {b, a}});
  bursts.push_back(two);
  // The jobs looked at out of their order: each item listed where it was first handed over.
  bursts.push_back({"jobs looked at out of order", {{9, {a}}, {5, {b}}, {7, {a}}, {1, {a}}, {6, {b}}}, {a, b}});
  for (const ItemKind& kind : itemKinds()) {
    for (const Burst& burst : bursts) {
      SCOPED_TRACE(std::string(kind.what) + ", " + burst.what);
      ShellJobNotice notice;
      for (const auto& [job, items] : burst.jobs) kind.tell(notice, items, job);
      std::wstring box = burst.listed.size() == 1 ? kind.one : kind.many;
      for (const std::wstring& item : burst.listed) box += item + L"\n";
      box.pop_back();
      box += kind.ending;
      EXPECT_EQ(notice.text(), withTail(box, int(burst.listed.size())));
    }
  }
}

// Distinct items beyond the listed ones are still counted, each once, and the list stays bounded.
TEST(ShellJobNoticeTest, ManyDistinctItemsHandedOverAgainAreCountedOnce) {
  i18n::testing::StateGuard languageGuard;
  i18n::initialise(L"en-US");
  ShellJobNotice notice;
  std::wstring listed;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 200; ++i) {
      const std::wstring item = L"C:\\gone\\" + std::to_wstring(i);
      notice.missing({item}, uint64_t(round * 200 + i));
      if (round == 0 && i < int(kShellItemsShown)) listed += item + L"\n";
    }
  }
  EXPECT_EQ(notice.text(), L"TOLZEB cannot find 200 of the selected items:\n\n" + listed +
                               L"...\n\nThey may have been moved or renamed since the menu was opened.\n\n"
                               L"Nothing was started for these requests.");
}

}  // namespace
}  // namespace tolzeb::ui
