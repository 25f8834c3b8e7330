// The name plan: which name each entry is written under, decided for all of them at once.
#include "engine/extract/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/name_folding.h"
#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using testing::utf8Of;
using testing::wideOf;

// How an entry fares: written as stored, renamed for a reason, or not placed.
enum class Fate { kept, cannotHold, taken, unplaced };

// One row of a naming case: the path as stored in the archive, the path it is expected to be
// written under, and its expected fate. Rows that give only two strings expect the entry to keep
// its name.
struct PlannedEntry {
  std::string stored;  // UTF-8; a trailing '/' marks a folder entry
  std::string written;
  Fate fate = Fate::kept;
};

// Converts rows into the (wide path, is-folder) pairs the planner takes. A trailing '/' is
// stripped and sets the folder flag, so "b/" becomes (L"b", true). `stored` must not be empty,
// since back() is read.
std::vector<std::pair<std::wstring, bool>> plannedList(const std::vector<PlannedEntry>& entries) {
  std::vector<std::pair<std::wstring, bool>> list;
  for (const PlannedEntry& entry : entries) {
    const bool isDirectory = entry.stored.back() == '/';
    list.emplace_back(wideOf(isDirectory ? entry.stored.substr(0, entry.stored.size() - 1) : entry.stored),
                      isDirectory);
  }
  return list;
}

// The callback copies each pair's path into the out parameter and returns its folder flag. The
// plan therefore sees every entry exactly as the row stored it, in list order.
EntryNames planOf(const std::vector<std::pair<std::wstring, bool>>& list) {
  return EntryNames::plan(list, [](const std::pair<std::wstring, bool>& entry, std::wstring& path) {
    path = entry.first;
    return entry.second;
  });
}

// A null path means the entry was not placed. Otherwise an unrenamed placement is kept, a rename
// for windowsCannotHold is cannotHold, and a rename for any other reason counts as taken.
Fate fateOf(const EntryNames::Placement& placement) {
  if (placement.path == nullptr) return Fate::unplaced;
  if (!placement.renamed) return Fate::kept;
  return placement.reason == RenameReason::windowsCannotHold ? Fate::cannotHold : Fate::taken;
}

// Returns `text` repeated `count` times; a count of 0 gives an empty string.
std::string repeated(size_t count, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// A path of `length` units below "aux/", made of 99-unit names.
std::string longPathBelowAux(size_t length) {
  // Adds 100-unit "/"+99-letter components while another one still fits, then pads the last
  // component to reach `length` exactly. For 260: 3 → 103 → 203, then 260-203-1 = 56 q's, for
  // 203+1+56 = 260.
  std::string path = "aux";
  while (path.size() + 100 <= length) path += "/" + repeated(99, "p");
  return path + "/" + repeated(length - path.size() - 1, "q");
}

// Each case's entries are planned together, because a name's outcome depends on the names of the
// entries around it.
TEST(EntryNamesTest, EachEntryTakesANameWindowsHoldsBesideTheOthers) {
  using enum Fate;
  struct Case {
    const char* name;
    std::vector<PlannedEntry> entries;  // in archive order, each with the path it is written under
  };
  const Case cases[] = {
      {"nothing to change", {{"a/b.txt", "a/b.txt"}, {"a/c.txt", "a/c.txt"}, {"b/", "b"}, {"b/a.txt", "b/a.txt"}}},
      {"the later of two cases takes a stand-in", {{"Readme", "Readme"}, {"README", "README_", taken}}},
      {"beside its extension, never on a later entry's own name",
       {{"a.TXT", "a.TXT"}, {"A.txt", "A__.txt", taken}, {"A_.TXT", "A_.TXT"}}},
      {"letters beyond ASCII", {{"\xC3\xA9.txt", "\xC3\xA9.txt"}, {"\xC3\x89.txt", "\xC3\x89_.txt", taken}}},
      {"sigma and final sigma are two names to Windows, dotless i and i too",
       {{"\xCF\x83", "\xCF\x83"}, {"\xCF\x82", "\xCF\x82"}, {"\xC4\xB1", "\xC4\xB1"}, {"i", "i"}, {"I", "I_", taken}}},
      {"a folder in two cases is one folder", {{"D/x", "D/x"}, {"d/y", "D/y", taken}}},
      {"a folder merged where its own path lies keeps it",
       {{"a/x", "a/x"}, {"A/xA/", "a/xA", taken}, {"a/xA/", "a/xA"}}},
      {"folders in two cases merge under the first one's spelling",
       {{"D/x", "D/x"}, {"d/y", "D/y", taken}, {"d/x", "D/x_", taken}, {"d/", "D", taken}}},
      {"a folder beside a file of its name in another case", {{"D", "D"}, {"d/x", "d_/x", taken}}},
      {"a file beside a folder of its name in another case", {{"d/x", "d/x"}, {"D", "D_", taken}}},
      {"a file and a folder of one name", {{"a", "a"}, {"a/x", "a_/x", taken}}},
      {"a folder's spelling and a file of its name", {{"A/x", "A/x"}, {"a", "a_", taken}, {"a/y", "A/y", taken}}},
      {"a stand-in yields to a later entry's own name", {{"a:b", "a_b_", cannotHold}, {"a_b", "a_b"}}},
      {"a folder's stand-in never lands on a file's stand-in",
       {{"ab:", "ab_", cannotHold}, {"ab?/x", "ab__/x", cannotHold}}},
      {"nor a file's on a folder's", {{"ab?/x", "ab_/x", cannotHold}, {"ab:", "ab__", cannotHold}}},
      {"a folder's stand-in never lands on a file's name", {{"x?/f", "x__/f", cannotHold}, {"x_", "x_"}}},
      {"a folder's stand-in merges with a folder of that name",
       {{"nul/", "nul_", cannotHold}, {"nul/a", "nul_/a_", cannotHold}, {"nul_/", "nul_"}, {"nul_/a", "nul_/a"}}},
      {"a name Windows cannot hold below a folder in another case", {{"A/x", "A/x"}, {"a/aux", "A/aux_", cannotHold}}},
      {"one path named twice is one name", {{"a", "a"}, {"a", "a"}, {"c/", "c"}, {"c/", "c"}}},
      {"one path named as a file and as a folder is the first one's",
       {{"a", "a"}, {"a/", "a"}, {"a/x", "a_/x", taken}, {"b/", "b"}, {"b", "b"}}},
      {"a path the resolver refuses is left to it", {{"../x", "../x"}, {"a:b", "a_b", cannotHold}}},
      {"up to three underscores, then the spelling's number",
       {{"abc", "abc"},
        {"Abc", "Abc_", taken},
        {"aBc.d", "aBc.d"},
        {"aBc", "aBc__", taken},
        {"ABc", "ABc___", taken},
        {"abC", "abC_5", taken},
        {"AbC", "AbC_6", taken},
        {"ABC.D", "ABC_.D", taken}}},
      {"a number another entry holds is passed over",
       {{"a.txt", "a.txt"},
        {"a_.txt", "a_.txt"},
        {"a__.txt", "a__.txt"},
        {"a___.txt", "a___.txt"},
        {"a_5.txt", "a_5.txt"},
        {"A.TXT", "A_6.TXT", taken}}},
      {"a stand-in cut to the length of a name keeps its extension",
       {{repeated(254, "B") + ".", repeated(253, "B") + "._", cannotHold}, {"after.txt", "after.txt"}}},
      {"a name longer than Windows holds is cut the same way",
       {{repeated(300, "x") + ".tar", repeated(251, "x") + ".tar", cannotHold},
        {repeated(300, "y"), repeated(255, "y"), cannotHold}}},
      {"a long name's spellings are cut before their marks",
       {{repeated(251, "A") + ".txt", repeated(251, "A") + ".txt"},
        {repeated(251, "a") + ".txt", repeated(250, "a") + "_.txt", taken},
        {repeated(250, "a") + "A.txt", repeated(249, "a") + "__.txt", taken}}},
      {"an entry whose path would pass the limit of a path is not placed; the others are",
       {{longPathBelowAux(kMaxEntryPathLength), "", unplaced}, {"aux/x", "aux_/x", cannotHold}, {"x", "x"}}},
  };
  // Each case gets a fresh plan, so names from one case never crowd another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = plannedList(c.entries);
    const EntryNames names = planOf(list);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const PlannedEntry& entry = c.entries[i];
      // Placement is looked up by the stored path, so rows that repeat a path, such as "a" twice,
      // get the same placement and must expect the same result.
      const EntryNames::Placement placement = names.placementOf(list[i].first);
      // Cutting the stored name keeps failure messages short for the 300-letter names.
      const std::string shown = entry.stored.substr(0, 60);
      EXPECT_EQ(fateOf(placement), entry.fate) << shown;
      // An unplaced entry has no path to compare.
      if (placement.path == nullptr) continue;
      EXPECT_EQ(utf8Of(*placement.path), entry.written) << shown;
      // `renamed` must be true exactly when the written path differs from the stored one,
      // including folders merged under another spelling.
      EXPECT_EQ(placement.renamed, *placement.path != list[i].first) << shown;
    }
  }
}

// However many spellings of one name an archive holds, each is written under a name of its own
// that Windows holds: the stand-ins never run out and never pass the length of a name.
TEST(EntryNamesTest, EverySpellingOfANameGetsANameOfItsOwn) {
  const std::wstring shortName = L"abcdefg";
  const std::wstring longName = std::wstring(248, L'x') + L"abcdefg" + L".txt";
  for (const std::wstring& name : {shortName, longName}) {
    std::vector<std::pair<std::wstring, bool>> list;
    // The 128 variants are every upper/lower mix of the seven letters, one bit per letter. Variant
    // 0 is all lower case and variant 127 all upper case.
    for (unsigned variant = 0; variant < 128; ++variant) {
      std::wstring spelling = name;
      for (unsigned bit = 0; bit < 7; ++bit) {
        // The seven letters end 4 units earlier in the long name, skipping ".txt". Subtracting 'a'
        // and adding 'A' upper-cases an ASCII letter.
        wchar_t& letter = spelling[spelling.size() - (name == longName ? 11 : 7) + bit];
        if ((variant >> bit) & 1) letter = wchar_t(letter - L'a' + L'A');
      }
      list.emplace_back(spelling, false);
    }
    // All 128 spellings are planned at once, so each must be set apart from the other 127.
    const EntryNames names = planOf(list);
    std::vector<std::wstring> written;
    for (const auto& [stored, isDirectory] : list) {
      const EntryNames::Placement placement = names.placementOf(stored);
      ASSERT_NE(placement.path, nullptr);
      EXPECT_LE(placement.path->size(), kMaxNameLength);
      EXPECT_TRUE(validateEntryPath(*placement.path).ok());
      // Every written name is compared by folding against every earlier one, so no two of the 128
      // may coincide in any letter case.
      for (const std::wstring& other : written) EXPECT_FALSE(sameFoldedName(other, *placement.path));
      written.push_back(*placement.path);
    }
    // Per the earlier cases, the nth spelling gets n-1 underscores up to three, then "_n". Variant
    // 1 is the second spelling, giving "Abcdefg_", and variant 127 is the 128th, giving "_128".
    if (name == shortName) {
      EXPECT_EQ(written[1], L"Abcdefg_");
      EXPECT_EQ(written[127], L"ABCDEFG_128");
    }
  }
}

}  // namespace
}  // namespace tolzeb
