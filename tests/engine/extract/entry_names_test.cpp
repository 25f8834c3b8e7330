// The name plan: which name each entry is written under, decided for all of them at once.
#include "engine/extract/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using testing::utf8Of;
using testing::wideOf;

struct PlannedEntry {
  std::string stored;  // UTF-8; a trailing '/' marks a folder entry
  std::string written;
};

std::vector<std::pair<std::wstring, bool>> plannedList(const std::vector<PlannedEntry>& entries) {
  std::vector<std::pair<std::wstring, bool>> list;
  for (const PlannedEntry& entry : entries) {
    const bool isDirectory = entry.stored.back() == '/';
    list.emplace_back(wideOf(isDirectory ? entry.stored.substr(0, entry.stored.size() - 1) : entry.stored),
                      isDirectory);
  }
  return list;
}

EntryNames planOf(const std::vector<std::pair<std::wstring, bool>>& list) {
  return EntryNames::plan(list, [](const std::pair<std::wstring, bool>& entry) {
    return std::pair<const std::wstring&, bool>(entry.first, entry.second);
  });
}

TEST(EntryNamesTest, EachEntryTakesANameWindowsHoldsBesideTheOthers) {
  struct Case {
    const char* name;
    std::vector<PlannedEntry> entries;  // in archive order, each with the path it is written under
  };
  const Case cases[] = {
      {"nothing to change", {{"a/b.txt", "a/b.txt"}, {"a/c.txt", "a/c.txt"}, {"b/", "b"}, {"b/a.txt", "b/a.txt"}}},
      {"the later of two cases takes a stand-in", {{"Readme", "Readme"}, {"README", "README_"}}},
      {"beside its extension, never on a later entry's own name",
       {{"a.TXT", "a.TXT"}, {"A.txt", "A__.txt"}, {"A_.TXT", "A_.TXT"}}},
      {"letters beyond ASCII", {{"\xC3\xA9.txt", "\xC3\xA9.txt"}, {"\xC3\x89.txt", "\xC3\x89_.txt"}}},
      {"sigma and final sigma are two names to Windows, dotless i and i too",
       {{"\xCF\x83", "\xCF\x83"}, {"\xCF\x82", "\xCF\x82"}, {"\xC4\xB1", "\xC4\xB1"}, {"i", "i"}, {"I", "I_"}}},
      {"a folder in two cases is one folder", {{"D/x", "D/x"}, {"d/y", "D/y"}}},
      {"folders in two cases merge under the first one's spelling",
       {{"D/x", "D/x"}, {"d/y", "D/y"}, {"d/x", "D/x_"}, {"d/", "D"}}},
      {"a folder beside a file of its name in another case", {{"D", "D"}, {"d/x", "d_/x"}}},
      {"a file beside a folder of its name in another case", {{"d/x", "d/x"}, {"D", "D_"}}},
      {"a file and a folder of one name", {{"a", "a"}, {"a/x", "a_/x"}}},
      {"a stand-in yields to a later entry's own name", {{"a:b", "a_b_"}, {"a_b", "a_b"}}},
      {"a folder's stand-in never lands on a file's stand-in", {{"ab:", "ab_"}, {"ab?/x", "ab__/x"}}},
      {"nor a file's on a folder's", {{"ab?/x", "ab_/x"}, {"ab:", "ab__"}}},
      {"a folder's stand-in never lands on a file's name", {{"x?/f", "x__/f"}, {"x_", "x_"}}},
      {"a folder's stand-in merges with a folder of that name",
       {{"nul/", "nul_"}, {"nul/a", "nul_/a_"}, {"nul_/", "nul_"}, {"nul_/a", "nul_/a"}}},
      {"one path named twice is one name", {{"a", "a"}, {"a", "a"}, {"c/", "c"}, {"c/", "c"}}},
      {"one path named as a file and as a folder is the first one's",
       {{"a", "a"}, {"a/", "a"}, {"a/x", "a_/x"}, {"b/", "b"}, {"b", "b"}}},
      {"a path the resolver refuses is left to it", {{"../x", "../x"}, {"a:b", "a_b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = plannedList(c.entries);
    const EntryNames names = planOf(list);
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const Result<std::wstring> written = names.writtenAs(list[i].first);
      ASSERT_TRUE(written.hasValue()) << c.entries[i].stored;
      EXPECT_EQ(utf8Of(*written), c.entries[i].written) << c.entries[i].stored;
    }
  }
}

// Each case variant tries its stand-in lengthened a bounded number of times; the one left without
// a free name is refused by name, and the others keep theirs.
TEST(EntryNamesTest, AnEntryWithoutAFreeNameIsRefused) {
  std::vector<std::pair<std::wstring, bool>> list;
  for (unsigned variant = 0; variant < 34; ++variant) {
    std::wstring name;
    for (unsigned bit = 0; bit < 6; ++bit) name.push_back((variant >> bit & 1) ? L'A' : L'a');
    list.emplace_back(name, false);
  }
  const EntryNames names = planOf(list);
  for (size_t i = 0; i < 32; ++i) {
    const Result<std::wstring> written = names.writtenAs(list[i].first);
    ASSERT_TRUE(written.hasValue());
    EXPECT_EQ(*written, list[i].first + std::wstring(i, L'_'));
  }
  for (size_t i = 32; i < 34; ++i) {
    const Result<std::wstring> refused = names.writtenAs(list[i].first);
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.failure().code, StatusCode::already_exists);
    EXPECT_NE(refused.failure().message.find(list[i].first), std::wstring::npos);
  }
}

}  // namespace
}  // namespace tolzeb
