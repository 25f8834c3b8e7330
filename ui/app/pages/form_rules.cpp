/*
 * Decides when the compress and extract forms may start: each needs its inputs and a destination,
 * and only an encrypted ".zeb" or a locked archive adds a password rule.
 */
#include "ui/app/pages/form_rules.h"

namespace tolzeb::ui {

bool compressFormReady(const CompressState& compress) {
  if (compress.sources.empty() || compress.destination.empty()) return false;
  if (!compress.encrypt || !isZebKind(compress.format)) return true;
  return !compress.password.text.empty() && compress.password.text == compress.passwordRepeat.text;
}

bool extractFormReady(const ExtractState& extract) {
  if (extract.archive.empty() || extract.destination.empty()) return false;
  return extract.locked ? !extract.password.text.empty() : extract.infoMessage.empty();
}

}  // namespace tolzeb::ui
