/*
 * Gathers what a burst of jobs could not do and writes it as one box's text. missing, unreadable,
 * planFailed and outcome each record under the hand-off's place `job`. Item lists go to
 * ShownItems, which counts distinct items by hash and keeps the earliest nine by (job, index).
 * Sentences go to ShownSentences, kept distinct and earliest first, and the rest are counters.
 * text() turns these into sections in a fixed order, separated by blank lines, icon() picks error
 * or warning from the counters, and clear() resets them all at once.
 */
#include "ui/app/explorer/shell_job_notice.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "ui/app/shared/path_parts.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Reasons and plan sentences kept: those the box gives, and one more to know that there were more.
constexpr size_t kSentencesKept = kShellItemsShown + 1;

// The first kShellItemsShown items, one a line, then "..." for the rest.
std::wstring itemLines(const ShownItems& items) {
  std::wstring text;
  for (size_t i = 0; i < items.first.size() && i < kShellItemsShown; ++i)
    text += quotedItem(items.first[i].second) + L"\n";
  // count is of distinct items, not of those kept, so "..." appears whenever more were handed over
  // than are listed.
  if (items.count > kShellItemsShown) text += L"...\n";
  return text;
}

std::wstring withoutFinalLineBreak(std::wstring text) {
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  return text;
}

std::wstring joinSections(const std::vector<std::wstring>& sections) {
  std::wstring text;
  for (const std::wstring& section : sections) text += (text.empty() ? L"" : L"\n\n") + section;
  return text;
}

// The first kShellItemsShown sentences as one paragraph, "..." for the rest; a sentence that
// names an item stands on lines of its own.
std::wstring sentencesParagraph(const ShownSentences& sentences) {
  std::wstring text;
  bool lastOnItsOwn = false;
  for (size_t i = 0; i < sentences.first.size() && i < kShellItemsShown; ++i) {
    const std::wstring& sentence = sentences.first[i].second;
    // A sentence holding a line break names an item, so it gets line breaks on both sides while
    // the others join with spaces: sentences A, B (with a break) and C give A, break, B, break, C.
    const bool onItsOwn = sentence.find(L'\n') != std::wstring::npos;
    if (!text.empty()) text += onItsOwn || lastOnItsOwn ? L"\n" : L" ";
    text += sentence;
    lastOnItsOwn = onItsOwn;
  }
  // A ninth kept sentence means there was at least one more; the ellipsis follows the last shown
  // one's layout.
  if (sentences.first.size() > kShellItemsShown) text += lastOnItsOwn ? L"\n..." : L" ...";
  return text;
}

// A counted opening line followed by the items it counts.
std::wstring countedList(const char* key, const ShownItems& items) {
  // The counted line comes from the item count, then the item lines, with the last item line's
  // trailing break dropped.
  return withoutFinalLineBreak(i18n::formatCount(i18n::CountedKey(key), int64_t(items.count)) + itemLines(items));
}

}  // namespace

void ShownItems::add(const std::wstring& item, uint64_t job, uint64_t index) {
  const std::pair<uint64_t, uint64_t> place{job, index};
  if (!seen.insert(std::hash<std::wstring>{}(item)).second) {
    // Seen before: not counted again, and listed at its earliest place only.
    const auto same = std::find_if(first.begin(), first.end(), [&](const auto& kept) { return kept.second == item; });
    // Still listed at an earlier place, it stays; listed at a later place, it is taken out and put
    // back below at this one; no longer listed, it may return when its place is early enough.
    if (same != first.end()) {
      if (same->first < place) return;
      first.erase(same);
    }
  } else {
    ++count;
  }
  // With nine kept, an item whose place is not before the last one's cannot be among the earliest.
  if (first.size() > kShellItemsShown && !(place < first.back().first)) return;
  // Places compare as (job, index) pairs, so job 2's item 5 goes before job 3's item 0; an equal
  // place goes after the one kept.
  const auto at = std::upper_bound(first.begin(), first.end(), place,
                                   [](const auto& wanted, const auto& kept) { return wanted < kept.first; });
  first.insert(at, {place, item});
  if (first.size() > kShellItemsShown + 1) first.pop_back();
}

void ShownSentences::add(std::wstring sentence, uint64_t job) {
  const auto same = std::find_if(first.begin(), first.end(), [&](const auto& kept) { return kept.second == sentence; });
  if (same != first.end()) {
    // The same sentence already kept at an earlier or the same job stays; kept at job 4 and now
    // given for job 2, it moves to 2.
    if (same->first <= job) return;
    first.erase(same);
  }
  const auto at = std::upper_bound(first.begin(), first.end(), job,
                                   [](uint64_t wanted, const auto& kept) { return wanted < kept.first; });
  first.insert(at, {job, std::move(sentence)});
  // Duplicates are found only among the sentences kept.
  if (first.size() > kSentencesKept) first.pop_back();
}

void ShellJobNotice::missing(const std::vector<std::wstring>& items, uint64_t job) {
  ++missingJobs_;
  // Each item's index in its job orders the items of one job as they were listed.
  for (size_t i = 0; i < items.size(); ++i) missing_.add(items[i], job, i);
}

void ShellJobNotice::unreadable(std::wstring reason, uint64_t job) {
  ++unreadableJobs_;
  unreadableWhy_.add(std::move(reason), job);
}

void ShellJobNotice::planFailed(const std::wstring& text, uint64_t job) { planErrors_.add(text, job); }

void ShellJobNotice::outcome(const JobOutcome& outcome, uint64_t job) {
  const auto addAll = [&](const std::vector<std::wstring>& items, ShownItems& into) {
    for (size_t i = 0; i < items.size(); ++i) into.add(items[i], job, i);
  };
  addAll(outcome.notArchives, notArchives_);
  addAll(outcome.unreadCompression, unreadCompression_);
  addAll(outcome.needPassword, needPassword_);
  addAll(outcome.notQueued, notQueued_);
  const bool leftItems = !outcome.notArchives.empty() || !outcome.unreadCompression.empty() ||
                         !outcome.needPassword.empty() || !outcome.notQueued.empty();
  // A job that left items counts as started when it queued anything, and as opened only when it
  // queued nothing but opened the viewer; one that left nothing, queued nothing and opened nothing
  // is a failure with no item to blame.
  if (leftItems) {
    ++jobsLeavingItems_;
    if (outcome.queued > 0) ++startedRest_;
    if (outcome.queued == 0 && outcome.opened) ++openedRest_;
  } else if (outcome.queued == 0 && !outcome.opened) {
    ++failedJobs_;
  }
}

bool ShellJobNotice::holdsAnything() const {
  return jobsLeavingItems_ != 0 || failedJobs_ != 0 || !planErrors_.empty() || missingJobs_ != 0 ||
         unreadableJobs_ != 0 || !busyFiles_.empty() || refusedJobs_ != 0;
}

MessageIcon ShellJobNotice::icon() const {
  // Unreadable files and jobs that could not start are errors; the rest only warnings.
  return unreadableJobs_ > 0 || failedJobs_ > 0 ? MessageIcon::Error : MessageIcon::Warning;
}

std::wstring ShellJobNotice::text() const {
  std::vector<std::wstring> sections;
  // A single item gets its own sentence; a count of 1 means first holds it.
  if (notArchives_.count == 1) {
    sections.push_back(
        i18n::translateWithArgs("dialog.not_an_archive", {{"path", quotedItem(notArchives_.first[0].second)}}));
  } else if (!notArchives_.empty()) {
    sections.push_back(countedList("dialog.not_archives", notArchives_));
  }
  if (!unreadCompression_.empty())
    sections.push_back(countedList("dialog.shell_unread_compression", unreadCompression_));
  if (!needPassword_.empty()) sections.push_back(countedList("dialog.shell_password_others", needPassword_));
  if (!notQueued_.empty())
    sections.push_back(i18n::translateWithArgs("dialog.shell_not_started", {{"items", itemLines(notQueued_)}}));
  // Whether the rest of those jobs ran: said when it is one thing for all of them.
  if (jobsLeavingItems_ > 0) {
    const bool one = jobsLeavingItems_ == 1;
    if (startedRest_ == jobsLeavingItems_) {
      sections.push_back(i18n::translate("dialog.shell_rest_started"));
    } else if (one && openedRest_ == 1) {
      sections.push_back(i18n::translate("dialog.shell_rest_opened"));
    } else if (startedRest_ == 0 && openedRest_ == 0) {
      sections.push_back(i18n::translate(one ? "dialog.shell_nothing_started" : "dialog.shell_nothing_started_many"));
    }
  }
  // Each kept plan sentence is a section of its own, at most kShellItemsShown; a ninth kept one is
  // never shown.
  for (size_t i = 0; i < planErrors_.first.size() && i < kShellItemsShown; ++i)
    sections.push_back(planErrors_.first[i].second);
  if (failedJobs_ > 0) sections.push_back(i18n::translate("dialog.shell_task_failed"));
  if (missingJobs_ > 0) {
    // Nothing of a job starts when an item is missing, and the box says so; the whole text agrees
    // with the count of items and of the jobs that named them.
    sections.push_back(
        i18n::formatCount(i18n::CountedKey("dialog.shell_missing"), int64_t(missing_.count)) + itemLines(missing_) +
        i18n::formatCount(i18n::CountedKey("dialog.shell_missing_tail"), int64_t(missing_.count)) + L"\n\n" +
        i18n::translate(missingJobs_ == 1 ? "dialog.shell_nothing_started" : "dialog.shell_nothing_started_many"));
  }
  if (unreadableJobs_ == 1) {
    // unreadable() adds a reason each time it counts, so with one job first[0] is that job's
    // reason.
    sections.push_back(
        i18n::translateWithArgs("dialog.shell_request_unreadable", {{"reason", unreadableWhy_.first[0].second}}));
  } else if (unreadableJobs_ > 1) {
    // Each distinct reason once.
    sections.push_back(
        i18n::formatCount(i18n::CountedKey("dialog.shell_requests_unreadable"), int64_t(unreadableJobs_)) +
        sentencesParagraph(unreadableWhy_));
  }
  if (!busyFiles_.empty())
    sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_jobs_busy"), int64_t(busyFiles_.size())));
  if (refusedJobs_ > 0)
    sections.push_back(i18n::formatCount(i18n::CountedKey("dialog.shell_jobs_refused"), int64_t(refusedJobs_)));
  // With nothing held, the text is empty.
  return joinSections(sections);
}

}  // namespace tolzeb::ui
