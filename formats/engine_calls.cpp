// The one place where the front ends meet the engine's archive operations.
#include "formats/engine_calls.h"

#include "engine/container/open_archive.h"
#include "engine/container/verify_archive.h"
#include "engine/create/create_archive.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"

namespace tolzeb {
namespace {

// Fills each of the record's 24 members with the engine function of the same name, so a front end
// holding the linked engine finds no empty call. judgedDamage, for one, still tests
// recoveryOutlook for emptiness before it calls it.
EngineCalls makeLinkedEngine() {
  EngineCalls engine;
  engine.createArchive = tolzeb::createArchive;
  engine.protectArchive = tolzeb::protectArchive;
  engine.createZip = tolzeb::createZip;
  engine.createTar = tolzeb::createTar;
  // The record takes the thread count and the memory budget as two plain arguments, while
  // createSevenZip takes them packed in a SevenZipScheduling. This lambda packs them and passes
  // every other argument through unchanged.
  engine.createSevenZip = [](const Sources& sources, const OutputName& output, int32_t level, uint64_t solidBlockSize,
                             const ProgressCallback& progress, uint32_t threads, uint64_t memoryBudget) {
    return tolzeb::createSevenZip(sources, output, level, solidBlockSize, progress,
                                  SevenZipScheduling{threads, memoryBudget});
  };
  engine.probeZebArchive = tolzeb::probeZebArchive;
  engine.testArchive = tolzeb::testArchive;
  engine.verifyArchive = tolzeb::verifyArchive;
  engine.detectArchiveKind = tolzeb::detectArchiveKind;
  engine.extractAnyArchive = tolzeb::extractAnyArchive;
  engine.extractEntryAs = tolzeb::extractEntryAs;
  engine.listAnyArchive = tolzeb::listAnyArchive;
  engine.walkAnyArchive = tolzeb::walkAnyArchive;
  engine.testAnyArchive = tolzeb::testAnyArchive;
  engine.checkRecoveryRecord = tolzeb::checkRecoveryRecord;
  engine.repairArchive = tolzeb::repairArchive;
  engine.recoveryOutlook = tolzeb::recoveryOutlook;
  engine.splitArchive = tolzeb::splitArchive;
  engine.mergeParts = tolzeb::mergeParts;
  engine.compareArchive = tolzeb::compareArchive;
  engine.findDuplicates = tolzeb::findDuplicates;
  engine.hashEntries = tolzeb::hashEntries;
  engine.hashFileSha256 = tolzeb::hashFileSha256;
  engine.archiveKindName = tolzeb::archiveKindName;
  return engine;
}

}  // namespace

// The record is built on the first call only. C++ initialises a function-local static once, even
// when several threads make that first call together, and every caller then shares the same record
// for the rest of the run.
const EngineCalls& linkedEngine() {
  static const EngineCalls engine = makeLinkedEngine();
  return engine;
}

Failure judgedDamage(const EngineCalls& engine, Failure failure, const std::wstring& archive,
                     const ProgressCallback& progress) {
  // A stand-in engine without the check judges nothing.
  if (failure.code != StatusCode::corrupt_archive || !engine.recoveryOutlook) return failure;
  // Only damage reaches here, and only when a check is available. The outlook reads the whole
  // archive. Both the failure and the outlook's result, success or failure alike, go to
  // judgedByRecord.
  return judgedByRecord(std::move(failure), engine.recoveryOutlook(archive, progress));
}

}  // namespace tolzeb
