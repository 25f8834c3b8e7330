// When the compress and extract forms may start their task. The painters enable the start
// buttons by the same rules the starters check.
#pragma once

#include "ui/app/pages/compress/compress_state.h"
#include "ui/app/pages/extract/extract_state.h"

namespace tolzeb::ui {

// Sources and a destination, and for an encrypted ".zeb" a password typed twice alike.
bool compressFormReady(const CompressState& compress);
// An archive and a destination; a locked archive also needs a password, an unlocked one a
// listing without a message.
bool extractFormReady(const ExtractState& extract);

}  // namespace tolzeb::ui
