// Row arithmetic of the settings page's language list: 28 rows, 11 of them in view at a time.
#pragma once

#include <cstdint>
#include <functional>

namespace tolzeb::ui {

inline constexpr int32_t kLanguageRows = 28;
inline constexpr int32_t kLanguageListVisibleRows = 11;
inline constexpr int32_t kLanguageListLastFirstRow = kLanguageRows - kLanguageListVisibleRows;

// The row of the language table whose tag is the current language's; 0 when none is.
int32_t currentLanguageRow();
// The first visible row of the 11-row language list that keeps `row` in view.
int32_t languageListOffset(int32_t row, int32_t firstRow);
// The next row from `row` in `direction` (+1, -1) that has a catalogue, wrapping round the 28
// rows; `row` itself when none of 28 tries has one.
int32_t stepLanguageRow(int32_t row, int direction);
// stepLanguageRow with the question "has this row a catalogue?" handed in.
int32_t stepLanguageRowWhere(int32_t row, int direction, const std::function<bool(int32_t)>& hasCatalogue);

}  // namespace tolzeb::ui
