/*
 * Maps between the language table and the list's 28 rows. It finds the current language's row,
 * picks the first visible row that keeps a given row in view, and steps to the next row that has a
 * catalogue, wrapping round the rows. stepLanguageRow asks stepLanguageRowWhere with a test
 * against the language table and the catalogues present.
 */
#include "ui/app/pages/settings/language_list_rows.h"

#include <algorithm>
#include <string>

#include "ui/foundation/localisation.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/languages.h"

namespace tolzeb::ui {

int32_t currentLanguageRow() {
  std::wstring tag = i18n::currentLanguageTag();
  auto table = i18n::languageTable();
  for (size_t row = 0; row < table.size(); ++row)
    if (tag == table[row].tag) return int32_t(row);
  return 0;
}

int32_t languageListOffset(int32_t row, int32_t firstRow) {
  firstRow = std::min(firstRow, row);
  // When the row falls below the view, the view scrolls so it becomes the last visible row: row 15
  // with first row 0 gives first row 5.
  if (row >= firstRow + kLanguageListVisibleRows) firstRow = row - (kLanguageListVisibleRows - 1);
  return std::clamp(firstRow, 0, kLanguageListLastFirstRow);
}

int32_t stepLanguageRowWhere(int32_t row, int direction, const std::function<bool(int32_t)>& hasCatalogue) {
  for (int32_t tries = 1; tries <= kLanguageRows; ++tries) {
    // Adding the row count before the second modulo keeps a backward step in range: row 0 going -1
    // gives 27. The 28th try lands on `row` itself.
    const int32_t candidate = ((row + direction * tries) % kLanguageRows + kLanguageRows) % kLanguageRows;
    if (hasCatalogue(candidate)) return candidate;
  }
  return row;
}

int32_t stepLanguageRow(int32_t row, int direction) {
  const auto table = i18n::languageTable();
  return stepLanguageRowWhere(row, direction, [&](int32_t candidate) {
    // The table may hold fewer rows than the list, so rows past its end count as having no
    // catalogue.
    return size_t(candidate) < table.size() && i18n::catalogueExists(table[size_t(candidate)].tag);
  });
}

}  // namespace tolzeb::ui
