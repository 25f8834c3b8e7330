/*
 * Checks what the compress page draws and which clicks it accepts, by painting it onto a recording
 * canvas through the PagePaintTest fixture. Each test sets fields of the fixture's PaintedState,
 * calls paint(), and then reads the recorded draw calls, the hit regions with their commands, and
 * the colors and styles of texts. The constants below rebuild card tops from the fixed card
 * heights and the 18-unit gaps, so expected rectangles follow from the default layout. Most loops
 * reset the state for each case; StartHintsInOrder and the source-row test only overwrite the
 * fields they set, so earlier cases leave the rest behind.
 */
#include "ui/app/pages/compress/compress_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page_paint_fixture.h"
#include "support/temp_folder.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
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
// The sources card starts 94 below the column top, under the heading and subtitle; every other
// card top in this file is counted down from here.
constexpr float kSourcesTop = kColumnTop + 94;
// The default form: sources 308, destination 116, format 142, modes 250, password 126 and
// recovery 126 high, 18 apart, then the start row 20 below, 48 high, and 24 of margin.
constexpr float kDefaultCompressHeight =
    24 + 94 + 308 + 18 + 116 + 18 + 142 + 18 + 250 + 18 + 126 + 18 + 126 + 20 + 48 + 24;
// The four cards and four gaps above the password card add up to 308 + 18 + 116 + 18 + 142 + 18 +
// 250 + 18 = 888, so that card starts at kSourcesTop + 888; the default height above adds up to
// 1368.
constexpr float kPasswordCardTop = kSourcesTop + 308 + 18 + 116 + 18 + 142 + 18 + 250 + 18;

// Three copies of one character: what a three-character password is drawn as in its field, as
// PasswordFieldsShowBulletsInTwoColumns expects.
const std::wstring kBullets3(3, wchar_t(0x2022));

// Two sources and a destination are enough for Start to get a region when no password is needed;
// the two sources are why ready forms list RemoveSource twice.
void readyToStart(PaintedState& state) {
  state.compress.sources = {L"/data/report.docx", L"/data/photos"};
  state.compress.destination = L"/data/report.docx.zeb";
}
// Sets both fields' text directly, so each case can pair a password with a differing or empty
// repetition.
void typePasswords(PaintedState& state, const std::wstring& password, const std::wstring& repeat) {
  state.compress.password.text = password;
  state.compress.passwordRepeat.text = repeat;
}

// Every paint() in these tests draws the compress page alone, through paintCompress handed to the
// fixture.
class CompressPage : public testing::PagePaintTest {
 protected:
  CompressPage() : PagePaintTest(testing::paintCompress) {}
};

// Compares the exact ordered list of command regions, so adding, dropping or reordering a region
// in any state fails here.
TEST_F(CompressPage, RegionsOfEachState) {
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    // One entry per region, in the order commands() reports them.
    std::vector<Command> commands;
  } cases[] = {
      {"empty form",
       [](PaintedState&) {},
       {Command::AddFiles, Command::AddFolder, Command::ChooseCompressDestination, Command::FormatZeb,
        Command::FormatZip, Command::Format7z, Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact,
        Command::CompressVerify, Command::SharedDictionary, Command::Encrypt, Command::RecoveryRecord}},
      {"sources without destination",
       [](PaintedState& s) { s.compress.sources = {L"/a"}; },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::Encrypt, Command::RecoveryRecord}},
      {"ready",
       [](PaintedState& s) { readyToStart(s); },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::Encrypt, Command::RecoveryRecord, Command::StartCompress}},
      {"encryption without a password",
       [](PaintedState& s) {
         readyToStart(s);
         // Encryption on with both fields empty: the password fields take clicks, but
         // StartCompress gets no region.
         s.compress.encrypt = true;
       },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::Encrypt, Command::CompressPassword, Command::CompressPasswordRepeat,
        Command::RecoveryRecord}},
      {"encryption with differing passwords",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.encrypt = true;
         // Differing passwords also leave Start without a region.
         typePasswords(s, L"abc", L"abd");
       },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::Encrypt, Command::CompressPassword, Command::CompressPasswordRepeat,
        Command::RecoveryRecord}},
      {"encryption with matching passwords",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.encrypt = true;
         // Matching passwords are the only encryption case here in which StartCompress appears.
         typePasswords(s, L"abc", L"abc");
       },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::Encrypt, Command::CompressPassword, Command::CompressPasswordRepeat,
        Command::RecoveryRecord, Command::StartCompress}},
      {"recovery record",
       [](PaintedState& s) {
         readyToStart(s);
         // With the recovery record on, the slider's region comes after the check box and before
         // Start.
         s.compress.recovery = true;
       },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::Encrypt, Command::RecoveryRecord, Command::RecoverySlider,
        Command::StartCompress}},
      // A .zip and a .7z have neither: their check boxes take no click, and there are no fields,
      // no slider, and no password is asked before starting.
      {"zip with encryption and recovery on",
       [](PaintedState& s) {
         readyToStart(s);
         // The flags stay true in the state; on a .zip the page ignores them, so Encrypt,
         // RecoveryRecord and their fields and slider drop out of the list.
         s.compress.format = ArchiveKind::zip;
         s.compress.encrypt = true;
         s.compress.recovery = true;
       },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::StartCompress}},
      {"7z with encryption and recovery off",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.format = ArchiveKind::sevenZip;
       },
       {Command::AddFiles, Command::AddFolder, Command::ClearSources, Command::RemoveSource, Command::RemoveSource,
        Command::ChooseCompressDestination, Command::FormatZeb, Command::FormatZip, Command::Format7z,
        Command::ModeLightning, Command::ModeBalanced, Command::ModeCompact, Command::CompressVerify,
        Command::SharedDictionary, Command::StartCompress}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state per case, so one case's flags never reach the next.
    state = PaintedState();
    c.setup(state);
    paint();
    EXPECT_EQ(commands(), c.commands);
  }
}

// Checks chosen texts for color and style, texts that must not be drawn, and that no drawn text is
// a raw catalogue key or holds an unfilled placeholder.
TEST_F(CompressPage, TextsOfEachState) {
  struct Expected {
    std::wstring text;
    Color color;
    TextStyle style;
  };
  const Color secondary = palette::textSecondary;
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    std::vector<Expected> drawn;
    // Texts that must not appear in this state, such as the lightning caption on an empty form,
    // whose mode shows the balanced one.
    std::vector<std::wstring> absent;
  } cases[] = {
      {"empty form",
       [](PaintedState&) {},
       {{L"Nothing selected yet. Add files or a folder, or drop them here.", secondary, TextStyle::Body},
        {L"Add at least one file or folder first.", secondary, TextStyle::Body},
        {L"The native format: fastest to write, per-block checksums, and the only one of the three that can be "
         L"password-protected.",
         secondary, TextStyle::Caption},
        {L"The default. Good speed, good size.", secondary, TextStyle::Caption},
        {L"Without one, anyone who gets the file can read everything in it.", secondary, TextStyle::Caption},
        {L"Without one, a bad sector or a half-finished download leaves an archive that reports which block is "
         L"broken and cannot mend it.",
         secondary, TextStyle::Caption}},
       {L"Type a password", L"Fastest. Larger archive."}},
      {"no destination",
       [](PaintedState& s) { s.compress.sources = {L"/a"}; },
       {{L"Choose where to save the archive.", secondary, TextStyle::Body},
        {L"No destination chosen", secondary, TextStyle::Body}},
       {L"Add at least one file or folder first."}},
      {"encryption, nothing typed",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.encrypt = true;
       },
       {{L"Type the password, twice.", secondary, TextStyle::Body},
        {L"Type a password", secondary, TextStyle::Body},
        {L"Type it again", secondary, TextStyle::Body},
        {L"Repeat it", secondary, TextStyle::Caption},
        {L"AES-256-GCM, with the key from PBKDF2-HMAC-SHA256. File names are hidden too. There is no way to "
         L"recover a lost password.",
         secondary, TextStyle::Caption}},
       {L"The two passwords do not match."}},
      // The accent note waits for both fields; the hint does not.
      {"encryption, repetition empty",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.encrypt = true;
         typePasswords(s, L"abc", L"");
       },
       {{L"The two passwords do not match.", secondary, TextStyle::Body},
        {L"AES-256-GCM, with the key from PBKDF2-HMAC-SHA256. File names are hidden too. There is no way to "
         L"recover a lost password.",
         secondary, TextStyle::Caption}},
       {}},
      {"encryption, passwords differ",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.encrypt = true;
         // Both fields filled and differing: the mismatch text turns into a red Caption, and the
         // encryption caption must be gone.
         typePasswords(s, L"abc", L"abd");
       },
       {{L"The two passwords do not match.", palette::brandRed, TextStyle::Caption}},
       {L"AES-256-GCM, with the key from PBKDF2-HMAC-SHA256. File names are hidden too. There is no way to "
        L"recover a lost password."}},
      {"zip",
       [](PaintedState& s) {
         readyToStart(s);
         s.compress.format = ArchiveKind::zip;
         // Encryption stays set while the format is .zip, to show that the format's own notes take
         // the place of the password fields.
         s.compress.encrypt = true;
       },
       {{L"A plain .zip that other tools open: store or deflate, UTF-8 names. It cannot carry a password here, and "
         L"it has no per-block SHA-256.",
         secondary, TextStyle::Caption},
        {L"Not available for this format. ZipCrypto is broken, AES-in-ZIP is a vendor extension and .7z encryption "
         L"is not written by this build, so none is offered; switch the format to TOLZEB (.zeb) to use a password.",
         secondary, TextStyle::Caption},
        {L"Only a .zeb carries one. A .zip, .7z or .tar has nowhere to put it, so damage to those can be detected "
         L"but not undone.",
         secondary, TextStyle::Caption}},
       {L"Type a password", L"Type the password, twice."}},
      {"7z, compact, dictionary",
       [](PaintedState& s) {
         s.compress.format = ArchiveKind::sevenZip;
         // Mode 2 is the third segment, compact, so its caption shows and the balanced default's
         // does not.
         s.compress.mode = 2;
         s.compress.dictionary = true;
       },
       {{L"A .7z built from solid LZMA2 blocks: the smallest of the three on most input, the slowest to write, "
         L"and it cannot carry a password here.",
         secondary, TextStyle::Caption},
        {L"Smallest archive. Slowest.", secondary, TextStyle::Caption},
        {L"For a folder of files of one kind: revisions of a document, exports sharing a schema, logs in one "
         L"format. Checked both ways first and dropped if it would not help.",
         secondary, TextStyle::Caption}},
       {L"The default. Good speed, good size."}},
      {"lightning",
       [](PaintedState& s) { s.compress.mode = 0; },
       {{L"Fastest. Larger archive.", secondary, TextStyle::Caption}},
       {}},
      {"recovery record of 5%",
       [](PaintedState& s) { s.compress.recovery = true; },
       {{L"5% reserved: repairs about 5% of the archive lost in one run.", palette::textPrimary, TextStyle::BodyStrong},
        {L"Damage scattered in many small pieces costs more than its size. It undoes accidents—bad media, "
         L"interrupted transfers, bit rot—not tampering: whoever can edit the data can recompute the record.",
         secondary, TextStyle::Caption}},
       {}},
      {"recovery percent clamped",
       [](PaintedState& s) {
         s.compress.recovery = true;
         // A percent of 99 is drawn as 30%, the upper end, in both places of the note.
         s.compress.recoveryPercent = 99;
       },
       {{L"30% reserved: repairs about 30% of the archive lost in one run.", palette::textPrimary,
         TextStyle::BodyStrong}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = PaintedState();
    c.setup(state);
    paint();
    for (const Expected& e : c.drawn) {
      const auto call = text(e.text);
      // Each expected text must be drawn; the wide text is narrowed to a std::string only for the
      // failure message.
      ASSERT_TRUE(call) << std::string(e.text.begin(), e.text.end());
      EXPECT_EQ(call->color, e.color) << std::string(e.text.begin(), e.text.end());
      EXPECT_EQ(call->style, e.style) << std::string(e.text.begin(), e.text.end());
    }
    for (const std::wstring& gone : c.absent) EXPECT_FALSE(drewText(gone)) << std::string(gone.begin(), gone.end());
    // Every text came from the catalogue: no key and no unfilled placeholder reaches the screen.
    for (const DrawCall& call : callsOf(Kind::Text)) {
      EXPECT_EQ(call.text.find(L'{'), std::wstring::npos) << std::string(call.text.begin(), call.text.end());
      // rfind(prefix, 0) can only match at position 0, so any result other than 0 means the text
      // does not start with that key prefix.
      for (const wchar_t* prefix : {L"compress.", L"format.", L"mode.", L"unit."}) {
        EXPECT_NE(call.text.rfind(prefix, 0), 0u) << std::string(call.text.begin(), call.text.end());
      }
    }
  }
}

// compressStartHintKey picks the first unmet need in a fixed order: sources, then destination,
// then password, then a matching repetition.
TEST_F(CompressPage, StartHintsInOrder) {
  struct {
    std::vector<std::wstring> sources;
    std::wstring destination;
    std::wstring password;
    const char* key;
  } cases[] = {
      {{}, L"", L"", "compress.need_sources"},
      {{}, L"/out.zeb", L"abc", "compress.need_sources"},
      {{L"/a"}, L"", L"abc", "compress.need_destination"},
      {{L"/a"}, L"/out.zeb", L"", "compress.need_password"},
      {{L"/a"}, L"/out.zeb", L"abc", "compress.password_mismatch"},
  };
  // The state is not reset between cases and encrypt is set each time; the second case, with
  // destination and password but no sources, still gives need_sources. passwordRepeat is never set
  // here, so the last case with every other need met ends at password_mismatch.
  for (const auto& c : cases) {
    state.compress.sources = c.sources;
    state.compress.destination = c.destination;
    state.compress.encrypt = true;
    state.compress.password.text = c.password;
    EXPECT_STREQ(compressStartHintKey(state.compress), c.key);
  }
}

// Start is always drawn as a 210 by 48 button, red when ready and with the disabled fill
// otherwise; only the ready form registers a region for it.
TEST_F(CompressPage, DisabledStartButtonIsDrawnWithoutARegion) {
  // Counts back from the content height past 24 of margin, the 48 of the button and another 24:
  // kColumnTop + 1368 - 96 = kColumnTop + 1272, which is 20 below the recovery card's bottom at
  // kColumnTop + 1252.
  const float top = kColumnTop + kDefaultCompressHeight - 24 - 48 - 24;
  const Rect button{L, top, L + 210, top + 48};
  for (bool ready : {false, true}) {
    SCOPED_TRACE(ready);
    state = PaintedState();
    if (ready) readyToStart(state);
    paint();
    bool filled = false;
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      // The last fill at the button's rectangle decides, so a later fill of another color there
      // would fail the check.
      if (call.rect == button) filled = call.color == (ready ? palette::brandRed : palette::disabledFill);
    }
    EXPECT_TRUE(filled);
    EXPECT_TRUE(drewText(L"Start compressing"));
    EXPECT_EQ(region(Command::StartCompress) != nullptr, ready);
    if (ready) {
      EXPECT_EQ(region(Command::StartCompress)->rect(), button);
    }
    // The empty form's first hint is drawn only while Start is disabled.
    const auto hint = text(L"Add at least one file or folder first.");
    EXPECT_EQ(hint.has_value(), !ready);
    if (hint) {
      // Beside the button, to the column's end, in the middle of its height.
      EXPECT_EQ(hint->rect.left, L + 226);
      EXPECT_EQ(hint->rect.right, R);
      // (height - 2) / 2 puts the hint's middle, less one, at the button's middle, top + 24.
      EXPECT_FLOAT_EQ(hint->rect.top + (hint->rect.height() - 2) / 2, top + 24);
    }
  }
}

// Only five source rows are drawn, each with a RemoveSource region; the rest are counted in one
// line below them.
TEST_F(CompressPage, AtMostFiveSourceRowsThenACountOfTheRest) {
  // Rows start 62 below the card top, under the header buttons, which end 50 below it.
  const float firstRow = kSourcesTop + 62;
  struct {
    size_t sources;
    int64_t rest;  // 0: no overflow line
  } cases[] = {{1, 0}, {5, 0}, {6, 1}, {25, 20}, {1234, 1229}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sources);
    state.compress.sources.clear();
    for (size_t i = 0; i < c.sources; ++i) state.compress.sources.push_back(L"/missing/file-" + std::to_wstring(i));
    paint();
    const size_t rows = std::min<size_t>(c.sources, 5);
    for (size_t i = 0; i < rows; ++i) {
      // Rows are 44 high and touch: row 4 starts at firstRow + 176.
      const float top = firstRow + 44 * static_cast<float>(i);
      const HitRegion* row = region(Command::RemoveSource, static_cast<int32_t>(i));
      ASSERT_NE(row, nullptr) << i;
      EXPECT_EQ(row->rect(), (Rect{L + 14, top, R - 14, top + 44}));
      EXPECT_TRUE(row->focusable);
    }
    // No region at the index just past the last drawn row, so a sixth source cannot be removed by
    // clicking.
    EXPECT_EQ(region(Command::RemoveSource, static_cast<int32_t>(rows)), nullptr);
    if (c.rest > 0) {
      // The count is grouped the way the user's numbers are.
      const auto line = text(L"+" + i18n::formatInteger(c.rest) + L" more");
      ASSERT_TRUE(line);
      // The count line sits right after the fifth row, 5 × 44 = 220 below firstRow, and is 24
      // high.
      EXPECT_EQ(line->rect, (Rect{L + 22, firstRow + 220, R - 22, firstRow + 244}));
      EXPECT_EQ(line->style, TextStyle::Caption);
      EXPECT_EQ(line->color, palette::textSecondary);
    }
    // One clip around the rows, from firstRow to 10 above the card's 308 bottom, pushed and popped
    // exactly once whatever the count.
    const auto clips = callsOf(Kind::PushClip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].rect, (Rect{L + 2, firstRow, R - 2, kSourcesTop + 298}));
    EXPECT_EQ(callsOf(Kind::PopClip).size(), 1u);
    // The clear button shows its cross inside itself.
    ASSERT_NE(region(Command::ClearSources), nullptr);
    EXPECT_EQ(region(Command::ClearSources)->rect(), (Rect{R - 34, kSourcesTop + 14, R - 14, kSourcesTop + 50}));
    bool crossInClear = false;
    // The cross counts only if a Close icon is drawn at exactly the clear button's rectangle.
    for (const DrawCall& icon : iconsOf(Icon::Close))
      crossInClear |= icon.rect == region(Command::ClearSources)->rect();
    EXPECT_TRUE(crossInClear);
  }
}

// Rows show a folder icon for an existing folder and a red document icon for the two paths the
// test never creates; hovering row 1 tints that row and reddens its cross.
TEST_F(CompressPage, SourceRowIconsPathsAndHover) {
  tolzeb::testing::TempFolder folder;
  // 200 characters, far wider than a row, so the path has to be cut.
  const std::wstring longPath = L"/" + std::wstring(199, L'x');
  state.compress.sources = {folder.path(), folder / L"gone.txt", longPath};
  state.hoverId = Command::RemoveSource;
  state.hoverIndex = 1;
  paint();

  const float firstRow = kSourcesTop + 62;
  struct {
    Icon icon;
    Color color;
  } rowIcons[] = {
      {Icon::Folder, palette::textSecondary}, {Icon::Document, palette::brandRed}, {Icon::Document, palette::brandRed}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const float top = firstRow + 44 * static_cast<float>(i);
    const Rect iconBox{L + 22, top, L + 48, top + 44};
    // The remove cross is 24 square, 24 in from the right and centered in the 44-high row.
    const Rect crossBox{R - 48, top + 10, R - 24, top + 34};
    bool iconFound = false;
    bool crossFound = false;
    for (const DrawCall& call : callsOf(Kind::Icon)) {
      if (call.rect == iconBox) {
        iconFound = true;
        EXPECT_EQ(call.icon, rowIcons[i].icon);
        EXPECT_EQ(call.color, rowIcons[i].color);
        EXPECT_EQ(call.size, 18);
      }
      if (call.rect == crossBox) {
        crossFound = true;
        EXPECT_EQ(call.icon, Icon::Close);
        // Only the hovered row's cross is red; the others use one fixed color.
        EXPECT_EQ(call.color, i == 1 ? palette::brandRed : rgb(180, 185, 193));
        EXPECT_EQ(call.size, 14);
      }
    }
    EXPECT_TRUE(iconFound);
    EXPECT_TRUE(crossFound);
    size_t tints = 0;
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      if (call.rect == Rect{L + 14, top, R - 14, top + 44}) {
        ++tints;
        EXPECT_EQ(call.color, palette::hoverOverlay);
        EXPECT_EQ(call.radius, 6);
      }
    }
    // Exactly one hover tint, of radius 6, and only on row 1.
    EXPECT_EQ(tints, i == 1 ? 1u : 0u);
  }

  // The long path is cut in the middle to the row's width less 86.
  bool elided = false;
  for (const DrawCall& call : callsOf(Kind::Text)) {
    // Only a text that starts with '/' and contains '...' is the cut path; all other texts are
    // passed over.
    if (call.text.front() != L'/' || call.text.find(L"...") == std::wstring::npos) continue;
    elided = true;
    EXPECT_EQ(call.text.front(), L'/');
    // Measured with a limit far wider than any row, the cut text fits the row's width, R - L - 28,
    // less 86.
    EXPECT_LE(canvas.measureText(call.text, TextStyle::Body, 100000).width, R - L - 28 - 86);
    EXPECT_EQ(call.rect.left, L + 54);
    EXPECT_EQ(call.color, palette::textPrimary);
  }
  EXPECT_TRUE(elided);
}

// Format segments have fixed positions, while the mode segments split 460 into thirds.
TEST_F(CompressPage, SegmentsShowTheChosenFormatAndMode) {
  state.compress.format = ArchiveKind::sevenZip;
  state.compress.mode = 0;
  paint();
  // 54 below the format card's top, which is kSourcesTop + 308 + 18 + 116 + 18.
  const float formatTop = kSourcesTop + 308 + 18 + 116 + 18 + 54;
  // Back up to the format card's top, down past its 142 and the 18 gap, then 54 into the mode
  // card.
  const float modeTop = formatTop - 54 + 142 + 18 + 54;
  // 460 / 3 is about 153.33, which is why left and right are compared with EXPECT_NEAR while top
  // and bottom are exact.
  const float modeWidth = 460.0f / 3;
  struct {
    Command id;
    Rect rect;
    bool selected;
  } cases[] = {
      {Command::FormatZeb, {L + 22, formatTop, L + 178, formatTop + 40}, false},
      {Command::FormatZip, {L + 186, formatTop, L + 338, formatTop + 40}, false},
      {Command::Format7z, {L + 346, formatTop, L + 502, formatTop + 40}, true},
      {Command::ModeLightning, {L + 22, modeTop, L + 22 + modeWidth - 4, modeTop + 40}, true},
      {Command::ModeBalanced, {L + 22 + modeWidth + 4, modeTop, L + 22 + 2 * modeWidth - 4, modeTop + 40}, false},
      {Command::ModeCompact, {L + 22 + 2 * modeWidth + 4, modeTop, L + 22 + 3 * modeWidth, modeTop + 40}, false},
  };
  // Each inner mode edge gives up 4 to the gap, so neighbouring mode segments are 8 apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(region(c.id), nullptr);
    const Rect drawn = region(c.id)->rect();
    EXPECT_NEAR(drawn.left, c.rect.left, 0.001f);
    EXPECT_NEAR(drawn.right, c.rect.right, 0.001f);
    EXPECT_EQ(drawn.top, c.rect.top);
    EXPECT_EQ(drawn.bottom, c.rect.bottom);
    bool red = false;
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      // Selected means some red fill at exactly the segment's rectangle.
      if (call.rect == drawn && call.color == palette::brandRed) red = true;
    }
    EXPECT_EQ(red, c.selected);
  }
}

// Neither typed password may appear in any drawn text; exactly two texts, one per field, are the
// three-character run.
TEST_F(CompressPage, PasswordFieldsShowBulletsInTwoColumns) {
  state.compress.encrypt = true;
  typePasswords(state, L"abc", L"xyz");
  paint();
  size_t bulletTexts = 0;
  for (const DrawCall& call : callsOf(Kind::Text)) {
    EXPECT_EQ(call.text.find(L"abc"), std::wstring::npos);
    EXPECT_EQ(call.text.find(L"xyz"), std::wstring::npos);
    if (call.text == kBullets3) ++bulletTexts;
  }
  EXPECT_EQ(bulletTexts, 2u);
  const float g = 360;  // the smaller of W / 2 - 40 and 360
  const float top = kPasswordCardTop;
  // With g = 360 the first field spans L + 22 to L + 382 and the second L + 402 to L + 742, 20
  // apart, both 42 high from top + 116.
  EXPECT_EQ(region(Command::CompressPassword)->rect(), (Rect{L + 22, top + 116, L + 22 + g, top + 158}));
  EXPECT_EQ(region(Command::CompressPasswordRepeat)->rect(), (Rect{L + 42 + g, top + 116, L + 42 + 2 * g, top + 158}));
}

TEST_F(CompressPage, RecoverySliderKnobFollowsThePercent) {
  state.compress.recovery = true;
  // The recovery card's top: with encryption off the password card keeps its 126.
  const float top = kPasswordCardTop + 126 + 18;
  const Rect slider{L + 22, top + 94, L + 560, top + 128};  // the smaller of L + 560 and R - 320
  // The track is inset 11 at each end, half the 22-wide knob, so the knob's center stays inside
  // the slider at both extremes.
  const float trackLeft = slider.left + 11;
  const float trackWidth = slider.width() - 22;
  struct {
    int32_t percent;
    double fraction;
  } cases[] = {{1, 0}, {5, 4.0 / 29}, {30, 1}, {0, 0}, {31, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    state.compress.recoveryPercent = c.percent;
    paint();
    ASSERT_NE(region(Command::RecoverySlider), nullptr);
    EXPECT_EQ(region(Command::RecoverySlider)->rect(), slider);
    bool knob = false;
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      // The knob is recognised as the white fill of radius 11 and width 22.
      if (call.radius == 11 && call.color == palette::white && call.rect.width() == 22) {
        knob = true;
        EXPECT_FLOAT_EQ((call.rect.left + call.rect.right) / 2, trackLeft + trackWidth * float(c.fraction));
      }
    }
    EXPECT_TRUE(knob);
    // recoverySliderValue must give the same fraction the knob is placed by.
    EXPECT_DOUBLE_EQ(recoverySliderValue(c.percent), c.fraction);
  }
}

// Card positions and content height come from the unscrolled layout; scrolling only moves every
// card up by the offset.
TEST_F(CompressPage, CardsAndContentHeightDoNotDependOnTheScrollOffset) {
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    float height;
    float passwordCard;
    // Encryption grows the password card from 126 to 210, adding 84, and recovery grows its card
    // from 126 to 184, adding 58; on a .7z neither grows.
    float recoveryCard;
  } cases[] = {
      {"default", [](PaintedState&) {}, kDefaultCompressHeight, 126, 126},
      {"encryption", [](PaintedState& s) { s.compress.encrypt = true; }, kDefaultCompressHeight + 84, 210, 126},
      {"recovery", [](PaintedState& s) { s.compress.recovery = true; }, kDefaultCompressHeight + 58, 126, 184},
      {"both", [](PaintedState& s) { s.compress.encrypt = s.compress.recovery = true; },
       kDefaultCompressHeight + 84 + 58, 210, 184},
      {"both on a .7z",
       [](PaintedState& s) {
         s.compress.encrypt = s.compress.recovery = true;
         s.compress.format = ArchiveKind::sevenZip;
       },
       kDefaultCompressHeight, 126, 126},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = PaintedState();
    c.setup(state);
    // paint() returns the content height.
    const float unscrolledHeight = paint();
    const std::vector<Rect> unscrolled = cards();
    ASSERT_EQ(unscrolled.size(), 6u);
    // Each card is at least as tall as its form needs and grows only for a note that wraps to
    // more lines than its place holds (the recording canvas measures text wider than the real
    // one does); the cards follow each other 18 apart.
    const float heights[] = {308, 116, 142, 250, c.passwordCard, c.recoveryCard};
    float top = kSourcesTop;
    for (size_t k = 0; k < unscrolled.size(); ++k) {
      // Both sides leave the bottom out, so only left, top and right are compared; heights are
      // checked next, against their minimums.
      EXPECT_EQ((Rect{unscrolled[k].left, unscrolled[k].top, unscrolled[k].right}), (Rect{L, top, R})) << k;
      EXPECT_GE(unscrolled[k].height(), heights[k]) << k;
      top = unscrolled[k].bottom + 18;
    }
    float grown = 0;
    // grown sums how far each card exceeds its minimum, so the content height is the fixed total
    // plus whatever wrapping added.
    for (size_t k = 0; k < unscrolled.size(); ++k) grown += unscrolled[k].height() - heights[k];
    EXPECT_EQ(unscrolledHeight, c.height + grown);
    // 2000 scrolls past all the content, yet the height and the card offsets must still follow.
    for (float offset : {250.0f, 2000.0f}) {
      SCOPED_TRACE(offset);
      state.scrollOffset = offset;
      EXPECT_EQ(paint(), unscrolledHeight);
      const std::vector<Rect> drawn = cards();
      ASSERT_EQ(drawn.size(), unscrolled.size());
      for (size_t k = 0; k < drawn.size(); ++k) {
        const Rect& at = unscrolled[k];
        EXPECT_EQ(drawn[k], (Rect{at.left, at.top - offset, at.right, at.bottom - offset})) << k;
      }
    }
  }
}

TEST_F(CompressPage, NarrowPageKeepsAColumnOf320) {
  // A page area from 86 to 300 across, narrower than 320, yet the first card below is 320 wide
  // from L.
  const float height = paint({86, 122, 300, 800});
  // The subtitle wraps in so narrow a column and moves the cards down by its added lines; the
  // cards whose notes wrap to more lines grow as well.
  const float shift = subtitleShift("compress.subtitle", 320);
  EXPECT_GT(shift, 0);
  // Strictly greater, since the notes wrap too and their cards grow beyond the subtitle's shift.
  EXPECT_GT(height, kDefaultCompressHeight + shift);
  const float top = kSourcesTop + shift;
  EXPECT_EQ(cards().front(), (Rect{L, top, L + 320, top + 308}));
  // The Add folder button keeps its place against the 320 column's right edge, 198 to 42 in from
  // it.
  EXPECT_EQ(region(Command::AddFolder)->rect(), (Rect{L + 320 - 198, top + 14, L + 320 - 42, top + 50}));
}

TEST_F(CompressPage, AWrappedRecoveryNoteMovesTheCaveatDownAndTheCardGrowsAroundIt) {
  state.compress.recovery = true;
  paint({86, 122, 700, 800});  // a narrow column: the note beside the slider wraps to many lines
  // Looked up with the arguments the page fills in at the default 5%, so the search matches the
  // drawn string.
  const std::optional<DrawCall> note = text(i18n::translateWithArgs(
      "compress.recovery_note", {i18n::Arg("percent", L"5%"), i18n::Arg("repairs", L"5%")}));
  const std::optional<DrawCall> caveat = text(i18n::translate("compress.recovery_caveat"));
  ASSERT_TRUE(note && caveat);
  // 26 stands for the height of a single line here.
  EXPECT_GT(note->rect.height(), 26) << "the note needs more than its one line here";
  // The caveat starts no higher than the note's bottom, so the wrapped note pushes it down.
  EXPECT_GE(caveat->rect.top, note->rect.bottom);
  EXPECT_GE(cards().back().bottom, caveat->rect.bottom);
}

}  // namespace
}  // namespace tolzeb::ui
