/*
 * Builds a fake world in which every password reader and engine call is a lambda capturing this,
 * so each thing a command asks for lands in the fake's own fields. The password readers hand out
 * prepared answers from their queues in order and fail with a general status once a queue is
 * empty. Most engine calls add a line naming the call and its main arguments to calls, copy what
 * they were handed into a *Seen field, replay progressReports and return the answer field the test
 * set. Because of the captured this, calls made through a copy of the fake would still report into
 * the original.
 */
#include "cli_test_support.h"

#include "engine/core/bytes.h"

namespace tolzeb::cli::testing {

// Replays the prepared progress reports in order and moves the fake clock 1000 ahead after each
// one, so a command reading the clock sees time pass between reports. For example, three reports
// starting from 1000 leave now at 4000. With no callback nothing is sent and the clock does not
// move.
void FakeWorld::report(const ProgressCallback& progress) {
  if (!progress) return;
  for (const Progress& p : progressReports) {
    progress(p);
    now += 1000;
  }
}

FakeWorld::FakeWorld() {
  // The prompt is recorded before the queue is checked, so a test can see even an unexpected
  // prompt among the prompts.
  passwords.console = [this](const std::wstring& prompt) -> Result<SecureBytes> {
    prompts.push_back(prompt);
    if (consoleAnswers.empty()) return makeFailure(StatusCode::general, L"unexpected prompt");
    // The front answer may itself be a failure, and it is handed on as it is, so a test can queue
    // a read that fails.
    Result<SecureBytes> answer = std::move(consoleAnswers.front());
    consoleAnswers.pop_front();
    return answer;
  };
  passwords.standardInput = [this]() -> Result<SecureBytes> {
    // Counted before the queue is checked, so stdinReads also counts reads that fail for want of
    // an answer.
    ++stdinReads;
    if (stdinAnswers.empty()) return makeFailure(StatusCode::general, L"unexpected read of standard input");
    Result<SecureBytes> answer = std::move(stdinAnswers.front());
    stdinAnswers.pop_front();
    return answer;
  };

  // The sources are ignored; only the output path goes into calls.
  engine.createArchive = [this](const Sources&, const OutputName& output, const CompressionOptions& options,
                                const ProgressCallback& progress) {
    calls.push_back(L"createArchive " + output.path);
    // Kept so a test can check the compression options the command built from its command line.
    createdWith = options;
    report(progress);
    return stats;
  };
  engine.protectArchive = [this](const std::wstring& archive, uint32_t percent, const ProgressCallback& progress) {
    // The percentage is part of the recorded call, for example "protectArchive a.zeb 10".
    calls.push_back(L"protectArchive " + archive + L" " + decimal(percent));
    report(progress);
    return recovery;
  };
  engine.createZip = [this](const Sources&, const OutputName& output, int32_t level, const ProgressCallback& progress) {
    calls.push_back(L"createZip " + output.path);
    // levelSeen is shared by the zip, tar and 7z calls, so it holds the level of whichever ran
    // last.
    levelSeen = level;
    report(progress);
    return stats;
  };
  engine.createTar = [this](const Sources&, const OutputName& output, bool gzip, int32_t level,
                            const ProgressCallback& progress) {
    calls.push_back(L"createTar " + output.path);
    levelSeen = level;
    gzipSeen = gzip;
    report(progress);
    return stats;
  };
  engine.createSevenZip = [this](const Sources&, const OutputName& output, int32_t level, uint64_t solidBlock,
                                 const ProgressCallback& progress, uint32_t threads, uint64_t memoryBudget) {
    calls.push_back(L"createSevenZip " + output.path);
    // The budget goes to memoryBudgetSeen, not to memorySeen, which the test and verify calls
    // fill.
    threadsSeen = threads;
    memoryBudgetSeen = memoryBudget;
    levelSeen = level;
    solidBlockSeen = solidBlock;
    report(progress);
    return stats;
  };
  engine.probeZebArchive = [this](const std::wstring& archive) {
    calls.push_back(L"probeZebArchive " + archive);
    return encrypted;
  };
  engine.testArchive = [this](const std::wstring& archive, const ProgressCallback& progress, uint32_t threads,
                              uint64_t memory, const Password& password) {
    calls.push_back(L"testArchive " + archive);
    threadsSeen = threads;
    memorySeen = memory;
    // passwordSeen is shared by every call that takes a password, so it holds the one handed to
    // the most recent such call.
    passwordSeen = password;
    report(progress);
    return stats;
  };
  engine.verifyArchive = [this](const std::wstring& archive, const ProgressCallback& progress, uint32_t threads,
                                uint64_t memory, const Password& password) {
    calls.push_back(L"verifyArchive " + archive);
    threadsSeen = threads;
    memorySeen = memory;
    passwordSeen = password;
    report(progress);
    return stats;
  };
  engine.detectArchiveKind = [this](const std::wstring& archive) {
    calls.push_back(L"detectArchiveKind " + archive);
    return kind;
  };
  engine.extractAnyArchive = [this](const std::wstring& archive, ArchiveKind, const OutputName& destination,
                                    const std::vector<std::wstring>&, const ExtractOptions& options,
                                    const ProgressCallback& progress) {
    // The kind and the names of wanted entries are ignored; the destination path is recorded after
    // the archive.
    calls.push_back(L"extractAnyArchive " + archive + L" " + destination.path);
    extractedWith = options;
    // The password comes out of the options, so passwordSeen can be checked just as for the calls
    // that take it directly.
    passwordSeen = options.password;
    report(progress);
    return stats;
  };
  engine.listAnyArchive = [this](const std::wstring& archive, ArchiveKind, const Password& password,
                                 const ProgressCallback&) {
    // Unlike the long calls, a listing sends no progress reports.
    calls.push_back(L"listAnyArchive " + archive);
    passwordSeen = password;
    return listing;
  };
  engine.walkAnyArchive = [this](const std::wstring& archive, ArchiveKind, const Password& password,
                                 const ProgressCallback&, const ListingWalk& walk) -> Status {
    calls.push_back(L"walkAnyArchive " + archive);
    passwordSeen = password;
    // A failing listing answer becomes the walk's status before begin is called.
    if (listing.failed()) return listing.failure();
    // begin gets a copy of the listing with its entries cleared, with their count passed beside
    // it, as a streaming walk would give it.
    ArchiveListing head = listing.value();
    head.entries.clear();
    TOLZEB_TRY(walk.begin(head, listing->entries.size()));
    // Each entry is a copy, so moving it into walk.entry leaves the listing answer whole for later
    // calls.
    for (ListedEntry entry : listing->entries) {
      // The path is copied before the entry is moved away, so entryWalked can still be told which
      // entry was handed over.
      const std::wstring path = entry.path;
      TOLZEB_TRY(walk.entry(std::move(entry)));
      if (entryWalked) entryWalked(path);
    }
    return {};
  };
  engine.testAnyArchive = [this](const std::wstring& archive, ArchiveKind, const ExtractOptions& options,
                                 const ProgressCallback& progress) {
    calls.push_back(L"testAnyArchive " + archive);
    passwordSeen = options.password;
    report(progress);
    return stats;
  };
  engine.checkRecoveryRecord = [this](const std::wstring& archive, const ProgressCallback& progress) {
    calls.push_back(L"checkRecoveryRecord " + archive);
    report(progress);
    return recovery;
  };
  engine.repairArchive = [this](const std::wstring& archive, const ProgressCallback& progress) {
    calls.push_back(L"repairArchive " + archive);
    report(progress);
    return recovery;
  };
  // Not among the calls: the checks every command makes after a failure or a test.
  engine.recoveryOutlook = [this](const std::wstring&, const ProgressCallback&) { return outlook; };
  engine.splitArchive = [this](const std::wstring& archive, uint64_t partSize, const ProgressCallback& progress) {
    // The part size is part of the recorded call, for example "splitArchive a.zeb 65536".
    calls.push_back(L"splitArchive " + archive + L" " + decimal(partSize));
    report(progress);
    return split;
  };
  engine.mergeParts = [this](const std::wstring& firstPart, const std::wstring& output,
                             const ProgressCallback& progress) {
    calls.push_back(L"mergeParts " + firstPart + L" " + output);
    report(progress);
    return merge;
  };
  engine.compareArchive = [this](const std::wstring& archive, const std::wstring& folder, const Password& password,
                                 bool deep, const ProgressCallback& progress) {
    calls.push_back(L"compareArchive " + archive + L" " + folder);
    passwordSeen = password;
    deepSeen = deep;
    report(progress);
    return comparison;
  };
  engine.findDuplicates = [this](const std::wstring& archive, const Password& password,
                                 const ProgressCallback& progress) {
    calls.push_back(L"findDuplicates " + archive);
    passwordSeen = password;
    report(progress);
    return duplicates;
  };
  engine.hashEntries = [this](const std::wstring& archive, const Password& password,
                              const ProgressCallback& progress) {
    calls.push_back(L"hashEntries " + archive);
    passwordSeen = password;
    report(progress);
    return entryHashes;
  };
  engine.hashFileSha256 = [this](const std::wstring& file, std::vector<uint8_t>& buffer) -> Result<Sha256Digest> {
    // Fails unless the test set fileHash and the command passed a non-empty buffer; the buffer
    // itself is not used otherwise.
    if (!fileHash || buffer.empty()) return makeFailure(StatusCode::general, L"unexpected hashing of " + file);
    return fileHash(file);
  };
  // Kind names come from the linked engine, so printed names match the real ones rather than being
  // faked.
  engine.archiveKindName = linkedEngine().archiveKindName;
}

}  // namespace tolzeb::cli::testing
