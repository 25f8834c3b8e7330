/*
 * Tests the path helpers used for shell jobs and the planner that turns a shell job into steps.
 * The pure helpers come first: root and parent detection, leaves and joins, quoting of long items,
 * archive stems, numbered names and free-name search. Planning is then driven through
 * `planShellJob` with a `FakeDisk` whose predicates answer from two sets, plus a list of targets
 * already reserved by queued tasks. The fixture loads the en-US catalog so refusals compare as
 * exact English text. The tests use operation 1 to compress, 2 to extract beside each archive, 3
 * to extract into a folder and 4 to test.
 */
#include "ui/app/explorer/shell_job_plan.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "ui/app/explorer/shell_item_path.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/foundation/i18n_test_support.h"

namespace tolzeb::ui {
namespace {

using shell::ShellJob;

// Casts each UTF-16 unit to a `char`, so any non-ASCII text comes out mangled; it only labels
// failing cases.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The empty path, a bare drive, a drive with any number of trailing separators, a share, and even
// a lone `\\server` all count as roots, in both plain and `\\?\` forms; one more component makes a
// path not a root.
TEST(ShellPaths, IsRootPath) {
  struct Case {
    const wchar_t* path;
    bool root;
  };
  const Case cases[] = {
      {L"", true},
      {L"C:", true},
      {L"C:\\", true},
      {L"C:\\\\\\", true},
      {L"C:/", true},
      {L"\\\\server\\share", true},
      {L"\\\\server\\share\\", true},
      {L"//server/share", true},
      {L"\\\\server", true},
      {L"\\\\?\\C:\\", true},
      {L"\\\\?\\UNC\\server\\share", true},
      {L"\\\\?\\UNC\\server\\share\\dir", false},
      {L"\\\\?\\C:\\x", false},
      {L"C:\\x", false},
      {L"\\\\server\\share\\dir", false},
      {L"\\x", false},
      {L"x", false},
  };
  // The path is streamed after a failure so the failing row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(isRootPath(c.path), c.root) << narrow(c.path);
}

struct TextCase {
  const wchar_t* input;
  const wchar_t* expected;
};

// A trailing separator is dropped before the parent is taken, so `C:\Data\Photos\` gives
// `C:\Data`. The separator style of the input is kept. Roots and bare names have no parent and
// give an empty string.
TEST(ShellPaths, ParentFolder) {
  const TextCase cases[] = {
      {L"C:\\file", L"C:\\"},
      {L"C:\\Data\\Photos", L"C:\\Data"},
      {L"C:\\Data\\Photos\\", L"C:\\Data"},
      {L"C:/Data/Photos", L"C:/Data"},
      {L"\\\\server\\share\\file", L"\\\\server\\share"},
      {L"\\file", L"\\"},
      {L"/file", L"/"},
      {L"C:\\", L""},
      {L"D:", L""},
      {L"\\\\server\\share", L""},
      {L"file", L""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(parentFolder(c.input), c.expected) << narrow(c.input);
}

// `pathLeaf` skips trailing separators, and the leaf of a drive root is the drive itself (`C:`).
// `pathInFolder` adds a backslash only when the folder does not already end in a separator. An
// empty folder yields the bare name.
TEST(ShellPaths, LeafAndJoin) {
  const TextCase leaves[] = {
      {L"C:\\a\\b", L"b"}, {L"C:\\a\\b\\\\", L"b"},          {L"C:\\", L"C:"},
      {L"x", L"x"},        {L"\\\\server\\share", L"share"}, {L"a/b", L"b"},
  };
  for (const TextCase& c : leaves) EXPECT_EQ(pathLeaf(c.input), c.expected);
  EXPECT_EQ(pathInFolder(L"", L"n.zeb"), L"n.zeb");
  EXPECT_EQ(pathInFolder(L"C:\\", L"n.zeb"), L"C:\\n.zeb");
  EXPECT_EQ(pathInFolder(L"C:\\a", L"n.zeb"), L"C:\\a\\n.zeb");
  EXPECT_EQ(pathInFolder(L"/x/", L"n"), L"/x/n");
}

// An item quoted in a box keeps its start and its end, 80 units in all, and never half of a pair
// nor a letter without its marks.
TEST(ShellPaths, QuotedItemKeepsItsStartAndEnd) {
  // Exactly 80 units is the largest item returned unchanged.
  const std::wstring fits(80, L'a');
  EXPECT_EQ(quotedItem(fits), fits);
  // A line feed inside an item is shown as U+240A, so the quoted item stays on one line.
  EXPECT_EQ(quotedItem(L"C:\\a\nb.zip"), L"C:\\a\u240Ab.zip");
  // 9 + 32747 + 8 = 32764 units, far past the limit, so the result must be cut to its start, an
  // ellipsis and its end.
  const std::wstring longItem = L"C:\\Users\\" + std::wstring(32767 - 20, L'A') + L"\\end.zip";
  const std::wstring quoted = quotedItem(longItem);
  EXPECT_EQ(quoted.size(), kMaxQuotedItemUnits);
  EXPECT_EQ(quoted.substr(0, 9), L"C:\\Users\\");
  EXPECT_EQ(quoted.substr(quoted.size() - 8), L"\\end.zip");
  // With 80 units in all, the head keeps 39 units, index 39 is the ellipsis, and the tail keeps
  // the last 40.
  EXPECT_EQ(quoted[39], L'\u2026');
  // 81 units go in: 39 `a`, the ellipsis, then the last 40 units (39 `a` and the `b`), giving 80
  // in all.
  EXPECT_EQ(quotedItem(fits + L"b"), std::wstring(39, L'a') + L"\u2026" + std::wstring(39, L'a') + L"b");
  // A pair of surrogates across either cut goes whole or not at all.
  std::wstring pairs;
  // 50 surrogate pairs make 100 units. The second item has one extra leading `x`, which shifts
  // both cuts by one, so one of the two items puts a cut inside a pair.
  for (int i = 0; i < 50; ++i) pairs += L"\xD83D\xDE00";
  for (const std::wstring& item : {pairs, L"x" + pairs}) {
    const std::wstring cut = quotedItem(item);
    EXPECT_LE(cut.size(), kMaxQuotedItemUnits);
    for (size_t i = 0; i < cut.size(); ++i) {
      const bool high = cut[i] >= 0xD800 && cut[i] <= 0xDBFF;
      const bool low = cut[i] >= 0xDC00 && cut[i] <= 0xDFFF;
      if (high) {
        // A high surrogate must be followed by a low one. The next check requires each low
        // surrogate to follow a high one.
        EXPECT_TRUE(i + 1 < cut.size() && cut[i + 1] >= 0xDC00 && cut[i + 1] <= 0xDFFF) << i;
      }
      if (low) {
        EXPECT_TRUE(i > 0 && cut[i - 1] >= 0xD800 && cut[i - 1] <= 0xDBFF) << i;
      }
    }
  }
  // A letter and its combining marks (or a base and its skin tone) stay together across either
  // cut: the letters at the cuts are those of the item, whole, or left out whole.
  struct MarkCase {
    const char* what;
    std::wstring letter;  // a base and what combines with it
  };
  // The letters are two or three UTF-16 units long, so a cut by unit count alone would often split
  // them.
  const MarkCase marks[] = {
      {"e with acute and dot below", L"e\u0301\u0323"},
      {"Devanagari ka with virama", L"\u0915\u094D"},
      {"a thumbs up with a skin tone", L"\xD83D\xDC4D\xD83C\xDFFD"},
      {"Japanese ka with a dakuten", L"\u304B\u3099"},
  };
  for (const MarkCase& c : marks) {
    // Leads of 0 to 3 `x` shift where letter boundaries fall relative to the two cuts.
    for (size_t lead = 0; lead < 4; ++lead) {
      std::wstring item(lead, L'x');
      while (item.size() < 100) item += c.letter;
      const std::wstring cut = quotedItem(item);
      const size_t ellipsis = cut.find(L'\u2026');
      ASSERT_NE(ellipsis, std::wstring::npos) << c.what;
      EXPECT_LE(cut.size(), kMaxQuotedItemUnits) << c.what;
      // Each side is the item's own start or end, holding only whole letters after the lead.
      const std::wstring head = cut.substr(0, ellipsis), tail = cut.substr(ellipsis + 1);
      EXPECT_EQ(item.compare(0, head.size(), head), 0) << c.what;
      EXPECT_EQ(item.compare(item.size() - tail.size(), tail.size(), tail), 0) << c.what;
      // After removing the leading `x` units, the head must be a whole number of letters. `min`
      // keeps the subtraction from wrapping when the head is shorter than the lead.
      EXPECT_EQ((head.size() - std::min(head.size(), lead)) % c.letter.size(), 0u) << c.what << " lead " << lead;
      EXPECT_EQ(tail.size() % c.letter.size(), 0u) << c.what << " lead " << lead;
    }
  }
}

// Only the last extension is stripped, except that `.tar` paired with `gz`, `bz2`, `zst` or `xz`
// goes too, case-insensitively, as does `.tgz`. `k.tar.7z` keeps `.tar`. A name that starts with a
// dot keeps that dot, so `.zip` stays `.zip` and `.tar.gz` becomes `.tar`. Folders in the path,
// such as `a.b`, are not touched.
TEST(ShellPaths, ArchiveStem) {
  const TextCase cases[] = {
      {L"a.zip", L"a"},      {L"Backup.TAR.GZ", L"Backup"}, {L"C:\\In\\x.tar.gz", L"x"}, {L".zip", L".zip"},
      {L".tar.gz", L".tar"}, {L"noext", L"noext"},          {L"a.b.c", L"a.b"},          {L"x.tar", L"x"},
      {L"C:\\a.b\\c", L"c"},     {L"gnu.tgz", L"gnu"},          {L"k.tar.bz2", L"k"},     {L"k.Tar.Zst", L"k"},
      {L"k.tar.xz", L"k"},       {L"k.tar.7z", L"k.tar"},       {L"k.tar.gz.zip", L"k.tar.gz"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(archiveStem(c.input), c.expected) << narrow(c.input);
}

// Number 1 means the name itself. Otherwise ` (n)` goes before the last extension, or at the end
// when the name starts with its only dot.
TEST(ShellPaths, NumberedName) {
  EXPECT_EQ(numberedName(L"Photos.zeb", 1), L"Photos.zeb");
  EXPECT_EQ(numberedName(L"Photos.zeb", 2), L"Photos (2).zeb");
  EXPECT_EQ(numberedName(L"Photos", 3), L"Photos (3)");
  EXPECT_EQ(numberedName(L"report.old", 2), L"report (2).old");
  EXPECT_EQ(numberedName(L".zip", 1000), L".zip (1000)");
}

// A file system of listed paths, compared exactly as the fake is asked.
struct FakeDisk {
  // Exact, case-sensitive set lookups; any path not listed does not exist.
  std::set<std::wstring> files;
  std::set<std::wstring> folders;

  // The returned predicates capture `this`, so the `FakeDisk` must outlive every predicate taken
  // from it.
  PathPredicate exists() const {
    return [this](const std::wstring& p) { return files.count(p) != 0 || folders.count(p) != 0; };
  }
  PathPredicate isDirectory() const {
    return [this](const std::wstring& p) { return folders.count(p) != 0; };
  }
};

// A folder keeps its whole name, dots included, while a file loses its last extension. Several
// items are named after their shared parent, or `Archive` when that parent is a drive root. Bare
// names with no parent give an empty name, as does an empty list.
TEST(ShellPaths, DefaultArchiveName) {
  FakeDisk disk;
  disk.folders = {L"C:\\Data\\Photos.2024"};
  const PathPredicate isDirectory = disk.isDirectory();
  EXPECT_EQ(defaultArchiveName({}, isDirectory), L"");
  EXPECT_EQ(defaultArchiveName({L"C:\\Data\\Photos.2024"}, isDirectory), L"Photos.2024");
  EXPECT_EQ(defaultArchiveName({L"C:\\Data\\report.final.docx"}, isDirectory), L"report.final");
  EXPECT_EQ(defaultArchiveName({L"C:\\Users\\u\\.profile"}, isDirectory), L".profile");
  EXPECT_EQ(defaultArchiveName({L"C:\\Data\\a", L"C:\\Data\\b"}, isDirectory), L"Data");
  EXPECT_EQ(defaultArchiveName({L"D:\\a", L"D:\\b"}, isDirectory), L"Archive");
  EXPECT_EQ(defaultArchiveName({L"a", L"b"}, isDirectory), L"");
}

// `n.zeb` and `n (2).zeb` are taken, so with a limit of 1000 the answer is `n (3).zeb`. A limit of
// 2 tries only 1 and 2 and gives up with an empty string. A limit of 0 tries nothing, even for a
// free name. An empty name is refused.
TEST(ShellPaths, FirstFreeName) {
  std::set<std::wstring> taken = {L"C:\\D\\n.zeb", L"C:\\D\\n (2).zeb"};
  const PathPredicate isTaken = [&](const std::wstring& p) { return taken.count(p) != 0; };
  EXPECT_EQ(firstFreeName(L"n.zeb", isTaken, L"C:\\D", 1000), L"n (3).zeb");
  EXPECT_EQ(firstFreeName(L"m.zeb", isTaken, L"C:\\D", 1000), L"m.zeb");
  EXPECT_EQ(firstFreeName(L"n.zeb", isTaken, L"C:\\D", 2), L"");
  EXPECT_EQ(firstFreeName(L"m.zeb", isTaken, L"C:\\D", 0), L"");
  EXPECT_EQ(firstFreeName(L"", isTaken, L"C:\\D", 1000), L"");
}

class ShellPlanning : public ::testing::Test {
 protected:
  // Plans with `.zeb` as the archive extension, checking paths against this fixture's disk and
  // treating `reserved` as already used.
  ShellPlan plan(uint32_t operation, std::vector<std::wstring> paths, const std::vector<std::wstring>& reserved = {}) {
    return planShellJob(ShellJob{operation, std::move(paths)}, disk.exists(), disk.isDirectory(), L".zeb", reserved);
  }
  // The plan's only step's target, or its error.
  std::wstring outcome(const ShellPlan& p) {
    // An error hides any steps. Otherwise a single step shows its target, and any other count
    // shows as a step count so the mismatch is visible.
    if (!p.error.empty()) return p.error;
    return p.steps.size() == 1 ? p.steps.front().target : L"(" + std::to_wstring(p.steps.size()) + L" steps)";
  }

  FakeDisk disk;

 private:
  // Loads the en-US catalog while a `ProgramFolder` test helper is in scope.
  static std::shared_ptr<const i18n::Catalog> english() {
    i18n::testing::ProgramFolder noOverrides;
    return i18n::loadCatalog(L"en-US");
  }
  // As a fixture member, this guard installs the English catalog and language before each test
  // body and restores state afterwards. That is what lets the refusals below compare as literal
  // English strings.
  i18n::testing::StateGuard english_{english(), nullptr, i18n::findLanguage(L"en-US")};
};

// `Photos.zeb` already exists as a file, so the `Photos` folder gets `Photos (2).zeb`.
// `Photos.2024` is a folder, so its dot stays in the name. Roots, shares and relative paths are
// all refused with the same text.
TEST_F(ShellPlanning, CompressNamesTheArchiveAfterItsInputs) {
  disk.folders = {L"C:\\Data\\Photos", L"C:\\Data\\Photos.2024"};
  disk.files = {L"C:\\Data\\Photos.zeb"};
  struct Case {
    std::vector<std::wstring> paths;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {{L"C:\\Data\\Photos"}, L"C:\\Data\\Photos (2).zeb"},
      {{L"C:\\Data\\Photos.2024"}, L"C:\\Data\\Photos.2024.zeb"},
      {{L"C:\\Data\\report.final.docx"}, L"C:\\Data\\report.final.zeb"},
      {{L"C:\\Data\\a.txt", L"C:\\Data\\b"}, L"C:\\Data\\Data.zeb"},
      {{L"D:\\a", L"D:\\b"}, L"D:\\Archive.zeb"},
      {{L"\\\\server\\share\\Docs"}, L"\\\\server\\share\\Docs.zeb"},
      {{L"D:\\"}, L"TOLZEB will not compress a drive root into itself. Pick the folders inside it instead."},
      {{L"\\\\server\\share"},
       L"TOLZEB will not compress a drive root into itself. Pick the folders inside it instead."},
      {{L"relative"}, L"TOLZEB will not compress a drive root into itself. Pick the folders inside it instead."},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(plan(1, c.paths)), c.expected) << narrow(c.paths.front());

  // The inputs keep the order the shell gave them. A compress step has no destination, and its
  // `archiveName` is the unnumbered leaf.
  const ShellPlan several = plan(1, {L"C:\\Data\\b", L"C:\\Data\\a.txt"});
  ASSERT_EQ(several.steps.size(), 1u);
  EXPECT_EQ(several.steps[0].operation, 1);
  EXPECT_EQ(several.steps[0].inputs, (std::vector<std::wstring>{L"C:\\Data\\b", L"C:\\Data\\a.txt"}));
  EXPECT_EQ(several.steps[0].destination, L"");
  EXPECT_EQ(several.steps[0].archiveName, L"Data.zeb");
}

// With the plain name and numbers 2 to 999 taken, 1000 is the last name tried; once it is taken
// too, planning refuses.
TEST_F(ShellPlanning, CompressGivesUpAfterAThousandNames) {
  disk.folders = {L"C:\\Data\\Photos"};
  disk.files.insert(L"C:\\Data\\Photos.zeb");
  for (int n = 2; n < 1000; ++n) disk.files.insert(L"C:\\Data\\Photos (" + std::to_wstring(n) + L").zeb");
  EXPECT_EQ(outcome(plan(1, {L"C:\\Data\\Photos"})), L"C:\\Data\\Photos (1000).zeb");
  disk.files.insert(L"C:\\Data\\Photos (1000).zeb");
  EXPECT_EQ(outcome(plan(1, {L"C:\\Data\\Photos"})), L"There are already a thousand archives of that name here.");
}

// Two compress jobs planned before the first task has written its archive must not both write
// C:\Data\Data.zeb: the second one would replace the first.
TEST_F(ShellPlanning, CompressAvoidsTheTargetsOfQueuedCreateTasks) {
  // The reserved `c:\data\DATA.zeb` blocks `C:\Data\Data.zeb` even though the case differs, so
  // reserved targets are compared without case. The reserved `C:\Other\x.zeb` has no effect.
  const std::vector<std::wstring> reserved = {L"c:\\data\\DATA.zeb", L"C:\\Other\\x.zeb"};
  EXPECT_EQ(outcome(plan(1, {L"C:\\Data\\c", L"C:\\Data\\d"}, reserved)), L"C:\\Data\\Data (2).zeb");
  // Now both the reservation and the disk count, so the plan moves past `(2)` to `(3)`.
  disk.files = {L"C:\\Data\\Data (2).zeb"};
  EXPECT_EQ(outcome(plan(1, {L"C:\\Data\\c", L"C:\\Data\\d"}, reserved)), L"C:\\Data\\Data (3).zeb");
}

// A create step checks its target again when it runs: an archive that appeared since planning
// is never replaced.
TEST_F(ShellPlanning, CreateStepRenumbersWhenItsTargetAppeared) {
  const ShellPlan planned = plan(1, {L"C:\\Data\\c", L"C:\\Data\\d"});
  ASSERT_EQ(planned.steps.size(), 1u);
  const ShellStep& step = planned.steps.front();
  // With nothing on the disk, the planned target is still free and comes back unchanged.
  EXPECT_EQ(freeCreateTarget(step.target, step.archiveName, disk.exists()), L"C:\\Data\\Data.zeb");
  disk.files = {L"C:\\Data\\Data.zeb"};
  EXPECT_EQ(freeCreateTarget(step.target, step.archiveName, disk.exists()), L"C:\\Data\\Data (2).zeb");

  // Numbering starts again from `archiveName`, not from the numbered target. With `Data.zeb` and
  // `Data (2).zeb` taken, the next free name is `(3)`.
  ShellStep numbered = step;
  numbered.target = L"C:\\Data\\Data (2).zeb";
  disk.files.insert(numbered.target);
  EXPECT_EQ(freeCreateTarget(numbered.target, numbered.archiveName, disk.exists()), L"C:\\Data\\Data (3).zeb");

  // With the plain name and numbers 2 to 1000 all taken, there is no free name within the limit,
  // so the result is empty.
  for (int n = 3; n <= 1000; ++n) disk.files.insert(L"C:\\Data\\Data (" + std::to_wstring(n) + L").zeb");
  EXPECT_EQ(freeCreateTarget(step.target, step.archiveName, disk.exists()), L"");
}

// One step per archive, with the archive's own folder as the destination; a drive root keeps its
// trailing backslash. The step's target is the archive, and `inputs` stays empty.
TEST_F(ShellPlanning, ExtractHereUsesEachArchivesFolder) {
  const ShellPlan p = plan(2, {L"C:\\In\\a.zip", L"D:\\b.7z", L"\\\\s\\share\\c.tar"});
  ASSERT_EQ(p.steps.size(), 3u);
  const wchar_t* destinations[] = {L"C:\\In", L"D:\\", L"\\\\s\\share"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.steps[i].operation, 2);
    EXPECT_EQ(p.steps[i].destination, destinations[i]);
    EXPECT_TRUE(p.steps[i].inputs.empty());
  }
  EXPECT_EQ(p.steps[1].target, L"D:\\b.7z");
}

// Planned names count as taken for later archives, and the check ignores case. `a.zip` takes `a`,
// `a.7z` gets `a (2)`, and `A.tar` gets `A (3)`. `old` is an existing folder, so `old.zip` gets
// `old (2)`. `D:\a` is a different folder. `.zip` keeps its dot as the folder name.
TEST_F(ShellPlanning, ExtractToFolderPlansFreeFolders) {
  disk.folders = {L"C:\\In\\old"};
  const ShellPlan p = plan(3, {L"C:\\In\\a.zip", L"C:\\In\\a.7z", L"C:\\In\\A.tar", L"C:\\In\\Backup.TAR.GZ",
                               L"C:\\In\\.zip", L"C:\\In\\old.zip", L"D:\\a.zip"});
  ASSERT_EQ(p.steps.size(), 7u) << narrow(p.error);
  // Folders differing only in case are one folder on Windows, so "A" is taken by "a".
  const wchar_t* expected[] = {L"C:\\In\\a",    L"C:\\In\\a (2)",   L"C:\\In\\A (3)", L"C:\\In\\Backup",
                               L"C:\\In\\.zip", L"C:\\In\\old (2)", L"D:\\a"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(p.steps[i].operation, 3);
    EXPECT_EQ(p.steps[i].destination, expected[i]) << i;
  }
  EXPECT_EQ(p.steps[2].target, L"C:\\In\\A.tar");
}

// Two names are one folder exactly where Windows folds them together, by the table extraction uses:
// a letter and its capital are one; the Kelvin sign and K, the final and the middle sigma, the
// dotted capital I and i stay two.
TEST_F(ShellPlanning, ExtractToFolderTakesNamesForOneAsWindowsDoes) {
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* secondDestination;
  };
  const Case cases[] = {
      {L"C:\\In\\\u00e9t\u00e9.zip", L"C:\\In\\\u00c9T\u00c9.7z", L"C:\\In\\\u00c9T\u00c9 (2)"},
      {L"C:\\In\\K.zip", L"C:\\In\\\u212a.7z", L"C:\\In\\\u212a"},
      {L"C:\\In\\\u03c3.zip", L"C:\\In\\\u03c2.7z", L"C:\\In\\\u03c2"},
      {L"C:\\In\\i.zip", L"C:\\In\\\u0130.7z", L"C:\\In\\\u0130"},
  };
  for (const Case& c : cases) {
    const ShellPlan p = plan(3, {c.first, c.second});
    ASSERT_EQ(p.steps.size(), 2u) << narrow(p.error);
    EXPECT_EQ(p.steps[1].destination, c.secondDestination) << narrow(c.second);
  }
}

// Windows makes "name " and "name." as "name": an archive whose stem ends in dots or spaces gets a
// folder named as it will be made, numbered past the user's own folder and past the folders of the
// other archives of the job and of the extractions waiting in the queue.
TEST_F(ShellPlanning, ExtractToFolderNamesFoldersAsTheyWillBeMade) {
  // The user's own `C:\In\name` is taken before any archive is planned, so numbering starts at 2.
  disk.folders = {L"C:\\In\\name"};
  struct Case {
    const char* what;
    std::vector<std::wstring> archives;
    std::vector<std::wstring> reserved;  // folders queued extractions are to make
    std::vector<std::wstring> destinations;
    std::vector<std::wstring> stems;  // the names before numbering, which a task numbers again from
  };
  // Every stem trims to `name`, so each archive takes the next number. `v1.2 ` loses only its
  // trailing space. Reserved `c:\in\R`, `x ` and `x (2).` count as `r`, `x` and `x (2)` once
  // trimmed and folded, which pushes the plans to `r (2)` and `x (3)`.
  const Case cases[] = {
      {"trailing space and dots beside the user's folder",
       {L"C:\\In\\name.zeb", L"C:\\In\\name .zeb", L"C:\\In\\name..zeb", L"C:\\In\\name. .zip"},
       {},
       {L"C:\\In\\name (2)", L"C:\\In\\name (3)", L"C:\\In\\name (4)", L"C:\\In\\name (5)"},
       {L"name", L"name", L"name", L"name"}},
      {"a dot inside the stem stays", {L"C:\\In\\v1.2 .zip"}, {}, {L"C:\\In\\v1.2"}, {L"v1.2"}},
      {"queued extractions' folders", {L"C:\\In\\r.zeb", L"C:\\In\\x.7z"},
       {L"c:\\in\\R", L"C:\\In\\x ", L"C:\\In\\x (2)."},
       {L"C:\\In\\r (2)", L"C:\\In\\x (3)"},
       {L"r", L"x"}},
  };
  for (const Case& c : cases) {
    const ShellPlan p = plan(3, c.archives, c.reserved);
    ASSERT_EQ(p.steps.size(), c.destinations.size()) << c.what << ": " << narrow(p.error);
    for (size_t i = 0; i < p.steps.size(); ++i) {
      EXPECT_EQ(p.steps[i].destination, c.destinations[i]) << c.what << " " << i;
      EXPECT_EQ(p.steps[i].archiveName, c.stems[i]) << c.what << " " << i;
    }
  }
  // Nothing is left of a stem of dots and spaces.
  EXPECT_EQ(outcome(plan(3, {L"C:\\In\\. ..zip"})), L"TOLZEB could not work out a folder name for the archive.");
}

// `a` and `a (2)` to `a (1000)` are all taken, so no numbered name within the thousand is left.
TEST_F(ShellPlanning, ExtractToFolderGivesUpAfterAThousandNames) {
  disk.folders.insert(L"C:\\In\\a");
  for (int n = 2; n <= 1000; ++n) disk.folders.insert(L"C:\\In\\a (" + std::to_wstring(n) + L")");
  EXPECT_EQ(outcome(plan(3, {L"C:\\In\\a.zip"})), L"There are already a thousand folders of that name here.");
}

// Testing needs neither a destination nor inputs; each archive becomes its own step.
TEST_F(ShellPlanning, TestHasOneStepPerArchive) {
  const ShellPlan p = plan(4, {L"C:\\a.zip", L"C:\\b.zeb"});
  ASSERT_EQ(p.steps.size(), 2u);
  EXPECT_EQ(p.steps[1].operation, 4);
  EXPECT_EQ(p.steps[1].target, L"C:\\b.zeb");
  EXPECT_EQ(p.steps[1].destination, L"");
}

// An empty path is refused before the operation is checked, so operation 7 with an empty path
// reports the empty path. Any root or relative archive refuses the whole extract job, and a
// refused job carries no steps.
TEST_F(ShellPlanning, RefusalsHaveTheirTextAndNoSteps) {
  struct Case {
    uint32_t operation;
    std::vector<std::wstring> paths;
    const wchar_t* error;
  };
  const Case cases[] = {
      {1, {}, L"The shell sent no files."},
      {2, {L"C:\\a.zip", L"", L"C:\\b.zip"}, L"The shell sent an empty path."},
      {7, {L"C:\\a.zip", L""}, L"The shell sent an empty path."},
      {7, {L"C:\\a.zip"}, L"The shell asked for something this build does not do."},
      {0, {L"C:\\a.zip"}, L"The shell asked for something this build does not do."},
      {2, {L"C:\\a.zip", L"C:\\b.zip", L"C:\\"}, L"TOLZEB could not work out where to extract into."},
      {3, {L"C:\\a.zip", L"b.zip"}, L"TOLZEB could not work out where to extract into."},
      {1, {L"a", L"b"}, L"TOLZEB will not compress a drive root into itself. Pick the folders inside it instead."},
  };
  for (const Case& c : cases) {
    const ShellPlan p = plan(c.operation, c.paths);
    EXPECT_EQ(p.error, c.error) << c.operation;
    EXPECT_TRUE(p.steps.empty()) << c.operation;
  }
}

// Which items of a shell job may be touched at all.
TEST(ShellItemPath, OnlyFullPathsOfFilesAndFoldersPass) {
  struct Case {
    const wchar_t* path;
    bool windows;
    bool posix;
  };
  // Each row gives the expected answer for Windows paths, then for POSIX paths.
  const Case cases[] = {
      // Full paths as Explorer gives them.
      {L"C:\\In\\a.zip", true, false},
      {L"c:/In/a.zip", true, false},
      {L"C:\\", true, false},
      {L"\\\\server\\share\\a.zip", true, false},
      {L"\\\\server\\share", true, false},
      {L"\\\\?\\C:\\In\\a.zip", true, false},
      {L"\\\\?\\UNC\\server\\share\\a.zip", true, false},
      {L"C:\\In\\con-notes.txt", true, false},
      {L"C:\\In\\COM10.zip", true, false},
      {L"/home/user/a.zip", false, true},
      // Relative, drive-relative and root-relative forms.
      {L"rel\\docs.zip", false, false},
      {L"docs.zip", false, false},
      {L"C:docs.zip", false, false},
      {L"\\In\\a.zip", false, false},
      {L"", false, false},
      // Devices, by name or by the device namespace.
      {L"COM1", false, false},
      {L"NUL", false, false},
      {L"CON", false, false},
      {L"C:\\In\\nul.txt", false, false},
      {L"C:\\In\\LPT1 .zip", false, false},
      {L"C:\\In\\aux\\a.zip", false, false},
      {L"C:\\In\\CONOUT$", false, false},
      {L"\\\\.\\COM1", false, false},
      {L"\\\\.\\PhysicalDrive0", false, false},
      {L"//./pipe/x", false, false},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", false, false},
      {L"\\\\?\\UNC\\.\\share", false, false},
      {L"\\??\\C:\\a.zip", false, false},
      // "." and ".." leave the folder the item seems to be in; a stream is not the file.
      {L"C:\\In\\..\\Windows\\a.zip", false, false},
      {L"C:\\In\\.\\a.zip", false, false},
      {L"\\\\server\\share\\..\\other\\a.zip", false, false},
      {L"\\\\?\\C:\\In\\..\\a.zip", false, false},
      {L"C:\\In\\a.zip:hidden", false, false},
      {L"/home/../etc/passwd", false, false},
      {L"/home/./a.zip", false, false},
      {L"\\\\server", false, false},
      {L"\\\\", false, false},
  };
  for (const Case& c : cases) {
    // Narrows by truncating each unit, for the failure message only.
    const std::string shown(c.path, c.path + std::wcslen(c.path));
    EXPECT_EQ(isFullItemPath(c.path, PathForm::Windows), c.windows) << shown;
    EXPECT_EQ(isFullItemPath(c.path, PathForm::Posix), c.posix) << shown;
  }
  // The explicit length keeps the embedded NUL inside the string, and a path holding one is
  // rejected.
  EXPECT_FALSE(isFullItemPath(std::wstring(L"C:\\a\0b", 6), PathForm::Windows));
}

}  // namespace
}  // namespace tolzeb::ui
