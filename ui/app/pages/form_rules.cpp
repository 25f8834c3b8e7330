#include "ui/app/pages/form_rules.h"

namespace tolzeb::ui {

bool compressFormReady(const PageState& state) {
  if (state.compress.sources.empty() || state.compress.destination.empty()) return false;
  if (!state.compress.encrypt || !isZebKind(state.compress.format)) return true;
  return !state.compress.password.text.empty() && state.compress.password.text == state.compress.passwordRepeat.text;
}

bool extractFormReady(const PageState& state) {
  if (state.extract.archive.empty() || state.extract.destination.empty()) return false;
  return state.extract.locked ? !state.extract.password.text.empty() : state.extract.infoMessage.empty();
}

}  // namespace tolzeb::ui
