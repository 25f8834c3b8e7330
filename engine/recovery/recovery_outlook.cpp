#include "engine/recovery/recovery_outlook.h"

#include "engine/container/open_archive.h"
#include "engine/recovery/protect.h"
#include "engine/recovery/recovery_format.h"

namespace tolzeb {

Result<RecoveryOutlook> recoveryOutlook(const std::wstring& archivePath, const ProgressCallback& progress) {
  RecoveryOutlook outlook;
  // Another kind of file may hold a record's bytes (a ".zeb" stored in a zip): it is not one's.
  if (!looksLikeZebArchive(archivePath)) return outlook;
  Result<uint64_t> located = locateRecoveryRecord(archivePath);
  if (located.failed()) return outlook;
  outlook.hasRecord = true;
  Result<RecoveryReport> report = runRecovery(archivePath, *located, false, progress);
  if (report.failed()) {
    if (report.failure().code == StatusCode::canceled) return std::move(report).failure();
    outlook.recordDamaged = outlook.recordUnreadable = true;
    return outlook;
  }
  const bool damageSeen = report->damagedShards > 0 || report->footerDamaged;
  outlook.canRestore = damageSeen && report->groupsBeyondRepair == 0;
  // Shards that are damaged yet hold the data as protected are the record's own: parity shards,
  // or entries of its checksum table.
  outlook.recordDamaged = report->damagedShards > report->damagedBodyShards;
  return outlook;
}

Failure judgedByRecord(Failure failure, const Result<RecoveryOutlook>& outlook) {
  if (failure.code != StatusCode::corrupt_archive) return failure;
  failure.facts.damage.recoveryRecord = outlook.hasValue() && outlook->canRestore;
  return failure;
}

}  // namespace tolzeb
