/*
 * Checks how translated text is looked up: the current catalogue first, then English, then the key
 * itself. It also covers named-placeholder substitution and plural forms chosen by the current
 * language's rule. Each test installs its catalogues through StateGuard, built from inline JSON.
 * The last two tests replace the shared state directly under its mutex, checking that a taken
 * snapshot keeps its catalogues alive and that concurrent lookups always read from one whole
 * catalogue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "i18n_test_support.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui::i18n {
namespace {

using testing::catalogFromJson;
using testing::StateGuard;

TEST(Translate, CurrentLanguageThenEnglishThenTheKey) {
  StateGuard state(catalogFromJson(L"de-DE", R"({"nav":{"home":"Start"}})"),
                   catalogFromJson(L"en-US", R"({"nav":{"home":"Home","tools":"Tools"}})"), findLanguage(L"de-DE"));
  EXPECT_EQ(translate("nav.home"), L"Start");
  EXPECT_EQ(translate("nav.tools"), L"Tools");
  EXPECT_EQ(translate("nav.settings"), L"nav.settings");
  // Keys are matched case-sensitively, so the upper-case key finds nothing and is returned as
  // given.
  EXPECT_EQ(translate("NAV.HOME"), L"NAV.HOME");
}

TEST(Translate, BeforeAnyLanguageIsChosenEveryLookupGivesItsKey) {
  StateGuard state;
  EXPECT_EQ(translate("nav.home"), L"nav.home");
  EXPECT_EQ(translateWithArgs("unit.kb", {Arg("count", L"3")}), L"unit.kb");
  EXPECT_EQ(formatCount(CountedKey("count.files"), 2), L"count.files");
  // With nothing loaded, the current language still reads as en-US.
  EXPECT_EQ(std::wstring(currentLanguage().tag), L"en-US");
  EXPECT_EQ(currentLanguageTag(), L"en-US");
}

TEST(Substitute, FillsNamedPlaceholdersAndLeavesEverythingElse) {
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  };
  // onDisk's value looks like a placeholder, so the test can check that substituted text is not
  // expanded again.
  const Arg args[] = {Arg("count", L"3"), Arg("onDisk", L"{count}"), Arg("name", L"a.zeb")};
  // Only an exact, case-matching known name between braces is replaced. Unknown names, an unclosed
  // brace, empty braces and a lone '}' stay as written, and even {{count}} is left whole rather
  // than partly filled.
  const Case cases[] = {
      {L"{count} files", L"3 files"},
      {L"{name} and {name}", L"a.zeb and a.zeb"},
      {L"{onDisk} on disk", L"{count} on disk"},  // values are not scanned again
      {L"{unknown} stays", L"{unknown} stays"},
      {L"{Count} is another name", L"{Count} is another name"},
      {L"open { and no close", L"open { and no close"},
      {L"{count} then {count", L"3 then {count"},
      {L"ends in {", L"ends in {"},
      {L"{}", L"{}"},
      {L"{{count}}", L"{{count}}"},
      {L"close } alone {count}", L"close } alone 3"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(substitute(c.text, std::begin(args), std::end(args)), c.expected);
  }
  // A null argument range leaves the text untouched.
  EXPECT_EQ(substitute(L"{count} files", nullptr, nullptr), L"{count} files");
}

TEST(FormatCount, PicksTheFormOfTheLanguagesRule) {
  // Czech (rule 5) has one, few and other.
  StateGuard state(catalogFromJson(L"cs-CZ", R"({"count":{"files":{"one":"{count} soubor","few":"{count} soubory",
                                               "other":"{count} souborů"}}})"),
                   catalogFromJson(L"en-US", R"({"count":{"files":{"one":"{count} file","other":"{count} files"}}})"),
                   findLanguage(L"cs-CZ"));
  // Under Czech rule 5, 1 is one, 3 and -3 are few, and 0 and 5 are other. The sign picks the same
  // form as the magnitude but still shows in the text.
  EXPECT_EQ(formatCount(CountedKey("count.files"), 1), L"1 soubor");
  EXPECT_EQ(formatCount(CountedKey("count.files"), 3), L"3 soubory");
  EXPECT_EQ(formatCount(CountedKey("count.files"), -3), L"-3 soubory");
  EXPECT_EQ(formatCount(CountedKey("count.files"), 0), L"0 souborů");
  EXPECT_EQ(formatCount(CountedKey("count.files"), 5), L"5 souborů");
}

TEST(FormatCount, FallsBackToOtherThenEnglishThenTheKey) {
  // Russian (rule 3): 21 is "one", 11 is "many"; this translation has only "one".
  StateGuard state(catalogFromJson(L"ru-RU", R"({"count":{"files":{"one":"{count} файл"}},
                                               "only":{"one":"{count} one"}})"),
                   catalogFromJson(L"en-US", R"({"count":{"files":{"one":"{count} file","other":"{count} files"}}})"),
                   findLanguage(L"ru-RU"));
  // 21 finds Russian "one". 11 is "many", which neither catalogue holds, and Russian has no
  // "other", so English "other" is used. For "only", Russian has just "one" and English has
  // nothing, so the key shows.
  EXPECT_EQ(formatCount(CountedKey("count.files"), 21), L"21 файл");
  EXPECT_EQ(formatCount(CountedKey("count.files"), 11), L"11 files");  // no "many" anywhere, English "other"
  EXPECT_EQ(formatCount(CountedKey("only"), 11), L"only");
  EXPECT_EQ(formatCount(CountedKey("missing"), 1), L"missing");
}

TEST(FormatCount, JapaneseUsesOtherAndNeverOne) {
  StateGuard state(catalogFromJson(L"ja-JP", R"({"count":{"files":{"one":"{count} file"}}})"),
                   catalogFromJson(L"en-US", R"({"count":{"files":{"one":"{count} file"}}})"), findLanguage(L"ja-JP"));
  // Japanese takes "other" even for 1, and neither catalogue has that form, so the key comes back
  // although both hold "one".
  EXPECT_EQ(formatCount(CountedKey("count.files"), 1), L"count.files");
}

TEST(FormatCount, CountComesFirstAndTheCallersCountNeverTakesEffect) {
  // English formats, so that the count is grouped by commas.
  StateGuard state(nullptr, catalogFromJson(L"en-US", R"({"k":{"other":"{count} in {name}"}})"),
                   &englishLanguage(), true);
  // {count} is filled from the count itself, so the caller's count argument is ignored, and the
  // name's value "{count}" is not expanded again.
  EXPECT_EQ(formatCount(CountedKey("k"), 2, {Arg("count", L"X"), Arg("name", L"{count}")}), L"2 in {count}");
  // INT64_MIN keeps its full grouped magnitude. No name argument is given, so {name} stays.
  EXPECT_EQ(formatCount(CountedKey("k"), INT64_MIN), L"-9,223,372,036,854,775,808 in {name}");
  // An unsigned count past the signed range reads as its largest value, never as a negative one.
  EXPECT_EQ(formatCount(CountedKey("k"), UINT64_MAX), L"9,223,372,036,854,775,807 in {name}");
  EXPECT_EQ(formatCount(CountedKey("k"), uint64_t(INT64_MAX)), L"9,223,372,036,854,775,807 in {name}");
}

TEST(Snapshot, KeepsItsCataloguesAliveAcrossASwitch) {
  // There is no English catalogue here, so only the German text can be found.
  StateGuard state(catalogFromJson(L"de-DE", R"({"a":"alt"})"), nullptr, findLanguage(L"de-DE"));
  Snapshot before = snapshot();
  {
    // The catalogue is replaced directly under the shared mutex. The snapshot taken before must
    // still reach the old catalogue, while new lookups see the new one.
    State& shared = sharedState();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.current = catalogFromJson(L"fr-FR", R"({"a":"nouveau"})");
  }
  ASSERT_TRUE(before.current);
  EXPECT_EQ(*before.current->find("a"), L"alt");
  EXPECT_EQ(translate("a"), L"nouveau");
}

TEST(Translate, ConcurrentLookupsSeeOneCatalogueOrTheOtherWhileLanguagesSwitch) {
  std::shared_ptr<const Catalog> german = catalogFromJson(L"de-DE", R"({"a":"alt","b":"zwei"})");
  std::shared_ptr<const Catalog> french = catalogFromJson(L"fr-FR", R"({"a":"nouveau","b":"deux"})");
  StateGuard state(german, nullptr, findLanguage(L"de-DE"));
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::wstring a = translate("a");
        if (a != L"alt" && a != L"nouveau") ++mixed;
      }
    });
  }
  // The writer swaps catalogue and row together under the mutex 2000 times. A reader counts any
  // text that is neither "alt" nor "nouveau", so mixed stays zero only if each lookup reads from
  // one whole catalogue.
  for (int i = 0; i < 2000; ++i) {
    State& shared = sharedState();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.current = i % 2 ? german : french;
    shared.row = findLanguage(i % 2 ? L"de-DE" : L"fr-FR");
  }
  // The readers loop until stop is set, so the joins return only after every switch has been made.
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace tolzeb::ui::i18n
