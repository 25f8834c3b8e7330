/*
 * Runs the archive tools other than create, extract, list and test: recovery records, splitting
 * and merging, comparison with a folder, duplicate search and incremental archives. Each command
 * first checks its argument count and options and refuses before touching the engine. Commands
 * that read an existing archive then turn away other archive kinds through refuseForeignArchive.
 * Those that need one get the password through passwordForOpening. Each runs one engine call
 * inside withProgress, prints its report to the console and returns the exit code; failures return
 * the code from printError or reportArchiveFailure instead.
 */
#include "cli/tool_commands.h"

#include <memory>

#include "cli/archive_commands.h"
#include "cli/command_support.h"
#include "cli/display_text.h"
#include "cli/exit_code.h"
#include "cli/incremental_archive.h"
#include "cli/option_use.h"
#include "cli/password.h"
#include "cli/report_format.h"
#include "engine/core/bytes.h"
#include "engine/core/shown_text.h"

namespace tolzeb::cli {
namespace {

// Used by protect when the command line's recovery percent is 0, so a record is never requested at
// 0%.
constexpr uint32_t kDefaultRecoveryPercent = 5;

// Any kind not listed, Sha256Differs included, falls through the switch to "content differs". The
// longest word is 15 characters, so the padding to 16 in runCompare keeps the paths in one column.
const wchar_t* compareKindWord(uint8_t kind) {
  switch (kind) {
    case CompareRow::OnlyInArchive: return L"only in archive";
    case CompareRow::OnlyInFolder: return L"only in folder";
    case CompareRow::SizeDiffers: return L"size differs";
    case CompareRow::TimeDiffers: return L"time differs";
    case CompareRow::Sha256Differs: break;
  }
  return L"content differs";
}

// A readable archive of another kind is not damaged: it is simply not what these tools work on, and
// saying so beats the container's "bad magic". The exit code of that refusal, or 0 to go on:
// anything else is left to the engine to judge.
int refuseForeignArchive(const Environment& environment, const std::wstring& command, const std::wstring& archive) {
  // A failed detection or an unknown kind returns 0, so the engine call that follows reports its
  // own error, for example on a truncated file.
  const Result<ArchiveKind> kind = environment.engine.detectArchiveKind(archive);
  if (kind.failed() || *kind == ArchiveKind::zeb || *kind == ArchiveKind::unknown) return 0;
  // Callers test the result for nonzero, so this path must yield a nonzero code; the message names
  // both the detected kind and the refused command.
  return printError(environment.console,
                    makeFailure(StatusCode::unsupported_version,
                                archive + L" is a " + environment.engine.archiveKindName(*kind) + L" archive; '" +
                                    command + L"' works only on .zeb archives"));
}

// Whether the reference of an increment is encrypted. A password asked for at the console was asked
// for because it is; one read from standard input is read whatever the archive.
bool baseIsEncrypted(const CommandLine& line, const Environment& environment, const Password& password) {
  // Without any password the base is taken as plain, and it is not probed.
  if (!password) return false;
  if (!line.passwordStdin) return true;
  // A probe that fails counts as not encrypted, so the increment is then written without the
  // base's password.
  const Result<bool> encrypted = environment.engine.probeZebArchive(line.base);
  return encrypted.hasValue() && encrypted.value();
}

}  // namespace

int runProtect(const CommandLine& line, const Environment& environment) {
  // "zeb protect a.zeb b.zeb" is refused here, before the archive is read.
  if (line.inputs.size() != 1) return refuse(environment, L"'protect' needs exactly one archive path");
  const std::wstring& archive = line.inputs[0];
  if (const int refused = refuseForeignArchive(environment, L"protect", archive)) return refused;
  // A percent of 0 gives 5; a percent of 10 stays 10.
  const uint32_t percent = line.recoveryPercent == 0 ? kDefaultRecoveryPercent : line.recoveryPercent;
  const Result<RecoveryReport> report = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.protectArchive(archive, percent, progress);
  });
  if (report.failed()) return printError(environment.console, report.failure());
  const RecoveryLayout& layout = report->layout;
  // The reserved percent and the measured cost of the record are printed side by side, the cost
  // with one decimal place, because the two need not match.
  environment.console.writeOut(
      L"Recovery record added to " + archive + L"\n" + L"  reserved " + decimal(layout.percent) + L"%, costing " +
      formatSize(layout.recordSize) + L" (" + fixedDecimals(percentOf(layout.recordSize, layout.protectedLength), 1) +
      L"% of the archive)\n" + L"  " + decimal(layout.groupCount) + L" groups of " + decimal(layout.dataShards) +
      L" shards plus " + decimal(layout.parityShards) + L" parity, " + formatSize(layout.shardSize) + L" each\n" +
      L"  survives losing any " + decimal(layout.parityShards) + L" shards per group\n");
  return 0;
}

// One routine serves both commands: scan calls checkRecoveryRecord and repair calls repairArchive.
// After that they share the report and the damage checks.
int runScanRepair(const CommandLine& line, const Environment& environment, bool scan) {
  const std::wstring command = scan ? L"scan" : L"repair";
  if (line.inputs.size() != 1) return refuse(environment, L"'" + command + L"' needs exactly one archive path");
  const std::wstring& archive = line.inputs[0];
  if (const int refused = refuseForeignArchive(environment, command, archive)) return refused;
  const Result<RecoveryReport> report = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return scan ? environment.engine.checkRecoveryRecord(archive, progress)
                : environment.engine.repairArchive(archive, progress);
  });
  if (report.failed()) return printError(environment.console, report.failure());
  Console& console = environment.console;
  // Every damage outcome, whether found by scan or left after repair, ends with this one code.
  const int damaged = exitCodeFor(StatusCode::corrupt_archive);
  console.writeOut(archive + L"\n" + L"  " + decimal(report->shardsChecked) + L" shards checked, " +
                   decimal(report->damagedShards) + L" damaged\n");
  if (report->footerDamaged) {
    console.writeOut(report->footerRebuilt ? L"  the archive's footer was damaged and has been rebuilt\n"
                                           : L"  the archive's footer is damaged\n");
  }
  // Shard and footer damage count as found. An open failure is kept apart because it can come with
  // no damage found.
  const bool found = report->damagedShards != 0 || report->footerDamaged;
  // Success only when nothing is damaged and the archive opens.
  if (!found && report->openFailure.empty()) {
    console.writeOut(L"  nothing to repair: every shard matches its checksum\n");
    return 0;
  }
  // A scan that found damage stops here. A scan with no damage but an open failure falls through
  // to the open-failure check below, where it also returns the damage code.
  if (scan && found) {
    // Damage found is what a script asks a scan about, so it shows in the exit code.
    if (report->groupsBeyondRepair != 0) {
      // Groups past what the parity can restore go to standard error, since a repair would not
      // help.
      console.writeErr(L"zeb: " + decimal(report->groupsBeyondRepair) +
                       L" groups are damaged beyond what the record reserves; a repair cannot restore everything\n");
    } else {
      console.writeOut(L"  run 'zeb repair' to put it back\n");
    }
    return damaged;
  }
  // Only repair reports rebuilt shards.
  if (!scan && found) console.writeOut(L"  " + decimal(report->shardsRebuilt) + L" shards rebuilt\n");
  // The checks run in this order and each returns at once, so only the first problem is printed. A
  // repair that leaves 2 groups unrestored and the footer unrebuilt reports only the groups.
  if (report->groupsBeyondRepair != 0) {
    console.writeErr(L"zeb: " + decimal(report->groupsBeyondRepair) +
                     L" groups were damaged beyond what the record reserves; the archive is still incomplete\n");
    return damaged;
  }
  if (report->footerDamaged && !report->footerRebuilt) {
    console.writeErr(L"zeb: the archive's footer could not be rebuilt; the archive is still incomplete\n");
    return damaged;
  }
  // The shards may be whole while the archive still fails to open; the engine's reason is shown
  // with the message.
  if (!report->openFailure.empty()) {
    console.writeErr(L"zeb: the archive does not open, and its recovery record cannot repair that: " +
                     report->openFailure + L"\n");
    return damaged;
  }
  // Reached only by repair, after all damage was rebuilt and the archive opens.
  console.writeOut(L"  the archive is whole again\n");
  return 0;
}

int runSplit(const CommandLine& line, const Environment& environment) {
  if (line.inputs.size() != 1) return refuse(environment, L"'split' needs exactly one archive path");
  // A part size of 0 counts as not given.
  if (line.partSize == 0) return refuse(environment, L"'split' needs --part-size (for example 25M)");
  const std::wstring& archive = line.inputs[0];
  if (const int refused = refuseForeignArchive(environment, L"split", archive)) return refused;
  const Result<SplitResult> split = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.splitArchive(archive, line.partSize, progress);
  });
  if (split.failed()) return printError(environment.console, split.failure());
  // The part count and the size of each part come from the engine's result, not from the requested
  // --part-size.
  environment.console.writeOut(L"Split " + archive + L"\n" + L"  " + decimal(split->partCount) + L" parts of up to " +
                               formatSize(split->partSize) + L", " + formatSize(split->archiveLength) + L" in total\n" +
                               L"  the parts are not readable on their own; merge them first\n");
  return 0;
}

int runMerge(const CommandLine& line, const Environment& environment) {
  // The one input is the first part; the engine finds the others from it.
  if (line.inputs.size() != 1) return refuse(environment, L"'merge' needs the .001 part");
  if (line.output.empty()) return refuse(environment, L"'merge' needs an output archive (-o <archive.zeb>)");
  // The output's format is checked before any part is read.
  if (const std::wstring refusal = unwrittenFormatRefusal(line); !refusal.empty()) return refuse(environment, refusal);
  const Result<MergeResult> merged = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.mergeParts(line.inputs[0], line.output, progress);
  });
  // A damaged part the archive's record can restore was merged all the same: the hint repairs the output.
  if (merged.failed()) return printArchiveError(environment.console, merged.failure(), line.output);
  environment.console.writeOut(L"Merged " + decimal(merged->partCount) + L" parts into " + line.output + L" (" +
                               formatSize(merged->archiveLength) + L")\n");
  return 0;
}

int runCompare(const CommandLine& line, const Environment& environment) {
  if (line.inputs.size() != 2) return refuse(environment, L"'cmp' needs an archive and a folder");
  const std::wstring& archive = line.inputs[0];
  const std::wstring& folder = line.inputs[1];
  if (const int refused = refuseForeignArchive(environment, L"cmp", archive)) return refused;
  // The password is settled before the folder is compared. A wrong or missing one is reported
  // against the archive path.
  const Result<Password> password = passwordForOpening(line, archive, environment.engine, environment.passwords);
  if (password.failed()) return reportArchiveFailure(line, environment, password.failure(), archive);
  const Result<CompareResult> compared = withProgress(line, environment, [&](const ProgressCallback& progress) {
    // line.deep asks for a byte comparison; compared->hashed says whether one took place.
    return environment.engine.compareArchive(archive, folder, password.value(), line.deep, progress);
  });
  if (compared.failed()) return reportArchiveFailure(line, environment, compared.failure(), archive);
  std::wstring text;
  // The difference rows are printed before the summary header, one per path, each under a label
  // padded to 16 columns.
  for (const CompareRow& row : compared->rows) {
    text += L"  " + padRight(compareKindWord(row.kind), 16) + L" " + shownText(row.path) + L"\n";
  }
  text += archive + L" vs " + folder + L"\n";
  text += L"  " + decimal(compared->identical) + L" identical, " + decimal(compared->different) + L" differing, " +
          decimal(compared->onlyInArchive) + L" only in the archive, " + decimal(compared->onlyInFolder) +
          L" only in the folder\n";
  if (!compared->hashed) text += L"  compared by size and modification time only; --deep compares the bytes\n";
  environment.console.writeOut(text);
  // Differences do not change the exit code: the command returns 0 whatever the counts.
  return 0;
}

int runDuplicates(const CommandLine& line, const Environment& environment) {
  if (line.inputs.size() != 1) return refuse(environment, L"'dup' needs exactly one archive path");
  const std::wstring& archive = line.inputs[0];
  if (const int refused = refuseForeignArchive(environment, L"dup", archive)) return refused;
  const Result<Password> password = passwordForOpening(line, archive, environment.engine, environment.passwords);
  if (password.failed()) return reportArchiveFailure(line, environment, password.failure(), archive);
  const Result<DuplicateReport> report = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.findDuplicates(archive, password.value(), progress);
  });
  if (report.failed()) return reportArchiveFailure(line, environment, report.failure(), archive);
  // An archive without duplicates prints one line and returns 0.
  if (report->groups.empty()) {
    environment.console.writeOut(L"No duplicate files in " + archive + L"\n");
    return 0;
  }
  std::wstring text;
  for (const DuplicateGroup& group : report->groups) {
    // Each group prints a header line with group.size and the number of paths, then one indented
    // line per path.
    text += L"  " + formatSize(group.size) + L" x" + decimal(uint64_t(group.paths.size())) + L"\n";
    for (const std::wstring& path : group.paths) text += L"      " + shownText(path) + L"\n";
  }
  text += decimal(uint64_t(report->groups.size())) + L" groups, " + decimal(report->redundantCopies) +
          L" redundant copies, " + formatSize(report->reclaimableBytes) + L" reclaimable\n";
  // Empty files are left out of the counts above, as the printed note says.
  text += L"  empty files are not counted: they reclaim nothing\n";
  environment.console.writeOut(text);
  return 0;
}

// All refusals that need no file contents come before refuseForeignArchive and the password
// lookup, so no password is asked for a command that would be refused.
int runIncremental(const CommandLine& line, const Environment& environment) {
  if (line.inputs.empty()) return refuse(environment, L"'inc' needs at least one source file or folder");
  if (line.base.empty()) return refuse(environment, L"'inc' needs a reference archive (--base <ref.zeb>)");
  if (line.output.empty()) return refuse(environment, L"'inc' needs an output archive (-o <archive.zeb>)");
  // Writing the increment over the base would destroy the reference it is compared against.
  if (sameFile(line.output, line.base)) {
    return refuse(environment, L"the output " + line.output + L" is the reference archive " + line.base +
                                   L"; the increment would replace it. Choose another output name.");
  }
  if (const std::wstring* source = inputAtOutput(line.output, line.inputs)) {
    return refuseOutputOverSource(environment, line.output, *source);
  }
  if (const std::wstring refusal = unwrittenFormatRefusal(line); !refusal.empty()) return refuse(environment, refusal);
  // The kind comes from the output name, so "out.zip" is refused here and the user is pointed to
  // 'c'.
  if (const ArchiveKind kind = createdKind(line); kind != ArchiveKind::zeb) {
    return refuse(environment, L"'inc' writes only .zeb archives, not " +
                                   std::wstring(environment.engine.archiveKindName(kind)) +
                                   L". Name the output .zeb, or write the archive with 'c'.");
  }
  if (const int refused = refuseForeignArchive(environment, L"inc", line.base)) return refused;
  // This password opens the base. It may also seal the new archive, as the branches below decide.
  const Result<Password> password = passwordForOpening(line, line.base, environment.engine, environment.passwords);
  if (password.failed()) return reportArchiveFailure(line, environment, password.failure(), line.base);
  // A copy, since line is const and the password may be set below.
  CompressionOptions options = line.compression;
  if (line.encrypt) {
    // A password read from standard input is the one line there is: it serves the new archive too.
    if (line.passwordStdin) {
      options.password = password.value();
    } else {
      // With --encrypt and a console, the new archive gets a password of its own, entered
      // separately.
      Result<SecureBytes> chosen = promptNewPassword(environment.passwords);
      if (chosen.failed()) return printError(environment.console, chosen.failure());
      // The shared pointer holds the new password's bytes.
      options.password = std::make_shared<const SecureBytes>(std::move(chosen).value());
    }
  } else if (baseIsEncrypted(line, environment, password.value())) {
    // The changed files are the base's secrets too: without --encrypt asking for a password of its
    // own, the increment is sealed with the base's.
    options.password = password.value();
  }
  // Known only now: whether the increment gets a password, of its own or the base's.
  if (line.wasGiven(L"--kdf-iterations") && !options.password) return refuse(environment, kWorkFactorWithoutPassword);
  // The base password and the increment's own options go in separately: one reads the reference
  // and the other writes the output.
  const Result<IncrementalResult> result = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return createIncrementalArchive(environment.engine, line.inputs, line.base, line.output, options, password.value(),
                                    line.deep, progress);
  });
  // Failures are reported against the base path, which the call reads.
  if (result.failed()) return reportArchiveFailure(line, environment, result.failure(), line.base);
  // The recovery record is added after the archive is written. If adding it fails, the archive
  // stays and its report is not printed.
  const Result<std::wstring> recoveryLine = addRequestedRecoveryRecord(line, environment);
  if (recoveryLine.failed()) return printError(environment.console, recoveryLine.failure());
  std::wstring text = L"Created " + line.output + L"\n" + L"  " + decimal(result->changed) + L" changed, " +
                      decimal(result->unchanged) + L" unchanged, " + decimal(result->gone) +
                      L" gone since the reference\n" + L"  " + formatSize(result->stats.archiveBytes) +
                      L" written in " + fixedDecimals(result->stats.seconds, 3) + L" s\n";
  // Files gone since the reference are only counted, and the printed note says they stay after
  // extracting the base and then this archive.
  if (result->gone != 0) {
    text +=
        L"  deletions cannot be recorded in a standalone archive; extracting the base then this one leaves them "
        L"in place\n";
  }
  environment.console.writeOut(text + recoveryLine.value());
  // The report is printed first. The exit code then comes from warnAboutChangedSources, given the
  // write statistics.
  return warnAboutChangedSources(environment, result->stats);
}

}  // namespace tolzeb::cli
