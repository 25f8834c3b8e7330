// The home page's drawing. Its six blocks have fixed places in the column; the last row splits between the
// recent archives on the left and the two small cards on the right.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ui/app/pages/history/history_page.h"
#include "ui/app/pages/home/home_page.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/civil_time.h"
#include "ui/foundation/format.h"
#include "ui/foundation/history.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;

// Handed to pageColumn as this page's minimum width.
constexpr float kHomeMinimumWidth = 200;
// A measuring width no line of this page reaches. Kept modest: the text layout's cost grows
// with the width it is given.
constexpr float kUnlimited = 4096;
// Pitch of the recent-archive rows; the thumbnail (16 to 60) and both text lines (16 to 60) sit
// inside it. In the standard 300-tall panel the rows start 62 below its top and must end by 8
// above its bottom, leaving 230 DIPs, so three rows (228) fit.
constexpr float kRecentRowHeight = 76;
// Drawn over the white card in place of the hover overlay while the card is pressed.
constexpr Color kPressedOverlay = rgb(0, 0, 0, 0.08f);

// One shortcut card: the command its click sends, its icon and the translation keys of its title
// and body.
struct HomeCard {
  Command id;
  Icon icon;
  const char* titleKey;
  const char* bodyKey;
};
// Drawing order is left to right, then top to bottom; four cards fill either one row of four or
// two rows of two exactly.
constexpr std::array<HomeCard, 4> kCards = {{
    {Command::CompressCard, Icon::Archive, "home.card_compress", "home.card_compress_body"},
    {Command::ExtractCard, Icon::Extract, "home.card_extract", "home.card_extract_body"},
    {Command::EncryptedArchiveCard, Icon::Lock, "home.card_secure", "home.card_secure_body"},
    {Command::ModeCard, Icon::Sliders, "home.card_mode", "home.card_mode_body"},
}};

// Translucent white for the banner's divider and decoration.
Color white(float alpha) { return rgb(255, 255, 255, alpha); }

// A white panel of radius 12 with a grey outline and its heading.
void panel(Canvas& canvas, Rect rect, const char* titleKey, Rect titleRect) {
  canvas.fillRoundedRect(rect, 12, palette::white);
  canvas.drawRoundedRect(rect, 12, palette::divider, 1);
  // The caller picks titleRect, so a heading can wrap or stop short of something beside it.
  canvas.drawText(translate(titleKey), TextStyle::SectionTitle, titleRect, palette::textPrimary, TextAlign::Leading);
}

int localHourNow() {
  // Current file time turned into a civil time, then into local time; if that conversion yields
  // nothing, hour 0 is used, which picks the morning greeting.
  const auto local = i18n::platform::utcToLocal(i18n::civilFromFileTime(i18n::platform::currentFileTime()));
  return local ? local->hour : 0;
}

const std::vector<HistoryEntry>& historyEntries(const WindowState& window) {
  // A function-local static, so the returned reference outlives the call when there is no history
  // view.
  static const std::vector<HistoryEntry> kNone;
  return window.historyView ? window.historyView->entries() : kNone;
}

// Layout offsets from the card's top: tile 26 to 90, title from 110, body 8 below the title,
// chevron in the last 28. homeCardsGrowth adds up the same figures, so both must change together.
void paintCard(Canvas& canvas, const IconSet& icons, const WindowState& window, const HomeCard& card, Rect rect,
               HitRegions& regions) {
  // Pressed wins over hovered for the fill, but the red, thicker outline follows hover alone.
  const bool hovered = window.hoverId == card.id;
  canvas.fillRoundedRect(rect, 12, palette::white);
  if (window.pressedId == card.id) {
    canvas.fillRoundedRect(rect, 12, kPressedOverlay);
  } else if (hovered) {
    canvas.fillRoundedRect(rect, 12, palette::hoverOverlay);
  }
  canvas.drawRoundedRect(rect, 12, hovered ? palette::brandRed : palette::divider, hovered ? 1.4f : 1);

  const float centre = (rect.left + rect.right) / 2;
  // A 64-DIP square tile centred on the card.
  const Rect tile{centre - 32, rect.top + 26, centre + 32, rect.top + 90};
  canvas.fillRoundedRect(tile, 14, palette::brandTint);
  canvas.drawIcon(icons, card.icon, tile, palette::brandRed, 32);

  const std::wstring title = translate(card.titleKey);
  const float titleWidth = rect.width() - 24;
  // Measured at width - 24, the same width as the title's drawing rectangle (left + 12 to right -
  // 12), plus 2 DIPs of slack.
  const float titleBottom = rect.top + 110 + canvas.measureText(title, TextStyle::CardTitle, titleWidth).height + 2;
  canvas.drawText(title, TextStyle::CardTitle, {rect.left + 12, rect.top + 110, rect.right - 12, titleBottom},
                  palette::textPrimary, TextAlign::Centre);

  const float bodyTop = titleBottom + 8, bodyLimit = rect.bottom - 34;
  // The body is drawn only when more than 12 DIPs remain above the chevron band, and is clipped to
  // that band so a long body cannot run over the chevron.
  if (bodyLimit - bodyTop > 12) {
    const std::wstring body = translate(card.bodyKey);
    // Matches the body rectangle (left + 18 to right - 18) and the w - 36 that homeCardColumns
    // tests against.
    const float bodyWidth = rect.width() - 36;
    const float bodyHeight = canvas.measureText(body, TextStyle::Body, bodyWidth).height;
    canvas.pushClip({rect.left + 6, bodyTop, rect.right - 6, bodyLimit});
    canvas.drawText(body, TextStyle::Body, {rect.left + 18, bodyTop, rect.right - 18, bodyTop + bodyHeight},
                    palette::textSecondary, TextAlign::Centre);
    canvas.popClip();
  }
  canvas.drawIcon(icons, Icon::ChevronRight, {centre - 10, rect.bottom - 28, centre + 10, rect.bottom - 10},
                  palette::brandRed, 18);
  if (window.interaction().focuses(card.id)) drawFocusRing(canvas, rect, 12);
  // The hit region covers the whole card, with no row index.
  addHitRegion(regions, rect, card.id, -1, true);
}

// Where the "view all" link begins: two DIPs more than the measured width before its chevron, so
// that a rounded-up measure cannot wrap the last word.
float viewAllLinkLeft(Canvas& canvas, Rect K) {
  // Chevron and margin take the last 46 DIPs. With a label measuring 61.3, ceil gives 62, so the
  // link starts at right - 110.
  return K.right - 46 - std::ceil(textWidth(canvas, translate("action.view_all"), TextStyle::BodyStrong)) - 2;
}

void paintViewAllLink(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect K, HitRegions& regions) {
  const std::wstring label = translate("action.view_all");
  // The same start the panel title is kept 12 DIPs left of, so the two never overlap.
  const float start = viewAllLinkLeft(canvas, K);
  canvas.drawText(label, TextStyle::BodyStrong, {start, K.top + 20, K.right - 46, K.top + 46}, palette::brandRed,
                  TextAlign::Leading);
  canvas.drawIcon(icons, Icon::ChevronRight, {K.right - 42, K.top + 18, K.right - 24, K.top + 46}, palette::brandRed,
                  14);
  // The clickable rectangle spans label and chevron, from 18 to 46 below the panel's top.
  const Rect link{start, K.top + 18, K.right - 24, K.top + 46};
  if (window.interaction().focuses(Command::ShowHistory)) drawFocusRing(canvas, link, 6);
  addHitRegion(regions, link, Command::ShowHistory, -1, true);
}

// The text on one line, cut at the column's end: laid out far wider than the column so that it
// does not wrap, and clipped to the column.
void oneLine(Canvas& canvas, const std::wstring& text, TextStyle style, Rect column, Color color) {
  // Every push here is matched by the pop below, so the clip never leaks into later drawing.
  canvas.pushClip(column);
  canvas.drawText(text, style, {column.left, column.top, column.left + kUnlimited, column.bottom}, color,
                  TextAlign::Leading);
  canvas.popClip();
}

void paintRecentRow(Canvas& canvas, const IconSet& icons, const WindowState& window, const HistoryEntry& entry,
                    int32_t index, Rect row, HitRegions& regions) {
  const float y = row.top;
  // Hover on a recent row is matched by command and row index together.
  if (window.hoverId == Command::RecentArchive && window.hoverIndex == index) {
    canvas.fillRoundedRect(row, 8, palette::hoverOverlay);
  }
  const Rect thumbnail{row.left + 12, y + 16, row.left + 56, y + 60};
  // Without a program icon, a red tile with a document icon stands in.
  if (!canvas.drawProgramIcon(thumbnail)) {
    canvas.fillRoundedRect(thumbnail, 8, palette::brandRed);
    canvas.drawIcon(icons, Icon::Document, thumbnail, palette::white, 24);
  }
  // The right 190 DIPs hold the size and time column (right - 182 to right - 12). In a row 260 or
  // less wide, name and path are left out while size and time are still drawn.
  const float textLeft = row.left + 70, textRight = row.right - 190;
  if (textRight > textLeft) {
    // A name or a path too long for the row is shortened in the middle, so its end (the
    // extension) still shows; a sentence keeps its start and ends with an ellipsis.
    const float width = textRight - textLeft;
    oneLine(canvas, fitText(canvas, historyEntryName(entry.path), TextStyle::BodyStrong, width), TextStyle::BodyStrong,
            {textLeft, y + 16, textRight, y + 38}, entry.missing ? palette::textSecondary : palette::textPrimary);
    // A missing archive shows the translated missing note in brand red in place of its path, and
    // its name in grey.
    const std::wstring detail = entry.missing
                                    ? fitSentence(canvas, translate("history.missing"), TextStyle::Caption, width)
                                    : fitText(canvas, entry.path, TextStyle::Caption, width);
    oneLine(canvas, detail, TextStyle::Caption, {textLeft, y + 40, textRight, y + 60},
            entry.missing ? palette::brandRed : palette::textSecondary);
  }
  // Size above time, both right-aligned in the same 170-wide column.
  canvas.drawText(formatBytes(entry.archiveSize), TextStyle::BodyStrong,
                  {row.right - 182, y + 16, row.right - 12, y + 38}, palette::textPrimary, TextAlign::Trailing);
  canvas.drawText(formatTimestamp(entry.timestamp), TextStyle::Caption,
                  {row.right - 182, y + 40, row.right - 12, y + 60}, palette::textSecondary, TextAlign::Trailing);
  // Not a focus stop: the focus walk knows commands, not rows; "view all" leads to the same archives.
  addHitRegion(regions, row, Command::RecentArchive, index, false);
}

struct Stat {
  Icon icon;
  std::wstring value;
  std::wstring label;
};

// Builds three figures: the latest throughput, the bytes saved and the archive count. Without a
// history view, the saved bytes are 0 and the count comes from the empty list, so it is 0 too.
std::array<Stat, 3> summaryStats(const WindowState& window) {
  const History* history = window.historyView;
  double speed = 0;
  uint64_t when = 0;
  const bool hasSpeed = history && history->latestThroughput(speed, when);
  const size_t count = historyEntries(window).size();
  // Defaults to a dash with the generic throughput label; with a measured run, the clamped figure
  // is scaled by kBytesPerMebibyte before formatting and the label becomes the last-run one.
  Stat throughput{Icon::Gauge, translate("common.none_dash"), translate("home.throughput")};
  if (hasSpeed) {
    const double shown = std::clamp(speed, 0.0, kMaxShownFigure);
    throughput.value = i18n::formatSpeed(shown * kBytesPerMebibyte);
    throughput.label = translate("home.last_run");
  }
  return {{throughput,
           {Icon::Leaf, formatBytes(history ? history->bytesSaved() : 0), translate("home.saved_space")},
           {Icon::Archive, i18n::formatInteger(int64_t(count)),
            i18n::formatCount(i18n::CountedKey("home.archives_label"), count)}}};
}

// `trackLeft` is where the labels end: 86 DIPs after the card's margin, more for a longer label.
void paintLoadBar(Canvas& canvas, const char* labelKey, double percent, bool valid, Rect G, float l, float trackLeft) {
  // The label runs from the card's margin to trackLeft, 2 above the row's top to 22 below it.
  canvas.drawText(translate(labelKey), TextStyle::BodyStrong, {G.left + 22, l - 2, trackLeft, l + 22},
                  palette::textPrimary, TextAlign::Leading);
  // The track ends 78 DIPs from the right edge; the figure sits in the 48-wide slot after it.
  const Rect track{trackLeft, l + 4, G.right - 78, l + 16};
  canvas.fillRoundedRect(track, 6, palette::track);
  const Rect figure{G.right - 70, l - 2, G.right - 22, l + 22};
  // Without a valid load the track stays empty and a dash takes the figure's place.
  if (!valid) {
    canvas.drawText(translate("common.none_dash"), TextStyle::BodyStrong, figure, palette::textSecondary,
                    TextAlign::Trailing);
    return;
  }
  const double p = percent > 0 ? std::min(percent, 100.0) : 0;  // also not-a-number
  // On a 200-wide track, 37.5 percent fills 75 DIPs.
  const float filled = float(double(track.width()) * p / 100);
  // Fills of 2 DIPs or less are not drawn; 1 percent of a 150-wide track (1.5) leaves the track
  // empty.
  if (filled > 2)
    canvas.fillRoundedRect({track.left, track.top, track.left + filled, track.bottom}, 6, palette::brandRed);
  // Shown rounded to a whole percent, from the clamped value.
  canvas.drawText(i18n::translateWithArgs("unit.percent", {Arg("count", i18n::formatDecimal(p, 0))}),
                  TextStyle::BodyStrong, figure, palette::textPrimary, TextAlign::Trailing);
}

}  // namespace

// All offsets are fixed from the column's top. The last row starts 24 below the cards. Its right
// part takes 42 percent of the width, capped at 560: with L 0 and R 1000, M is 580, so the recent
// panel spans 0 to 558 and the small cards span 580 to 1000. At 1500 wide, M is 940. The summary
// (166), a 12 gap and the monitor (122) add up to the recent panel's 300.
HomeBlocks homeBlocks(Rect page, float scrollOffset) {
  const PageColumn column = pageColumn(page, scrollOffset, kHomeMinimumWidth);
  const float L = column.left, R = column.right, y0 = column.top;
  const float g = y0 + 523;
  const float M = R - std::min(0.42f * (R - L), 560.0f);
  HomeBlocks blocks;
  blocks.greeting = {L, y0, R, y0 + 118};
  blocks.banner = {L, y0 + 132, R, y0 + 245};
  blocks.cards = {L, y0 + 267, R, y0 + 499};
  blocks.recent = {L, g, M - 22, g + 300};
  blocks.summary = {M, g, R, g + 166};
  blocks.monitor = {M, g + 178, R, g + 300};
  return blocks;
}

// Any hour below 12, including a negative one, is morning; anything from 18 up, even past 23, is
// evening.
const char* homeGreetingKey(int localHour) {
  if (localHour < 12) return "home.greeting_morning";
  if (localHour < 18) return "home.greeting_afternoon";
  return "home.greeting_evening";
}

void paintHomeGreeting(Canvas& canvas, Rect block, int localHour) {
  const float L = block.left, R = block.right;
  const std::wstring greeting = translate(homeGreetingKey(localHour));
  // Measured at kUnlimited, so the greeting is sized as one unwrapped line.
  const float greetingBottom = block.top + canvas.measureText(greeting, TextStyle::Body, kUnlimited).height + 2;
  canvas.drawText(greeting, TextStyle::Body, {L, block.top, R, greetingBottom}, palette::textPrimary,
                  TextAlign::Leading);

  // The welcome text carries its own trailing space before the program's name.
  const std::wstring welcome = translate("home.welcome");
  const std::wstring name = translate("app.name");
  const Size welcomeSize = canvas.measureText(welcome, TextStyle::PageTitle, kUnlimited);
  const Size nameSize = canvas.measureText(name, TextStyle::PageTitle, kUnlimited);
  const float titleTop = greetingBottom + 6;
  const float titleBottom = titleTop + std::max(welcomeSize.height, nameSize.height) + 4;
  // The program's name starts where the measured welcome text ends, drawn in brand red on the same
  // line.
  const float nameLeft = L + welcomeSize.width;
  // Each right edge is widened with max when its text runs past the column, so neither part wraps.
  canvas.drawText(welcome, TextStyle::PageTitle, {L, titleTop, std::max(R, nameLeft), titleBottom},
                  palette::textPrimary, TextAlign::Leading);
  canvas.drawText(name, TextStyle::PageTitle, {nameLeft, titleTop, std::max(R, nameLeft + nameSize.width), titleBottom},
                  palette::brandRed, TextAlign::Leading);

  const std::wstring subtitle = translate("home.subtitle");
  const float subtitleHeight = canvas.measureText(subtitle, TextStyle::Subtitle, kUnlimited).height;
  canvas.drawText(subtitle, TextStyle::Subtitle, {L, titleBottom, R, titleBottom + subtitleHeight},
                  palette::textSecondary, TextAlign::Leading);
}

void paintHomeBanner(Canvas& canvas, const IconSet& icons, Rect B) {
  const float c = B.centreY();
  canvas.fillRoundedRect(B, 12, palette::brandRed);
  // A 56-square program icon, or a 48-square archive icon when that cannot be drawn.
  if (!canvas.drawProgramIcon({B.left + 32, c - 28, B.left + 88, c + 28})) {
    canvas.drawIcon(icons, Icon::Archive, {B.left + 36, c - 24, B.left + 84, c + 24}, palette::white, 40);
  }
  const std::wstring name = translate("app.name");
  drawCentredText(canvas, name, TextStyle::Headline, {B.left + 96, B.top, B.left + 320, B.bottom}, palette::white,
                  TextAlign::Leading);
  // The divider sits 34 DIPs after the name's measured end, whatever width the name has.
  const float x = B.left + 96 + canvas.measureText(name, TextStyle::Headline, kUnlimited).width + 34;
  canvas.drawLine({x, c - 22}, {x, c + 22}, white(0.55f), 1.5f);

  const float r = B.right - 40;
  // The stacked decoration appears only when its left part (r - 150) lies more than 40 DIPs past
  // the divider.
  if (r - 150 > x + 40) {
    canvas.fillRoundedRect({r - 132, c - 44, r - 26, c + 22}, 8, white(0.14f));
    canvas.fillRoundedRect({r - 120, c - 32, r - 14, c + 34}, 8, white(0.22f));
    canvas.fillRoundedRect({r - 108, c - 20, r, c + 46}, 8, white(0.30f));
    canvas.fillRoundedRect({r - 27, c - 14, r - 21, c + 30}, 3, white(0.75f));
  }
  // The tagline runs from 34 after the divider to r - 150, but is given at least 26 DIPs.
  drawCentredText(canvas, translate("app.tagline"), TextStyle::Subtitle,
                  {x + 34, B.top, std::max(r - 150, x + 60), B.bottom}, palette::white, TextAlign::Leading);
}

// Used both between columns and between rows.
constexpr float kHomeCardGap = 18;

float homeCardWidth(Rect block, size_t columns) {
  // Only called with 2 or 4 columns. A 1000-wide block gives (1000 - 54) / 4 = 236.5 per card in
  // four columns, and (1000 - 18) / 2 = 491 in two.
  return (block.width() - kHomeCardGap * float(columns - 1)) / float(columns);
}

// Four cards in a row while every title and body wraps within a quarter of it; otherwise two in a
// row, twice as wide, so that a long word (a German compound, say) is never cut or run across a
// card's border.
size_t homeCardColumns(Canvas& canvas, Rect block) {
  // Tested at the same text widths paintCard uses for title and body.
  const float w = homeCardWidth(block, kCards.size());
  for (const HomeCard& card : kCards) {
    if (!wrapsWithin(canvas, translate(card.titleKey), TextStyle::CardTitle, w - 24) ||
        !wrapsWithin(canvas, translate(card.bodyKey), TextStyle::Body, w - 36)) {
      return 2;
    }
  }
  return kCards.size();
}

// How much taller than `block` the cards must be so that every title and body shows whole above
// its chevron; all cards grow together, so the rows stay even.
float homeCardsGrowth(Canvas& canvas, Rect block) {
  const size_t columns = homeCardColumns(canvas, block);
  const float w = homeCardWidth(block, columns);
  // Below 100 DIPs paintHomeCards draws nothing, so there is nothing to grow for.
  if (w < 100) return 0;
  float needed = block.height();
  for (const HomeCard& card : kCards) {
    const float title = canvas.measureText(translate(card.titleKey), TextStyle::CardTitle, w - 24).height;
    const float body = canvas.measureText(translate(card.bodyKey), TextStyle::Body, w - 36).height;
    // The same stack paintCard lays out: 110 to the title, 2 of title slack, an 8 gap, the body,
    // and the 34-DIP chevron band. A 24-tall title and a 60-tall body need 238 against the
    // standard 232, giving one row a growth of 6.
    needed = std::max(needed, 110 + title + 2 + 8 + body + 34);
  }
  // Either 1 or 2 rows; 4 divides evenly by both column counts.
  const float rows = float(kCards.size() / columns);
  // Two rows of the standard 232 need 2 × 232 + 18 = 482, so falling back to two columns grows the
  // block by at least 250. The result is rounded up to a whole DIP and never goes below 0.
  return std::max(0.0f, std::ceil(rows * needed + kHomeCardGap * (rows - 1) - block.height()));
}

void paintHomeCards(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect block, HitRegions& regions) {
  const size_t columns = homeCardColumns(canvas, block);
  const float w = homeCardWidth(block, columns);
  if (w < 100) return;
  const float rows = float(kCards.size() / columns);
  // After the 250 of growth the block is 482 tall, and (482 - 18) / 2 gives 232 per card again.
  const float h = (block.height() - kHomeCardGap * (rows - 1)) / rows;
  for (size_t i = 0; i < kCards.size(); ++i) {
    const float left = block.left + float(i % columns) * (w + kHomeCardGap);
    const float top = block.top + float(i / columns) * (h + kHomeCardGap);
    paintCard(canvas, icons, window, kCards[i], {left, top, left + w, top + h}, regions);
  }
}

void paintRecentArchives(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect K, HitRegions& regions) {
  // Nothing is drawn and no hit region is added below 120 DIPs.
  if (K.width() < 120) return;
  const std::vector<HistoryEntry>& entries = historyEntries(window);
  // The title keeps clear of the link beside it, on two lines where one is too short; the rows
  // start under it.
  const float titleRight = entries.empty() ? K.right - 24 : viewAllLinkLeft(canvas, K) - 12;
  const float titleHeight = canvas
                                .measureText(translate("home.recent_archives"), TextStyle::SectionTitle,
                                             std::max(titleRight - (K.left + 24), 1.0f))
                                .height;
  // The title band is at least 52 tall and grows when the heading wraps.
  const float titleBottom = std::max(K.top + 52, K.top + 18 + titleHeight + 2);
  panel(canvas, K, "home.recent_archives", {K.left + 24, K.top + 18, titleRight, titleBottom});
  const float rowsTop = titleBottom + 10;
  if (entries.empty()) {
    // The two lines as one block in the middle of the panel, each as tall as it wraps.
    const std::wstring headline = translate("home.no_recent"), body = translate("home.no_recent_body");
    const float width = K.width() - 48;
    const float first = std::max(26.0f, canvas.measureText(headline, TextStyle::BodyStrong, width).height + 4);
    const float second = std::max(26.0f, canvas.measureText(body, TextStyle::Body, width).height + 4);
    // Centred in the space below the first 62 DIPs, but never above rowsTop. With a 300-tall panel
    // and two 26-tall lines, m is top + 62 + (300 - 62 - 52) / 2 = top + 155.
    const float m = std::max(rowsTop, K.top + 62 + (K.height() - 62 - first - second) / 2);
    drawCentredText(canvas, headline, TextStyle::BodyStrong, {K.left + 24, m, K.right - 24, m + first},
                    palette::textPrimary, TextAlign::Centre);
    drawCentredText(canvas, body, TextStyle::Body, {K.left + 24, m + first, K.right - 24, m + first + second},
                    palette::textSecondary, TextAlign::Centre);
    return;
  }
  paintViewAllLink(canvas, icons, window, K, regions);
  const float limit = K.bottom - 8;
  for (size_t i = 0; i < entries.size(); ++i) {
    const float y = rowsTop + kRecentRowHeight * float(i);
    // A row is drawn only when it fits whole; the loop stops at the first that does not, and later
    // entries are not shown.
    if (y + kRecentRowHeight > limit) break;
    paintRecentRow(canvas, icons, window, entries[i], int32_t(i), {K.left + 12, y, K.right - 12, y + kRecentRowHeight},
                   regions);
    const float next = y + kRecentRowHeight;
    // A divider goes only between two drawn rows, never under the last visible one.
    if (i + 1 < entries.size() && next + kRecentRowHeight <= limit) {
      canvas.drawLine({K.left + 24, next}, {K.right - 24, next}, palette::divider, 1);
    }
  }
}

// The figures one under another, each with its label before it, for when three columns are too
// narrow for a figure or a word of a label.
void paintStackedStats(Canvas& canvas, const IconSet& icons, const std::array<Stat, 3>& stats, Rect S) {
  const float top = S.top + 50, left = S.left + 22, right = S.right - 22;
  // The rows share the space from 50 below the top to 10 above the bottom equally; a 166-tall card
  // gives (166 - 60) / 3 ≈ 35.3 each.
  const float rowHeight = (S.bottom - 10 - top) / float(stats.size());
  for (size_t i = 0; i < stats.size(); ++i) {
    const float y = top + rowHeight * float(i);
    canvas.drawIcon(icons, stats[i].icon, {left, y, left + 22, y + rowHeight}, palette::brandRed, 18);
    // The value is right-aligned and starts at its rounded-up width plus 2; its label fills the
    // space between the icon and the value.
    const float valueLeft = right - std::ceil(textWidth(canvas, stats[i].value, TextStyle::Metric)) - 2;
    drawCentredText(canvas, stats[i].value, TextStyle::Metric, {valueLeft, y, right, y + rowHeight},
                    palette::textPrimary, TextAlign::Trailing);
    drawCentredText(canvas, stats[i].label, TextStyle::Caption, {left + 30, y, valueLeft - 10, y + rowHeight},
                    palette::textSecondary, TextAlign::Leading);
    if (i + 1 < stats.size()) {
      canvas.drawLine({left, y + rowHeight}, {right, y + rowHeight}, palette::divider, 1);
    }
  }
}

void paintStatusSummary(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect S) {
  // Below 120 by 80 DIPs nothing is drawn.
  if (S.width() < 120 || S.height() < 80) return;
  panel(canvas, S, "home.status_summary", {S.left + 22, S.top + 16, S.right - 22, S.top + 48});
  // Three equal columns inside 22-DIP margins.
  const float columnWidth = (S.width() - 44) / 3;
  const std::array<Stat, 3> stats = summaryStats(window);
  for (const Stat& stat : stats) {
    // One figure too wide, or one label that cannot wrap within its column, switches all three
    // figures to the stacked layout.
    if (textWidth(canvas, stat.value, TextStyle::Metric) > columnWidth ||
        !wrapsWithin(canvas, stat.label, TextStyle::Caption, columnWidth - 8)) {
      paintStackedStats(canvas, icons, stats, S);
      return;
    }
  }
  // A label that wraps (long words in some languages) lifts the figures above it, so the card
  // still holds every line.
  float labelHeight = 22;
  for (const Stat& stat : stats)
    labelHeight = std::max(labelHeight, canvas.measureText(stat.label, TextStyle::Caption, columnWidth - 8).height);
  // a is the top of the label band. The figure sits from 32 above it to 2 below, and the icon from
  // 64 to 36 above it. On a 166-tall card with 22-DIP labels, a is top + 138 and the icon is drawn
  // at top + 74. If labels wrap to 60, a is top + 100, the icon would start at top + 36, which is
  // not below top + 46, so it is left out.
  const float a = S.bottom - 6 - labelHeight;
  for (size_t i = 0; i < stats.size(); ++i) {
    const float left = S.left + 22 + columnWidth * float(i), right = left + columnWidth;
    const float centre = (left + right) / 2;
    if (a - 64 > S.top + 46) {
      canvas.drawIcon(icons, stats[i].icon, {centre - 14, a - 64, centre + 14, a - 36}, palette::brandRed, 25);
    }
    drawCentredText(canvas, stats[i].value, TextStyle::Metric, {left, a - 32, right, a + 2}, palette::textPrimary,
                    TextAlign::Centre);
    drawCentredText(canvas, stats[i].label, TextStyle::Caption, {left + 4, a, right - 4, a + labelHeight},
                    palette::textSecondary, TextAlign::Centre);
    // Vertical dividers go only between columns.
    if (i + 1 < stats.size()) canvas.drawLine({right, S.top + 50}, {right, S.bottom - 18}, palette::divider, 1);
  }
}

void paintResourceMonitor(Canvas& canvas, const WindowState& window, Rect G) {
  if (G.width() < 120 || G.height() < 70) return;
  panel(canvas, G, "home.resource_monitor", {G.left + 22, G.top + 14, G.right - 22, G.top + 46});
  const float labels = std::max(canvas.measureText(translate("home.cpu"), TextStyle::BodyStrong, kUnlimited).width,
                                canvas.measureText(translate("home.memory"), TextStyle::BodyStrong, kUnlimited).width);
  // Tracks start after the wider of the two labels plus 12, and at least 86 in. Labels 40 wide
  // give max(86, 52) = 86.
  const float trackLeft = G.left + 22 + std::max(86.0f, std::ceil(labels) + 12);
  // The panel and its heading are already drawn, but the bars are left out when less than 24 DIPs
  // of track would remain.
  if (trackLeft + 24 >= G.right - 78) return;
  // The two bars sit 52 and 92 below the panel's top.
  const float l = G.top + 52;
  paintLoadBar(canvas, "home.cpu", window.load.cpuPercent, window.load.valid, G, l, trackLeft);
  paintLoadBar(canvas, "home.memory", double(window.load.memoryLoadPercent), window.load.valid, G, l + 40, trackLeft);
}

float paintHomePage(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) {
  // The scroll offset goes into the layout, so every block moves with it.
  HomeBlocks blocks = homeBlocks(page, window.scrollOffset);
  // Cards grown for a longer translation push the blocks under them down.
  const float growth = homeCardsGrowth(canvas, blocks.cards);
  blocks.cards.bottom += growth;
  // The three bottom blocks shift by the same amount, so they stay level.
  for (Rect* below : {&blocks.recent, &blocks.summary, &blocks.monitor}) {
    below->top += growth;
    below->bottom += growth;
  }
  paintHomeGreeting(canvas, blocks.greeting, localHourNow());
  paintHomeBanner(canvas, icons, blocks.banner);
  paintHomeCards(canvas, icons, window, blocks.cards, regions);
  paintRecentArchives(canvas, icons, window, blocks.recent, regions);
  paintStatusSummary(canvas, icons, window, blocks.summary);
  paintResourceMonitor(canvas, window, blocks.monitor);
  // 24 under the last blocks, as on every page: scrolled to its end, the page shows their bottom
  // edges instead of ending on them.
  return blocks.recent.top + 324 - (page.top - window.scrollOffset);
}

}  // namespace tolzeb::ui
