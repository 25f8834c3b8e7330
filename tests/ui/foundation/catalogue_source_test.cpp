/*
 * Tests how a language's catalogue is found and loaded. readCatalogueText gives the catalogue's
 * bytes and says through fromDisk whether they came from an override file in the locales folder of
 * the program folder or from the copy embedded in the executable. loadCatalog parses those bytes
 * into a Catalog and reports any failure in a ParseResult. An override wins only when it is
 * usable: an empty file, a file over the size limit or a folder is passed over for the embedded
 * copy. An override that fails to parse makes the load fail, with no fallback. Each test first
 * creates a ProgramFolder, and while it exists programDirectory() reports that folder's path.
 */
#include "ui/foundation/catalogue_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "i18n_test_support.h"

namespace tolzeb::ui::i18n {
namespace {

using testing::ProgramFolder;

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// fromDisk starts true, so the check below proves that readCatalogueText clears it for an embedded
// catalogue.
TEST(CatalogueSource, EmbeddedEnglishIsFoundWithoutAnOverride) {
  ProgramFolder folder;
  std::vector<uint8_t> bytes;
  bool fromDisk = true;
  ASSERT_TRUE(readCatalogueText(L"en-US", bytes, fromDisk));
  EXPECT_FALSE(fromDisk);
  // Resource names ignore case.
  std::vector<uint8_t> again;
  ASSERT_TRUE(readCatalogueText(L"EN-us", again, fromDisk));
  EXPECT_EQ(again, bytes);

  ParseResult result;
  std::shared_ptr<const Catalog> english = loadCatalog(L"en-US", &result);
  ASSERT_TRUE(english) << result.message;
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(english->tag(), L"en-US");
  EXPECT_EQ(*english->find("nav.home"), L"Home");
  EXPECT_EQ(*english->find("error.details"), L"Technical details: {message}");
}

// Compares each .json file of the source locales folder, byte for byte, with its embedded copy.
// The count in seen keeps the test from passing on an empty or wrong folder.
TEST(CatalogueSource, EveryShippedCatalogueIsEmbeddedAsItStands) {
  ProgramFolder folder;
  size_t seen = 0;
  for (const auto& item : std::filesystem::directory_iterator(testing::sourceLocalesFolder())) {
    if (item.path().extension() != ".json") continue;
    const std::string tag = item.path().stem().string();
    std::ifstream in(item.path(), std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> embedded;
    bool fromDisk = true;
    // Widening the tag one char at a time is enough only for ASCII file names.
    ASSERT_TRUE(readCatalogueText(std::wstring(tag.begin(), tag.end()), embedded, fromDisk)) << tag;
    EXPECT_FALSE(fromDisk) << tag;
    EXPECT_EQ(asText(embedded), onDisk) << tag;
    ++seen;
  }
  EXPECT_GT(seen, 0u);
}

TEST(CatalogueSource, AnOverrideFileTakesThePlaceOfTheEmbeddedCatalogue) {
  ProgramFolder folder;
  folder.writeCatalogue("en-US", R"({"nav":{"home":"Start here"}})");
  std::vector<uint8_t> bytes;
  bool fromDisk = false;
  ASSERT_TRUE(readCatalogueText(L"en-US", bytes, fromDisk));
  EXPECT_TRUE(fromDisk);
  EXPECT_EQ(asText(bytes), R"({"nav":{"home":"Start here"}})");
  std::shared_ptr<const Catalog> catalogue = loadCatalog(L"en-US");
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->size(), 1u);
  EXPECT_EQ(*catalogue->find("nav.home"), L"Start here");
}

TEST(CatalogueSource, AnOverrideHoldingAnEmptyObjectLoadsWithoutKeys) {
  ProgramFolder folder;
  folder.writeCatalogue("en-US", "{}");
  std::shared_ptr<const Catalog> catalogue = loadCatalog(L"en-US");
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->size(), 0u);
}

TEST(CatalogueSource, UnusableOverrideFilesArePassedOverForTheEmbeddedOne) {
  struct Case {
    const char* name;
    std::string bytes;  // the override's contents; a folder when empty and `folder` is set
    bool folder;
  };
  // One byte past the limit: a valid object padded with spaces.
  std::string tooLarge = "{}" + std::string(kMaxCatalogueFileBytes - 1, ' ');
  const Case cases[] = {
      {"empty file", "", false},
      {"larger than 8 MiB", tooLarge, false},
      {"a folder that cannot be read as a file", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder folder;
    if (c.folder) {
      // A directory made at the very path the override file would have.
      std::filesystem::create_directory(folder.path() / "locales" / "en-US.json");
    } else {
      folder.writeCatalogue("en-US", c.bytes);
    }
    std::vector<uint8_t> bytes;
    bool fromDisk = true;
    // Even with an unusable override, the read succeeds on the embedded bytes and fromDisk is
    // cleared.
    ASSERT_TRUE(readCatalogueText(L"en-US", bytes, fromDisk));
    EXPECT_FALSE(fromDisk);
    std::shared_ptr<const Catalog> catalogue = loadCatalog(L"en-US");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(*catalogue->find("nav.home"), L"Home");
  }
}

// The object {"a":"b"} is 9 bytes and is followed by kMaxCatalogueFileBytes − 9 newlines, so the
// file is exactly the limit and must still load: the limit is inclusive.
TEST(CatalogueSource, AnOverrideOfExactlyTheLimitIsRead) {
  ProgramFolder folder;
  folder.writeCatalogue("en-US", R"({"a":"b"})" + std::string(kMaxCatalogueFileBytes - 9, '\n'));
  ParseResult result;
  std::shared_ptr<const Catalog> catalogue = loadCatalog(L"en-US", &result);
  ASSERT_TRUE(catalogue) << result.message;
  EXPECT_EQ(*catalogue->find("a"), L"b");
}

TEST(CatalogueSource, ABrokenOverrideFailsWithoutFallingBackToTheEmbeddedOne) {
  ProgramFolder folder;
  folder.writeCatalogue("en-US", "{\n  \"nav\": {\"home\": 7}\n}");
  ParseResult result;
  EXPECT_FALSE(loadCatalog(L"en-US", &result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.line, 2u);
  EXPECT_EQ(result.column, 19u);
  EXPECT_EQ(result.message,
            "the value of \"nav.home\" must be a string or an object; numbers, arrays, booleans and null are not "
            "used in locale files");
}

TEST(CatalogueSource, ADeeplyNestedOverrideIsRefusedWithoutExhaustingTheStack) {
  ProgramFolder folder;
  std::string nested;
  while (nested.size() + 5 <= kMaxCatalogueFileBytes) nested += "{\"a\":";
  // The file is built from 5-byte `{"a":` pieces kept within the size limit and never closed. The
  // key-length rule refuses it long before the depth could grow deep.
  folder.writeCatalogue("en-US", nested);
  ParseResult result;
  EXPECT_FALSE(loadCatalog(L"en-US", &result));
  EXPECT_EQ(result.message, "a key, joined to the names of the objects around it, must not be longer than 128 bytes");
}

// The line and column are preset so that the checks below prove a missing catalogue leaves them
// untouched.
TEST(CatalogueSource, NoBytesAnywhereSaysSoAndLeavesThePositionAlone) {
  ProgramFolder folder;
  ParseResult result;
  result.line = 7;
  result.column = 9;
  EXPECT_FALSE(loadCatalog(L"xx-YY", &result));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "no catalogue for this language, on disk or in the executable");
  EXPECT_EQ(result.line, 7u);
  EXPECT_EQ(result.column, 9u);
  std::vector<uint8_t> bytes;
  bool fromDisk = true;
  // fromDisk is cleared even when nothing is found.
  EXPECT_FALSE(readCatalogueText(L"xx-YY", bytes, fromDisk));
  EXPECT_FALSE(fromDisk);
}

TEST(CatalogueSource, CatalogueExistsForTableLanguagesWithAFileOrAResource) {
  ProgramFolder folder;
  EXPECT_TRUE(catalogueExists(L"en-US"));
  EXPECT_TRUE(catalogueExists(L"EN-us"));
  EXPECT_FALSE(catalogueExists(L"xx-YY"));
  // A file outside the table does not count, whatever is on disk.
  folder.writeCatalogue("xx-YY", "{}");
  EXPECT_FALSE(catalogueExists(L"xx-YY"));
  // Any override file counts, even one that would not load.
  folder.writeCatalogue("vi-VN", "");
  EXPECT_TRUE(catalogueExists(L"vi-VN"));
}

// There is no trailing separator, and while a ProgramFolder exists the directory is that folder's
// path.
TEST(CatalogueSource, ProgramDirectoryHoldsTheRunningProgram) {
  const std::wstring directory = programDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.back(), L'/');
  EXPECT_NE(directory.back(), L'\\');
  ProgramFolder folder;
  EXPECT_EQ(programDirectory(), testing::widePath(folder.path()));
}

}  // namespace
}  // namespace tolzeb::ui::i18n
