/*
 * Checks the plural rules, the table of supported languages, exact tag lookup, and the mapping of
 * system tags onto table rows. In the plural table each row packs one letter per rule into a
 * string, so a row reads as the categories its count takes under rules 0 to 9. Tag lookups are
 * checked for ASCII-only case folding and for which system tags fall back to which row.
 */
#include "ui/foundation/languages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tolzeb::ui::i18n {
namespace {

// Any letter besides the five listed, 'o' among them, gives Other.
PluralCategory fromLetter(char letter) {
  switch (letter) {
    case 'z': return PluralCategory::Zero;
    case '1': return PluralCategory::One;
    case '2': return PluralCategory::Two;
    case 'f': return PluralCategory::Few;
    case 'm': return PluralCategory::Many;
    default: return PluralCategory::Other;
  }
}

TEST(PluralRules, CategoryOfEachCountUnderEveryRule) {
  // One letter per rule 0 to 9: z zero, 1 one, 2 two, f few, m many, o other.
  struct Row {
    int64_t count;
    const char* categories;
  };
  // A negative count takes the category of its magnitude: -1 matches 1, and -21 matches 21.
  // INT64_MIN, whose magnitude does not fit in int64_t, and INT64_MAX both match the row for 5.
  const Row rows[] = {
      {0, "oo1mmofzoo"},         {1, "o11111111o"},         {2, "oooffff22o"},
      {3, "ooofffffoo"},         {5, "ooommoffoo"},         {10, "ooommoffmo"},
      {11, "ooommofmoo"},        {12, "ooommofmoo"},        {20, "ooommoommo"},
      {21, "ooo1moomoo"},        {22, "oooffoomoo"},        {23, "oooffoomoo"},
      {25, "ooommoomoo"},        {101, "ooo1mofooo"},       {111, "ooommofmoo"},
      {112, "ooommofmoo"},       {119, "ooommofmoo"},       {120, "ooommoommo"},
      {-1, "o11111111o"},        {-21, "ooo1moomoo"},       {-3, "ooofffffoo"},
      {INT64_MIN, "ooommoffoo"}, {INT64_MAX, "ooommoffoo"},
  };
  for (const Row& row : rows) {
    for (uint8_t rule = 0; rule < 10; ++rule) {
      SCOPED_TRACE("count " + std::to_string(row.count) + ", rule " + std::to_string(rule));
      EXPECT_EQ(pluralCategory(rule, row.count), fromLetter(row.categories[rule]));
    }
  }
  // A rule number past the ten known rules gives Other, even for a count of 1.
  EXPECT_EQ(pluralCategory(255, 1), PluralCategory::Other);
}

TEST(PluralRules, CategoryNamesAreTheKeySuffixes) {
  EXPECT_STREQ(pluralCategoryName(PluralCategory::Zero), "zero");
  EXPECT_STREQ(pluralCategoryName(PluralCategory::One), "one");
  EXPECT_STREQ(pluralCategoryName(PluralCategory::Two), "two");
  EXPECT_STREQ(pluralCategoryName(PluralCategory::Few), "few");
  EXPECT_STREQ(pluralCategoryName(PluralCategory::Many), "many");
  EXPECT_STREQ(pluralCategoryName(PluralCategory::Other), "other");
}

TEST(Languages, TableHoldsTheTwentyEightLanguagesWithEnglishFirst) {
  ASSERT_EQ(languageTable().size(), 28u);
  EXPECT_EQ(std::wstring(englishLanguage().tag), L"en-US");
  // English is the table's first entry itself, not a copy: the two addresses are equal.
  EXPECT_EQ(&languageTable()[0], &englishLanguage());
  EXPECT_EQ(std::wstring(findLanguage(L"uk-UA")->nativeName), L"\u0423\u043a\u0440\u0430\u0457\u043d\u0441\u044c\u043a\u0430");
  EXPECT_EQ(findLanguage(L"pl-PL")->pluralRule, 4);
}

TEST(Languages, FindLanguageIgnoresAsciiCaseOnly) {
  // Case is folded in both parts of the tag, but only a complete tag matches. The bare language or
  // a trailing space finds nothing.
  EXPECT_EQ(std::wstring(findLanguage(L"DE-de")->tag), L"de-DE");
  EXPECT_EQ(std::wstring(findLanguage(L"en-us")->tag), L"en-US");
  EXPECT_EQ(findLanguage(L"de"), nullptr);
  EXPECT_EQ(findLanguage(L"de-DE "), nullptr);
  EXPECT_EQ(findLanguage(L""), nullptr);
  // The Kelvin sign lower-cases to 'k' in Unicode, but a tag is ASCII.
  EXPECT_EQ(findLanguage(L"\u212Ao-KR"), nullptr);
}

TEST(Languages, MatchLanguageMapsSystemTagsToRows) {
  struct Case {
    const wchar_t* systemTag;
    const wchar_t* row;  // null: no match
  };
  // Unlike findLanguage, matching falls back from a region to a language's own row, so en-GB gives
  // en-US and pt gives pt-PT. Chinese goes by script before region: Hant, HK, MO and TW give
  // zh-TW, and the rest give zh-CN. An unlisted language, an empty tag, or a tag without a
  // language part matches nothing.
  const Case cases[] = {
      {L"EN-us", L"en-US"},      {L"en-GB", L"en-US"},      {L"en", L"en-US"},
      {L"es-MX", L"es-ES"},      {L"de-CH", L"de-DE"},      {L"fr-CA", L"fr-FR"},
      {L"zh-Hant-HK", L"zh-TW"}, {L"zh-HK", L"zh-TW"},      {L"zh-MO", L"zh-TW"},
      {L"zh-tw", L"zh-TW"},      {L"zh-Hans-HK", L"zh-CN"}, {L"zh-SG", L"zh-CN"},
      {L"zh", L"zh-CN"},         {L"ZH-hant", L"zh-TW"},    {L"pt-AO", L"pt-PT"},
      {L"pt", L"pt-PT"},         {L"pt-br", L"pt-BR"},      {L"nb-NO", nullptr},
      {L"", nullptr},            {L"x", nullptr},           {L"-US", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.systemTag, c.systemTag + std::wstring(c.systemTag).size()));
    const LanguageInfo* row = matchLanguage(c.systemTag);
    if (!c.row) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::wstring(row->tag), c.row);
    }
  }
}

}  // namespace
}  // namespace tolzeb::ui::i18n
