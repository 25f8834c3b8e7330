// What an archive's recovery record can do for it, judged by a check of the record against the
// archive (checkRecoveryRecord), which reads and writes nothing else. The readers' failures say
// that an archive is damaged; this says whether the user can get it back with a repair.
#pragma once

#include <string>

#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

struct RecoveryOutlook {
  bool hasRecord = false;  // the file is a ".zeb" whose recovery record was found
  // The record sees damage in the archive (its body or its closing record) and can undo all of it.
  bool canRestore = false;
  // The record itself is damaged: its own header (then it protects nothing until the archive is
  // protected anew), its checksums or its parity. The data may still be whole.
  bool recordDamaged = false;
  bool recordUnreadable = false;  // its own header: it cannot even be checked, nor repair
};

// The outlook of the file at `archivePath`. Anything but a ".zeb", or one without a record, has
// no record; a record that cannot be read is damaged and restores nothing. Progress phase
// Verifying; only a cancel fails (code 6).
Result<RecoveryOutlook> recoveryOutlook(const std::wstring& archivePath, const ProgressCallback& progress);

// `failure`, met while reading the archive that `outlook` was taken of: damage (code 3) is marked
// as something its recovery record can restore (DamageFacts::recoveryRecord) exactly when the
// record can. A failed outlook (a cancel) leaves that unsaid; other failures pass unchanged.
Failure judgedByRecord(Failure failure, const Result<RecoveryOutlook>& outlook);

}  // namespace tolzeb
