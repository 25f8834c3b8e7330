/*
 * Checks what the tools page paints for a given state: each test fills a PaintedState, paints it
 * through the PagePaintTest fixture with testing::paintTools, and reads back the recorded draw
 * calls, card rectangles and hit regions. Positions are checked against the column edges L and R
 * and kColumnTop. The free functions the page words its texts with (ratio, parts line, slider
 * position, hint and difference keys) are tested on their own under the English catalog. Tests
 * that paint several cases reset state before each one, because the fixture's state persists
 * between paints.
 */
#include "ui/app/pages/tools/tools_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "page_paint_fixture.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

using testing::PaintedState;

using testing::kColumnLeft;
using testing::kColumnRight;
using testing::kColumnTop;
using testing::kPageArea;
using Kind = DrawCall::Kind;

using testing::L;
using testing::R;

// The header flag of an archive that carries a recovery record.
constexpr uint32_t kWithRecord = 2;

// Fills the state of a listed archive. The 3 MiB archive of a 12 MiB payload gives the "25.0% of
// the original" ratio in the details test, and the default flags carry a recovery record, so Scan
// and Repair are offered.
void listed(PaintedState& s, ArchiveKind kind = ArchiveKind::zeb, uint32_t headerFlags = kWithRecord) {
  s.tools.archive = L"/data/backup.zeb";
  s.tools.listed = true;
  s.tools.kind = kind;
  s.tools.headerFlags = headerFlags;
  s.tools.archiveBytes = 3 * 1048576;
  s.tools.inputBytes = 12 * 1048576;
}

// Each group holds one 2048-byte file at two paths, "a/i" and "b/i", so it counts one redundant
// copy. Ten groups give 10 copies and 20480 bytes, shown as "20 KB reclaimable".
DuplicateReport duplicateGroups(size_t count) {
  DuplicateReport report;
  for (size_t i = 0; i < count; ++i) {
    report.groups.push_back({{}, 2048, {L"a/" + std::to_wstring(i), L"b/" + std::to_wstring(i)}});
  }
  report.redundantCopies = count;
  report.reclaimableBytes = 2048 * count;
  return report;
}

// The kinds cycle through 0 to 4, so the labels repeat every five rows. The identical count is
// fixed at 4 and each row counts as one difference: 12 rows read "4 identical · 12 differing".
CompareResult compareRows(size_t count) {
  CompareResult result;
  for (size_t i = 0; i < count; ++i) result.rows.push_back({L"set/file" + std::to_wstring(i), uint8_t(i % 5)});
  result.identical = 4;
  result.different = count;
  return result;
}

class ToolsPagePaint : public testing::PagePaintTest {
 protected:
  ToolsPagePaint() : PagePaintTest(testing::paintTools) {}

  std::vector<float> cardHeights() const {
    std::vector<float> heights;
    for (const Rect& card : cards()) heights.push_back(card.bottom - card.top);
    return heights;
  }
  std::vector<DrawCall> textsOfStyle(TextStyle style) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : callsOf(Kind::Text))
      if (call.style == style) found.push_back(call);
    return found;
  }
};

// Disabled controls record no region: what each state offers is the list of its commands.
TEST_F(ToolsPagePaint, RegionsOfEachState) {
  // The split card's controls, present in every state: one PartSizePreset region per preset, then
  // the part-size field and the slider.
  const std::vector<Command> split = {Command::PartSizePreset, Command::PartSizePreset, Command::PartSizePreset,
                                      Command::PartSizePreset, Command::SplitPartText,  Command::SplitPartSlider};
  // Joins the commands before the split card, the split card's own, and those after it, in the
  // order the regions are recorded.
  auto join = [](std::vector<Command> a, const std::vector<Command>& b, std::vector<Command> c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    std::vector<Command> commands;
  } cases[] = {
      {"nothing chosen", [](PaintedState&) {}, join({Command::ChooseToolsArchive}, split, {Command::MergeParts})},
      {"a file that failed to load",
       [](PaintedState& s) {
         s.tools.archive = L"/data/broken.zeb";
         s.tools.message = L"The file is damaged.";
       },
       join({Command::ChooseToolsArchive}, split, {Command::Split, Command::MergeParts})},
      {"a locked archive",
       [](PaintedState& s) {
         s.tools.archive = L"/data/locked.zeb";
         s.tools.locked = true;
       },
       join({Command::ChooseToolsArchive, Command::ToolsPassword}, split, {Command::Split, Command::MergeParts})},
      {"a listed .zeb", [](PaintedState& s) { listed(s); },
       join({Command::ChooseToolsArchive, Command::ToolsVerify, Command::ToolsTestBlocks, Command::BrowseToolsArchive},
            split,
            {Command::Split, Command::MergeParts, Command::Scan, Command::Repair, Command::FindDuplicates,
             Command::CompareWithFolder})},
      {"a listed .zeb without a recovery record", [](PaintedState& s) { listed(s, ArchiveKind::zeb, 0); },
       join({Command::ChooseToolsArchive, Command::ToolsVerify, Command::ToolsTestBlocks, Command::BrowseToolsArchive},
            split, {Command::Split, Command::MergeParts, Command::FindDuplicates, Command::CompareWithFolder})},
      {"a listed .zip", [](PaintedState& s) { listed(s, ArchiveKind::zip); },
       join({Command::ChooseToolsArchive, Command::ToolsVerify, Command::ToolsTestBlocks, Command::BrowseToolsArchive},
            split, {Command::Split, Command::MergeParts, Command::FindDuplicates, Command::CompareWithFolder})},
      {"a locked archive once listed",
       [](PaintedState& s) {
         listed(s);
         s.tools.locked = true;
       },
       join({Command::ChooseToolsArchive, Command::ToolsVerify, Command::ToolsTestBlocks, Command::BrowseToolsArchive},
            split,
            {Command::Split, Command::MergeParts, Command::Scan, Command::Repair, Command::FindDuplicates,
             Command::CompareWithFolder})},
  };
  // State is reset for each case, so a setup cannot leak into the cases after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = PaintedState();
    c.setup(state);
    paint();
    EXPECT_EQ(commands(), c.commands);
  }
}

TEST_F(ToolsPagePaint, CardHeightsAndContentHeightFollowTheState) {
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    std::vector<float> heights;
  } cases[] = {
      // The recording canvas measures text wider than the real one: there the line of parts does
      // not fit beside the slider and takes a line under it (split 282.75, not 262).
      {"nothing chosen", [](PaintedState&) {}, {180, 116, 120, 282.75, 186, 126, 126, 96}},
      {"locked",
       [](PaintedState& s) {
         s.tools.archive = L"/x.zeb";
         s.tools.locked = true;
       },
       {180, 116, 116, 120, 282.75, 186, 126, 126, 96}},
      {"listed", [](PaintedState& s) { listed(s); }, {180, 116, 300, 282.75, 186, 126, 126, 96}},
      {"no duplicates, no differences",
       [](PaintedState& s) {
         listed(s);
         s.tools.duplicatesShown = true;
         s.tools.comparisonShown = true;
       },
       {180, 116, 300, 282.75, 186, 160, 160, 96}},
      // Rows stop at 8 groups and 10 differences.
      {"many results",
       [](PaintedState& s) {
         listed(s);
         s.tools.duplicatesShown = true;
         s.tools.duplicates = duplicateGroups(11);
         s.tools.comparisonShown = true;
         s.tools.comparison = compareRows(14);
       },
       {180, 116, 300, 282.75, 186, 160 + 46 * 8, 160 + 26 * 10, 96}},
      {"few results",
       [](PaintedState& s) {
         listed(s);
         s.tools.duplicatesShown = true;
         s.tools.duplicates = duplicateGroups(2);
         s.tools.comparisonShown = true;
         s.tools.comparison = compareRows(3);
       },
       {180, 116, 300, 282.75, 186, 160 + 46 * 2, 160 + 26 * 3, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = PaintedState();
    c.setup(state);
    const float height = paint();
    const std::vector<Rect> drawn = cards();
    ASSERT_EQ(cardHeights(), c.heights);
    // Cards stack from 94 below the column top, 18 apart, each spanning the full column.
    float top = kColumnTop + 94;
    for (const Rect& card : drawn) {
      EXPECT_EQ(card.top, top);
      EXPECT_EQ(card.left, L);
      EXPECT_EQ(card.right, R);
      top = card.bottom + 18;
    }
    // The content height runs from the column top to 24 below the last card, plus another 24:
    // drawn.back().bottom - kColumnTop + 48.
    EXPECT_EQ(height, drawn.back().bottom + 24 - kColumnTop + 24);
  }
}

TEST_F(ToolsPagePaint, TheTitleAndSubtitleHeadTheColumn) {
  paint();
  const auto title = text(L"Tools");
  const auto subtitle = text(L"Check an archive, or read what its header and manifest say.");
  ASSERT_TRUE(title && subtitle);
  EXPECT_EQ(title->rect, (Rect{L, kColumnTop, R, kColumnTop + 52}));
  EXPECT_EQ(title->style, TextStyle::PageTitle);
  EXPECT_EQ(subtitle->rect, (Rect{L, kColumnTop + 52, R, kColumnTop + 78}));
  EXPECT_EQ(subtitle->color, palette::textSecondary);
}

TEST_F(ToolsPagePaint, ContentHeightDoesNotDependOnTheScrollOffset) {
  listed(state);
  const float unscrolled = paint();
  // Scrolling moves the cards up by the offset without changing the height the page reports.
  state.scrollOffset = 300;
  EXPECT_EQ(paint(), unscrolled);
  EXPECT_EQ(cards().front().top, kColumnTop + 94 - 300);
}

TEST_F(ToolsPagePaint, TheArchiveCardSaysWhatIsMissing) {
  // Beside the three buttons, in the middle of their row.
  const float rowTop = kColumnTop + 94 + 110;
  // A status text sits between L + 608 and R - 22, centred on the button row: a rect 26 high whose
  // top is rowTop + 10 gives 10 + (26 - 2) / 2 = 22.
  const auto besideTheButtons = [&](const DrawCall& call) {
    return call.rect.left == L + 608 && call.rect.right == R - 22 &&
           call.rect.top + (call.rect.height() - 2) / 2 == rowTop + 22;
  };
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    std::wstring text;  // empty: nothing is drawn there
    Color color;
  } cases[] = {
      {"nothing chosen", [](PaintedState&) {}, L"Choose an archive to enable these.", palette::textSecondary},
      {"failed", [](PaintedState& s) { s.tools.message = L"The file is missing."; }, L"The file is missing.",
       palette::brandRed},
      {"failed while locked",
       [](PaintedState& s) {
         s.tools.locked = true;
         s.tools.message = L"Wrong password.";
       },
       L"Wrong password.", palette::brandRed},
      {"locked", [](PaintedState& s) { s.tools.locked = true; }, L"This archive is protected; type its password below.",
       palette::textPrimary},
      {"listed", [](PaintedState& s) { listed(s); }, L"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = PaintedState();
    c.setup(state);
    paint();
    std::vector<DrawCall> inStatus;
    for (const DrawCall& call : callsOf(Kind::Text))
      if (besideTheButtons(call)) inStatus.push_back(call);
    // A listed archive draws nothing in that place.
    if (c.text.empty()) {
      EXPECT_TRUE(inStatus.empty());
      continue;
    }
    ASSERT_EQ(inStatus.size(), 1u);
    EXPECT_EQ(inStatus[0].text, c.text);
    EXPECT_EQ(inStatus[0].color, c.color);
  }
}

// Scan and repair of a ".zeb" never given a recovery record could only fail: they are not offered,
// and the hint beside them says why, how to add one, and which check finds damage without one.
// The hint gives the command that adds a record to this archive, as it can be pasted.
TEST_F(ToolsPagePaint, AnArchiveWithoutARecoveryRecordSaysSoBesideScanAndRepair) {
  // The path is quoted when it holds a space, parentheses or an ampersand; a plain path is given
  // bare.
  const struct {
    std::wstring archive;
    std::wstring command;
  } cases[] = {
      {L"/data/backup.zeb", L"zeb protect /data/backup.zeb"},
      {L"C:\\My Archives\\photos.zeb", L"zeb protect \"C:\\My Archives\\photos.zeb\""},
      {L"D:\\photos(2).zeb", L"zeb protect \"D:\\photos(2).zeb\""},
      {L"D:\\a&b.zeb", L"zeb protect \"D:\\a&b.zeb\""},
  };
  for (const auto& c : cases) {
    // Traces the case by its index, since the case holds no narrow name.
    SCOPED_TRACE(&c - cases);
    // Flags of 0 carry no recovery record, so the hint replaces the usual repair hint.
    listed(state, ArchiveKind::zeb, 0);
    state.tools.archive = c.archive;
    paint();
    const auto hint = text(L"This archive has no recovery record. Add one with " + c.command +
                           L" in a command prompt; \"Check thoroughly\" finds damage without one.");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->style, TextStyle::Caption);
    EXPECT_FALSE(drewText(L"Scanning writes nothing. Repair rewrites only the parts that are wrong."));
  }
}

TEST_F(ToolsPagePaint, TheDetailsCardReadsTheListing) {
  paint();
  EXPECT_TRUE(drewText(L"Nothing read yet."));

  listed(state);
  state.tools.formatMajor = 1;
  state.tools.formatMinor = 12;
  // The flags are printed in hex padded to eight digits.
  state.tools.headerFlags = 0x2A;
  state.tools.chunkSize = 1048576;
  // The block count, which exceeds 32 bits, is printed whole and without grouping, while the entry
  // count below is grouped.
  state.tools.chunkCount = 12345678901;
  state.tools.entryCount = 1235;
  state.tools.fileCount = 1234;
  state.tools.folderCount = 1;
  paint();
  // The third card is the details card, which takes the rows from 58 below its top, 28 apart.
  const float detailsTop = cards()[2].top;
  const struct {
    std::wstring label;
    std::wstring value;
  } rows[] = {
      {L"Format version", L"1.12"},
      {L"Header flags", L"0x0000002A"},
      {L"Block size", L"1.0\u00a0MB"},
      {L"Blocks", L"12345678901"},
      {L"Entries", L"1,235  (1,234 files, 1 folder)"},
      {L"Archive size", L"3.0\u00a0MB"},
      {L"Payload when unpacked", L"12\u00a0MB"},
      {L"Overall ratio", L"25.0% of the original"},
  };
  float y = detailsTop + 58;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.label.begin(), row.label.end()));
    const auto label = text(row.label);
    const auto value = text(row.value);
    ASSERT_TRUE(label && value);
    // Only the left, top and right are compared; the fourth field takes its default on both sides,
    // so the row height is not checked.
    EXPECT_EQ((Rect{label->rect.left, label->rect.top, label->rect.right}), (Rect{L + 22, y, L + 256}));
    EXPECT_EQ(label->color, palette::textSecondary);
    EXPECT_EQ((Rect{value->rect.left, value->rect.top, value->rect.right}), (Rect{L + 268, y, R - 22}));
    EXPECT_EQ(value->style, TextStyle::BodyStrong);
    y += 28;
  }
  EXPECT_FALSE(drewText(L"Nothing read yet."));
}

// The share is worked out in floating point: a product in integers would overflow for large archives.
TEST(ToolsPageTexts, TheRatioIsTheArchiveAgainstItsPayloadWithOneDecimal) {
  i18n::testing::StateGuard language{i18n::loadCatalog(L"en-US"), nullptr, &i18n::englishLanguage()};
  const struct {
    uint64_t archive;
    uint64_t input;
    const wchar_t* text;
  } cases[] = {
      {250, 1000, L"25.0%"},
      {1, 3, L"33.3%"},
      {3000, 1000, L"300.0%"},
      {5, 0, L"0.0%"},
      {0, 7, L"0.0%"},
      {UINT64_MAX, UINT64_MAX, L"100.0%"},
      {UINT64_MAX / 2, UINT64_MAX, L"50.0%"},
  };
  // Both a zero payload and a zero archive give 0.0%, and two equal maximal sizes still give
  // 100.0%.
  for (const auto& c : cases)
    EXPECT_EQ(compressionRatioText(c.archive, c.input), c.text) << c.archive << "/" << c.input;
}

TEST(ToolsPageTexts, ThePartsLineCountsWholeAndPartialParts) {
  i18n::testing::StateGuard language{i18n::loadCatalog(L"en-US"), nullptr, &i18n::englishLanguage()};
  constexpr uint64_t MiB = 1048576;
  const struct {
    bool listedArchive;
    uint64_t bytes;
    uint32_t partMiB;
    const wchar_t* text;
  } cases[] = {
      {false, 100 * MiB, 25, L"Choose an archive to see how many parts that makes."},
      {true, 0, 25, L"Choose an archive to see how many parts that makes."},
      {true, 10 * MiB, 25, L"1 part: 10\u00a0MB fits in one piece at this size."},
      {true, 25 * MiB, 25, L"1 part: 25\u00a0MB fits in one piece at this size."},
      {true, 25 * MiB + 1, 25, L"2 parts of 25 MB, the last one smaller."},
      {true, 1024 * MiB, 1, L"1,024 parts of 1 MB, the last one smaller."},
      {true, UINT64_MAX, 4096, L"4,294,967,296 parts of 4,096 MB, the last one smaller."},
  };
  // An unlisted archive or zero bytes gives the prompt. Exactly 25 MiB is one part and one byte
  // more makes two. UINT64_MAX at 4096 MiB, that is 2^32 bytes a part, rounds up to 2^32 parts.
  for (const auto& c : cases) {
    PaintedState s;
    s.tools.listed = c.listedArchive;
    s.tools.archiveBytes = c.bytes;
    s.tools.splitPartMiB = c.partMiB;
    EXPECT_EQ(splitPartsText(s.tools), c.text) << c.bytes << " at " << c.partMiB;
  }
}

TEST(ToolsPageTexts, TheSliderStandsAtTheLogarithmOfThePartSizeWithinItsEnds) {
  const struct {
    uint32_t partMiB;
    double value;
  } cases[] = {{0, 0}, {1, 0}, {2, 1.0 / 12}, {64, 0.5}, {4096, 1}, {4097, 1}, {UINT32_MAX, 1}};
  // The slider runs from 1 MiB to 4096 MiB on a log scale: 64 MiB gives log2(64) / log2(4096) = 6
  // / 12 = 0.5. Sizes at or below 1 MiB stand at 0, and sizes above 4096 MiB stand at 1.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(splitSliderValue(c.partMiB), c.value) << c.partMiB;
}

TEST(ToolsPageTexts, HintsAndLabelsOfEachState) {
  const struct {
    bool listedArchive;
    ArchiveKind kind;
    uint32_t headerFlags;
    const char* hint;
  } hints[] = {{false, ArchiveKind::zeb, kWithRecord, "tools.pick_one"},
               {true, ArchiveKind::zeb, kWithRecord, "tools.repair_hint"},
               {true, ArchiveKind::zeb, 1 | 8, "tools.no_recovery_record"},
               {true, ArchiveKind::zip, 0, "tools.repair_unsupported"},
               {true, ArchiveKind::unknown, 0, "tools.repair_unsupported"}};
  // Flags 1 | 8 lack the record flag kWithRecord, so a listed .zeb with them gets the no-record
  // hint; a zip and an unknown kind share the unsupported hint.
  for (const auto& c : hints) {
    PaintedState s;
    s.tools.listed = c.listedArchive;
    s.tools.kind = c.kind;
    s.tools.headerFlags = c.headerFlags;
    EXPECT_STREQ(repairHintKey(s.tools), c.hint);
  }
  const char* labels[] = {"tools.difference_only_archive", "tools.difference_only_folder", "tools.difference_size",
                          "tools.difference_content",      "tools.difference_time",        "tools.difference_content"};
  // Kinds 3 and 5 both map to the content label.
  for (uint8_t kind = 0; kind < 6; ++kind) EXPECT_STREQ(differenceKey(kind), labels[kind]) << int(kind);
}

TEST_F(ToolsPagePaint, ThePresetOfThePartSizeIsSelectedAndTheFieldShowsItsText) {
  struct {
    uint32_t partMiB;
    int selected;  // -1: none
  } cases[] = {{10, 0}, {25, 1}, {100, 2}, {700, 3}, {30, -1}};
  const wchar_t* labels[] = {L"10\u00a0MB", L"25\u00a0MB", L"100\u00a0MB", L"700\u00a0MB"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.partMiB);
    state.tools.splitPartMiB = c.partMiB;
    paint();
    for (int i = 0; i < 4; ++i) {
      const auto label = text(labels[i]);
      ASSERT_TRUE(label);
      EXPECT_EQ(label->color, i == c.selected ? palette::white : palette::textPrimary) << i;
      const HitRegion* segment = region(Command::PartSizePreset, i);
      ASSERT_NE(segment, nullptr);
      // Every preset segment's region lies 100 below the top of the fourth card, the split card.
      EXPECT_EQ(segment->top, cards()[3].top + 100);
    }
  }
  // The field draws its typed text verbatim, comma included.
  state.tools.splitPartText.insert(L"1,5", 16);
  paint();
  EXPECT_TRUE(drewText(L"1,5"));
}

TEST_F(ToolsPagePaint, DuplicateGroupsAreListedUpToEightThenCounted) {
  listed(state);
  state.tools.duplicatesShown = true;
  paint();
  EXPECT_TRUE(drewText(L"No two files in this archive have identical contents."));

  state.tools.duplicates = duplicateGroups(10);
  paint();
  EXPECT_TRUE(drewText(L"10 duplicate groups · 10 redundant copies · 20\u00a0KB reclaimable"));
  const auto groups = textsOfStyle(TextStyle::BodyStrong);
  size_t groupLines = 0;
  // Each listed group draws one "2.0 KB  x2" line in BodyStrong, so counting these lines counts
  // the listed rows.
  for (const DrawCall& call : groups) groupLines += call.text == L"2.0\u00a0KB  x2" ? 1 : 0;
  EXPECT_EQ(groupLines, 8u);
  // The two paths of a group are joined by three spaces, a middle dot and three spaces.
  const std::wstring separator = std::wstring(L"   ") + wchar_t(0x00B7) + L"   ";
  const auto paths = text(L"a/0" + separator + L"b/0");
  ASSERT_TRUE(paths);
  // Group rows start 96 below the top of the sixth card and are 46 apart, so "+2 more groups"
  // falls at 96 + 368 and must end inside the card.
  EXPECT_EQ(paths->rect.top, cards()[5].top + 96);
  EXPECT_TRUE(drewText(L"a/7" + separator + L"b/7"));
  EXPECT_FALSE(drewText(L"a/8" + separator + L"b/8"));
  const auto more = text(L"+2 more groups");
  ASSERT_TRUE(more);
  EXPECT_EQ(more->rect.top, cards()[5].top + 96 + 46 * 8);
  EXPECT_LE(more->rect.bottom, cards()[5].bottom);
}

TEST_F(ToolsPagePaint, DifferencesAreLabelledByKindAndListedUpToTen) {
  listed(state);
  state.tools.comparisonShown = true;
  state.tools.comparison.identical = 5;
  paint();
  const auto same = text(L"5 identical · 0 differing · 0 only in the archive · 0 only in the folder");
  ASSERT_TRUE(same);
  // With no differences the summary is drawn in the primary colour; with any difference it is
  // drawn in red.
  EXPECT_EQ(same->color, palette::textPrimary);

  state.tools.comparison = compareRows(12);
  paint();
  const auto summary = text(L"4 identical · 12 differing · 0 only in the archive · 0 only in the folder");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->color, palette::brandRed);
  const float top = cards()[6].top + 96;
  const wchar_t* labels[] = {L"only in archive", L"only in folder", L"size differs", L"content differs",
                             L"time differs"};
  for (int i = 0; i < 10; ++i) {
    const auto path = text(L"set/file" + std::to_wstring(i));
    ASSERT_TRUE(path) << i;
    // Rows are 26 apart from 96 below the top of the seventh card; each row's kind label sits at
    // the row's top, in red.
    EXPECT_EQ(path->rect.top, top + 26 * float(i));
    bool labelled = false;
    for (const DrawCall& call : callsOf(Kind::Text))
      labelled |= call.text == labels[i % 5] && call.rect.top == path->rect.top && call.color == palette::brandRed;
    EXPECT_TRUE(labelled) << i;
  }
  EXPECT_FALSE(drewText(L"set/file10"));
  const auto more = text(L"+2 more");
  ASSERT_TRUE(more);
  // Ten rows are listed and the remaining 2 are counted on the line after them, at 96 + 260.
  EXPECT_EQ(more->rect.top, top + 260);
}

// A note that wraps to more lines than its card was laid out for makes the card taller instead
// of running into the buttons under it or out of the card.
TEST_F(ToolsPagePaint, NotesFitTheirCardsInAWideAndANarrowWindow) {
  const wchar_t* notes[] = {
      L"Check thoroughly reads the header",  L"Writes .001, .002",
      L"A recovery record is spare data",    L"Whole files are compared by their SHA-256",
      L"Every file is hashed on both sides", L"To archive only what changed",
  };
  listed(state);
  // The full page area and a narrow page 474 wide; the narrow one wraps the notes onto more lines.
  for (const Rect page : {kPageArea, Rect{86, 122, 560, 800}}) {
    SCOPED_TRACE(page.right);
    paint(page);
    const std::vector<Rect> drawn = cards();
    for (const wchar_t* start : notes) {
      SCOPED_TRACE(std::string(start, start + std::wcslen(start)));
      const DrawCall* note = nullptr;
      for (const DrawCall& call : canvas.calls())
        if (call.kind == Kind::Text && call.text.starts_with(start)) note = &call;
      ASSERT_NE(note, nullptr);
      // Measured at its own box's width, the note's height fits its box, allowing 0.01 for
      // rounding.
      EXPECT_LE(canvas.measureText(note->text, note->style, note->rect.width()).height, note->rect.height() + 0.01f);
      bool inside = false;
      for (const Rect& card : drawn) inside |= note->rect.top >= card.top && note->rect.bottom <= card.bottom;
      EXPECT_TRUE(inside);
      // Nothing else drawn in the card starts inside the note's lines.
      for (const HitRegion& r : regions) {
        const bool overlaps = r.top < note->rect.bottom && r.bottom > note->rect.top && r.left < note->rect.right &&
                              r.right > note->rect.left;
        EXPECT_FALSE(overlaps) << "region " << r.command;
      }
    }
    // Cards that grew for their notes still stack 18 apart.
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].top, drawn[i - 1].bottom + 18);
  }
}

}  // namespace
}  // namespace tolzeb::ui
