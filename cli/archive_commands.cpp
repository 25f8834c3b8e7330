/*
 * Implements the command line's create, extract, list and test commands on top of the engine calls
 * in the Environment. runCreate picks the archive kind from --format or the output's ending,
 * refuses endings zeb does not write and outputs that would overwrite a source, then hands off to
 * createZeb (password and recovery record) or createForeign (zip, 7z, tar, tar.gz). The read
 * commands first detect the kind from the file's content through archiveToRead, which asks for a
 * password only for a .zeb. Each then runs its engine call under withProgress and prints a report.
 * The exit code is 0, or 1 when warnings were printed, or a failure's code.
 */
#include "cli/archive_commands.h"

#include <algorithm>
#include <memory>
#include <string>

#include "cli/command_support.h"
#include "cli/console_progress.h"
#include "cli/display_text.h"
#include "cli/exit_code.h"
#include "cli/option_use.h"
#include "cli/password.h"
#include "cli/report_format.h"
#include "engine/core/bytes.h"
#include "engine/core/shown_text.h"

namespace tolzeb::cli {
namespace {

// Size of each solid block in a created 7z, 64 MiB; passed as is to createSevenZip.
constexpr uint64_t kSevenZipSolidBlockSize = 64ull << 20;

// Endings (lower case) of compressed streams and archives that zeb reads or knows of but does not
// write.
constexpr std::wstring_view kUnwrittenEndings[] = {L".xz",   L".txz", L".bz2", L".tbz", L".tbz2", L".zst",
                                                   L".tzst", L".gz",  L".rar", L".lz",  L".lzma", L".tlz",
                                                   L".lz4",  L".z",   L".cab", L".arj", L".lzh"};

// Only ASCII A to Z in `text` are folded, so `suffix` must already be lower case: "Backup.ZIP"
// ends with ".zip", but a suffix written ".ZIP" would never match.
bool endsWithIgnoringCase(const std::wstring& text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    wchar_t c = text[text.size() - suffix.size() + i];
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Level for the foreign formats: lightning 1, compact 9, and balanced falls out of the switch to
// 6, as does any value the switch does not list.
int32_t levelForMode(CompressionMode mode) {
  switch (mode) {
    case CompressionMode::lightning:
      return 1;
    case CompressionMode::compact:
      return 9;
    case CompressionMode::balanced:
      break;
  }
  return 6;
}

// The four lines every creation report ends with, and the warnings about sources that grew while
// read. The exit code: 0, or 1 when there were such sources.
int reportCreationStats(const Environment& environment, const ArchiveStats& stats) {
  environment.console.writeOut(L"  " + decimal(stats.files) + L" files, " + decimal(stats.directories) + L" folders\n" +
                               L"  input  " + formatSize(stats.inputBytes) + L"\n" + L"  output " +
                               formatSize(stats.archiveBytes) + L" (" +
                               fixedDecimals(percentOf(stats.archiveBytes, stats.inputBytes), 1) + L"% of input)\n" +
                               L"  elapsed " + fixedDecimals(stats.seconds, 3) + L" s\n");
  // A nonzero `taken` means the engine lowered the dictionary below the level's size to stay
  // within the budget; zero means no cut and no line.
  if (const DictionaryCut& cut = stats.dictionaryCut; cut.taken != 0) {
    environment.console.writeOut(L"  dictionary " + formatSize(cut.taken) + L" instead of " + formatSize(cut.level) +
                                 L": the level's does not fit the memory budget of " + formatSize(cut.budget) + L"\n");
  }
  return warnAboutChangedSources(environment, stats);
}

// Refuses --kdf-iterations without a password before any prompt, so the user is never asked for a
// password that the command then rejects.
int createZeb(const CommandLine& line, const Environment& environment) {
  CompressionOptions options = line.compression;
  if (line.wasGiven(L"--kdf-iterations") && !line.encrypt && !line.passwordStdin) {
    return refuse(environment, kWorkFactorWithoutPassword);
  }
  if (line.encrypt || line.passwordStdin) {
    Result<SecureBytes> password =
        line.passwordStdin ? environment.passwords.standardInput() : promptNewPassword(environment.passwords);
    if (password.failed()) return printError(environment.console, password.failure());
    // Held behind a shared pointer to const, so the options and whatever the engine hands it to
    // share one copy of the password.
    options.password = std::make_shared<const SecureBytes>(std::move(password).value());
  }

  const Result<ArchiveStats> stats = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.createArchive(line.inputs, line.output, options, progress);
  });
  if (stats.failed()) return printError(environment.console, stats.failure());

  // The record is added only after the archive is fully written, since it protects the finished
  // output; if this fails, the error is reported although the archive already exists.
  const Result<std::wstring> recoveryLine = addRequestedRecoveryRecord(line, environment);
  if (recoveryLine.failed()) return printError(environment.console, recoveryLine.failure());

  environment.console.writeOut(L"Created " + line.output + L"\n");
  const int exitCode = reportCreationStats(environment, stats.value());
  // Empty when no record was asked for, so it can be written in every case.
  environment.console.writeOut(recoveryLine.value());
  return exitCode;
}

// Refuses any password first, then any option the format cannot carry, before a single byte of
// output is written.
int createForeign(const CommandLine& line, const Environment& environment, ArchiveKind kind) {
  const std::wstring name = environment.engine.archiveKindName(kind);
  if (line.encrypt || line.passwordStdin) {
    return refuse(environment, L"a " + name +
                                   L" archive cannot be password-protected by TOLZEB. Each of these formats has its "
                                   L"own encryption and this build writes none of them; use a .zeb instead.");
  }
  if (const std::wstring refusal = optionTheFormatCannotCarry(line, kind, name); !refusal.empty()) {
    return refuse(environment, refusal);
  }
  const int32_t level = levelForMode(line.compression.mode);
  const Result<ArchiveStats> stats =
      withProgress(line, environment, [&](const ProgressCallback& progress) -> Result<ArchiveStats> {
        const EngineCalls& engine = environment.engine;
        switch (kind) {
          case ArchiveKind::zip:
            return engine.createZip(line.inputs, line.output, level, progress);
          case ArchiveKind::sevenZip:
            return engine.createSevenZip(line.inputs, line.output, level, kSevenZipSolidBlockSize, progress,
                                         line.compression.threads, line.compression.memoryBudget);
          // Covers both tar kinds; the bool chooses gzip, true only for tarGz.
          default:
            return engine.createTar(line.inputs, line.output, kind == ArchiveKind::tarGz, level, progress);
        }
      });
  if (stats.failed()) return printError(environment.console, stats.failure());
  // Only when asked for: re-reading is not these formats' default.
  if (line.wasGiven(L"--verify") && line.compression.verifyAfterWrite) {
    // Only a failure of the re-read matters; its stats are dropped and the report shows the
    // creation's.
    const Result<ArchiveStats> reread = withProgress(line, environment, [&](const ProgressCallback& progress) {
      return environment.engine.testAnyArchive(line.output, kind, line.extract, progress);
    });
    if (reread.failed()) return printError(environment.console, reread.failure());
  }
  environment.console.writeOut(L"Created " + line.output + L" (" + name + L")\n");
  // No recovery record is offered here: only createZeb calls addRequestedRecoveryRecord.
  return reportCreationStats(environment, stats.value());
}

// What the archive holds that TOLZEB does not create, one line per kind; empty when nothing. `Counts` is
// ArchiveStats or ArchiveListing.
template <typename Counts>
std::wstring skippedNote(const Counts& counts, const std::wstring& indent, const wchar_t* outcome) {
  std::wstring note;
  // Each kind adds a line only when its count is positive, with singular wording for exactly one:
  // 3 links with indent "  " and outcome "skipped" give "  3 links skipped: hard and symbolic
  // links are not extracted".
  if (const uint64_t links = counts.skippedLinks; links > 0) {
    note += indent + decimal(links) + (links == 1 ? L" link " : L" links ") + outcome +
            L": hard and symbolic links are not extracted\n";
  }
  if (const uint64_t special = counts.skippedSpecial; special > 0) {
    note += indent + decimal(special) + (special == 1 ? L" special entry " : L" special entries ") + outcome +
            L": devices, pipes and other special entries are not extracted\n";
  }
  if (const uint64_t nameless = counts.skippedNameless; nameless > 0) {
    note += indent + decimal(nameless) + (nameless == 1 ? L" file " : L" files ") + outcome +
            L": stored under the name \".\", the archive's own root, it has no name to be written under\n";
  }
  if (const uint64_t replaced = counts.replacedCopies; replaced > 0) {
    note += indent + decimal(replaced) + (replaced == 1 ? L" earlier copy " : L" earlier copies ") + outcome +
            L": a later entry of the same path replaces it\n";
  }
  return note;
}

// Each entry written under another name than its stored one, grouped by why.
std::wstring renamedNote(const std::vector<RenamedEntry>& renamed) {
  struct Group {
    RenameReason reason;
    const wchar_t* why;
  };
  // The table's order is the order the groups appear in the note; a reason absent from it is never
  // shown.
  static constexpr Group kGroups[] = {
      {RenameReason::windowsCannotHold, L"Windows cannot hold the stored name"},
      {RenameReason::nameTaken, L"another entry has the same name on Windows"},
      {RenameReason::fromRoot, L"the stored name starts at a root; written below the destination"},
  };
  std::wstring note;
  for (const Group& group : kGroups) {
    // Counted first so that each group's heading line, with its count, comes before its entries;
    // the list is walked twice per group.
    const uint64_t count = uint64_t(std::count_if(
        renamed.begin(), renamed.end(), [&](const RenamedEntry& entry) { return entry.reason == group.reason; }));
    if (count == 0) continue;
    note += L"  " + decimal(count) + (count == 1 ? L" entry" : L" entries") + L" renamed: " + group.why + L"\n";
    for (const RenamedEntry& entry : renamed) {
      if (entry.reason == group.reason)
        note += L"    " + shownText(entry.path) + L" -> " + shownText(entry.writtenAs) + L"\n";
    }
  }
  return note;
}

// A warning on standard error for each entry extraction could not place; 1 when there was one.
int warnAboutUnplacedEntries(const Environment& environment, const ArchiveStats& stats) {
  // Returns 0 when nothing was left unplaced, so the caller can take the maximum with the other
  // warnings' codes.
  if (stats.unplaced.empty()) return 0;
  std::wstring warning;
  for (const std::wstring& path : stats.unplaced) {
    warning += L"Warning: " + shownText(path) +
               L" was not extracted: under names Windows can hold, its path would be longer than 32768 characters\n";
  }
  environment.console.writeErr(warning);
  return 1;
}

// A warning on standard error for each file extracted without the time or attributes the archive
// gives it; 1 when there was one.
int warnAboutUnstampedFiles(const Environment& environment, const ArchiveStats& stats) {
  if (stats.unstamped.empty()) return 0;
  std::wstring warning;
  // Only the reason text is printed, once per file.
  for (const UnstampedFile& file : stats.unstamped)
    warning += L"Warning: " + shownText(file.reason) + L"; the file stays without its stored time and attributes\n";
  environment.console.writeErr(warning);
  return 1;
}

// The files the skip policy left out, because files of their names were there.
std::wstring skippedExistingNote(uint64_t skipped) {
  // Empty when none were skipped, so the report gets no line.
  if (skipped == 0) return {};
  return L"  " + decimal(skipped) +
         (skipped == 1 ? L" file skipped: a file of that name was already there\n"
                       : L" files skipped: files of those names were already there\n");
}

// What a listing shows before its entries: the archive, its format and the table's heading.
std::wstring listingHead(const Environment& environment, const std::wstring& archive, ArchiveKind kind,
                         const ArchiveListing& head, uint64_t entryCount) {
  std::wstring text = L"Archive: " + archive + L"\n";
  // A .zeb shows its format version and chunk layout; other kinds show their name and entry count
  // instead.
  if (kind == ArchiveKind::zeb) {
    text += L"Format:  v" + decimal(uint32_t(head.versionMajor)) + L"." + decimal(uint32_t(head.versionMinor)) + L", " +
            decimal(head.chunkCount) + L" blocks of up to " + formatSize(head.chunkSize) + L"\n";
  } else {
    text += L"Format:  " + std::wstring(environment.engine.archiveKindName(kind)) + L", " + decimal(entryCount) +
            L" entries\n";
  }
  // The column widths, 20 and 14, match those formatListedLine pads to.
  text += L"\n" + padRight(L"Modified", 20) + L" " + padLeft(L"Size", 14) + L"  Name\n";
  text += std::wstring(20, L'-') + L" " + std::wstring(14, L'-') + L"  " + std::wstring(24, L'-') + L"\n";
  return text;
}

// One entry's line of a listing, into `line`, which is reused from entry to entry: a listing of
// long paths would otherwise copy each path several times on its way out.
void formatListedLine(std::wstring& line, const ListedEntry& entry) {
  // Assignment, not append: it clears the previous entry's text while keeping the string's
  // capacity.
  line = padRight(formatLocalTime(entry.modified), 20);
  line += L' ';
  line += padLeft(entry.isDirectory ? std::wstring(L"<DIR>") : decimal(entry.size), 14);
  line += L"  ";
  appendShownText(line, entry.path);
  // A trailing "/" marks a folder, whose size column already reads <DIR>.
  line += entry.isDirectory ? L"/\n" : L"\n";
}

// An archive about to be read: its kind and the password it needs.
struct ArchiveToRead {
  ArchiveKind kind = ArchiveKind::zeb;
  Password password;  // null for a foreign archive, which this system never encrypts
};

// The kind by the file's first bytes, then the password, asked for only for a .zeb. A file that
// cannot be read (a missing one, say) is reported as such, not as "no archive": scripts tell the
// two apart by the exit code.
Result<ArchiveToRead> archiveToRead(const CommandLine& line, const Environment& environment,
                                    const std::wstring& archive) {
  ArchiveToRead opened;
  // The kind is known before any password is sought, so a non-zeb file, or one that cannot be
  // read, is answered without a prompt.
  TOLZEB_ASSIGN_OR_RETURN(opened.kind, environment.engine.detectArchiveKind(archive));
  if (opened.kind == ArchiveKind::zeb) {
    TOLZEB_ASSIGN_OR_RETURN(opened.password,
                            passwordForOpening(line, archive, environment.engine, environment.passwords));
  }
  return opened;
}

void reportChecked(const Environment& environment, const ArchiveStats& stats) {
  // The entries the check passed over are named with "not checked".
  environment.console.writeOut(L"  " + decimal(stats.entries) + L" entries, " + formatSize(stats.inputBytes) +
                               L" checked in " + fixedDecimals(stats.seconds, 3) + L" s\n" +
                               skippedNote(stats, L"  ", L"not checked"));
}

// The data of `archive` tested whole: its recovery record is checked too, since a record that is
// itself damaged would fail the user on the day it is needed. Exit 3 when it is damaged.
int reportRecoveryRecord(const CommandLine& line, const Environment& environment, const std::wstring& archive) {
  const Result<RecoveryOutlook> outlook = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.recoveryOutlook(archive, progress);
  });
  if (outlook.failed()) return printError(environment.console, outlook.failure());
  // A whole record leaves the exit code at 0 after the test's success.
  if (!outlook->recordDamaged) return 0;
  // An unreadable record points the user to protect, which writes a new one; a merely damaged one
  // points to repair, which restores it.
  environment.console.writeErr(
      outlook->recordUnreadable
          ? L"zeb: the archive's data is whole, but its recovery record is damaged beyond use and protects "
            L"nothing; a new one replaces it: zeb protect " +
                typedArgument(archive) + L"\n"
          : L"zeb: the archive's data is whole, but its recovery record is damaged, so its protection is not; "
            L"zeb repair " +
                typedArgument(archive) + L" restores the record\n");
  return exitCodeFor(StatusCode::corrupt_archive);
}

}  // namespace

// Collects every changed path into one write to standard error; 0 when there were none, else 1.
int warnAboutChangedSources(const Environment& environment, const ArchiveStats& stats) {
  if (stats.changedWhileRead.empty()) return 0;
  std::wstring warning;
  for (const std::wstring& path : stats.changedWhileRead) {
    warning +=
        L"Warning: " + shownText(path) + L" changed while it was read; its copy in the archive may be inconsistent\n";
  }
  environment.console.writeErr(warning);
  return 1;
}

Result<std::wstring> addRequestedRecoveryRecord(const CommandLine& line, const Environment& environment) {
  // No record asked for: an empty line and no engine call.
  if (line.recoveryPercent == 0) return std::wstring();
  const Result<RecoveryReport> record = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.protectArchive(line.output, line.recoveryPercent, progress);
  });
  if (record.failed()) return record.failure();
  const RecoveryLayout& layout = record->layout;
  // Record size is shown as a share of the protected length: a 5 MiB record over 100 MiB reads
  // "5.0% of the archive".
  return L"  recovery record " + formatSize(layout.recordSize) + L" (" +
         fixedDecimals(percentOf(layout.recordSize, layout.protectedLength), 1) +
         L"% of the archive), survives losing any " + decimal(layout.parityShards) + L" shards per group\n";
}

// An explicit --format wins over the output's ending; any --format text not matched here gives a
// .zeb.
ArchiveKind createdKind(const CommandLine& line) {
  if (!line.format.empty()) {
    if (line.format == L"zip") return ArchiveKind::zip;
    if (line.format == L"7z") return ArchiveKind::sevenZip;
    if (line.format == L"tar") return ArchiveKind::tar;
    if (line.format == L"tar.gz" || line.format == L"tgz") return ArchiveKind::tarGz;
    return ArchiveKind::zeb;
  }
  if (endsWithIgnoringCase(line.output, L".zip")) return ArchiveKind::zip;
  if (endsWithIgnoringCase(line.output, L".7z")) return ArchiveKind::sevenZip;
  // Both ".tar.gz" and ".tgz" give tar.gz.
  if (endsWithIgnoringCase(line.output, L".tar.gz") || endsWithIgnoringCase(line.output, L".tgz")) {
    return ArchiveKind::tarGz;
  }
  if (endsWithIgnoringCase(line.output, L".tar")) return ArchiveKind::tar;
  return ArchiveKind::zeb;
}

// Refuses only when no --format was given, the ending does not pick a written kind and the name
// does not end in ".zeb". Example: "data.tar.xz" yields zeb from createdKind, then matches ".xz"
// and is refused. The ending quoted in the message keeps the output's own case, so "A.GZ" is shown
// as ".GZ".
std::wstring unwrittenFormatRefusal(const CommandLine& line) {
  // A ".tar.gz" also ends in ".gz": the endings of the formats zeb writes are looked at first.
  if (!line.format.empty() || createdKind(line) != ArchiveKind::zeb || endsWithIgnoringCase(line.output, L".zeb"))
    return {};
  for (const std::wstring_view ending : kUnwrittenEndings) {
    if (!endsWithIgnoringCase(line.output, ending)) continue;
    return L"the output name " + line.output + L" ends in " + line.output.substr(line.output.size() - ending.size()) +
           L", a format zeb does not write. It writes .zeb, .zip, .7z, .tar and .tar.gz (or .tgz); give the output "
           L"one of these endings, or choose the format with --format.";
  }
  return {};
}

// Every check runs before the kind is dispatched, so a refused command never starts writing an
// archive.
int runCreate(const CommandLine& line, const Environment& environment) {
  if (line.inputs.empty()) return refuse(environment, L"'c' needs at least one source file or folder");
  if (line.output.empty()) return refuse(environment, L"'c' needs an output archive (-o <archive.zeb>)");
  if (const std::wstring refusal = unwrittenFormatRefusal(line); !refusal.empty()) return refuse(environment, refusal);
  if (const std::wstring* source = inputAtOutput(line.output, line.inputs)) {
    return refuseOutputOverSource(environment, line.output, *source);
  }
  const ArchiveKind kind = createdKind(line);
  if (kind == ArchiveKind::zeb) return createZeb(line, environment);
  return createForeign(line, environment, kind);
}

int runExtract(const CommandLine& line, const Environment& environment) {
  if (line.inputs.size() != 1) return refuse(environment, L"'x' needs exactly one archive path");
  if (line.output.empty()) return refuse(environment, L"'x' needs a destination (-o <directory>)");
  const std::wstring& archive = line.inputs[0];
  ExtractOptions options = line.extract;
  Result<ArchiveToRead> opened = archiveToRead(line, environment, archive);
  if (opened.failed()) return reportArchiveFailure(line, environment, opened.failure(), archive);
  const ArchiveKind kind = opened->kind;
  // Moved, not copied: `opened` is not read after this.
  options.password = std::move(opened->password);
  const Result<ArchiveStats> stats = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.extractAnyArchive(archive, kind, line.output, {}, options, progress);
  });
  if (stats.failed()) return reportArchiveFailure(line, environment, stats.failure(), archive);
  environment.console.writeOut(L"Extracted to " + line.output + L"\n" + L"  " + decimal(stats->files) + L" files, " +
                               decimal(stats->directories) + L" folders, " + formatSize(stats->inputBytes) + L"\n" +
                               skippedExistingNote(stats->skippedExisting) +
                               skippedNote(stats.value(), L"  ", L"skipped") + renamedNote(stats->renamed) +
                               L"  elapsed " + fixedDecimals(stats->seconds, 3) + L" s\n");
  // Both warnings are printed: the first call runs on its own line before the second, and the code
  // is 1 when either found something.
  const int unplaced = warnAboutUnplacedEntries(environment, stats.value());
  return std::max(unplaced, warnAboutUnstampedFiles(environment, stats.value()));
}

int runList(const CommandLine& line, const Environment& environment) {
  if (line.inputs.size() != 1) return refuse(environment, L"'l' needs exactly one archive path");
  const std::wstring& archive = line.inputs[0];
  const Result<ArchiveToRead> opened = archiveToRead(line, environment, archive);
  if (opened.failed()) return reportArchiveFailure(line, environment, opened.failure(), archive);
  const ArchiveKind kind = opened->kind;
  const Password& password = opened->password;
  // Reading the archive's directory is shown on the progress line. Once the reader holds it, the
  // line ends as a whole listing's would and each entry is printed as the reader walks to it, so
  // that no name is held twice; printing shows no line but still answers Ctrl+C.
  ConsoleProgress reading(!line.quiet, environment.console, environment.tick, environment.interrupted);
  // Never shows a line; it exists so that the printing stage still returns false on Ctrl+C and the
  // walk stops.
  ConsoleProgress printing(false, environment.console, environment.tick, environment.interrupted);
  const ProgressCallback shown = reading.callback();
  const ProgressCallback unshown = printing.callback();
  bool printingEntries = false;
  ProgressCallback progress;
  // When neither stage has a callback, `progress` stays empty.
  if (shown || unshown) {
    progress = [&](const Progress& report) {
      // An empty callback for the current stage means carry on.
      const ProgressCallback& current = printingEntries ? unshown : shown;
      return !current || current(report);
    };
  }
  // Timed by the environment's clock, so that the line's rate is the caller's to fix.
  const uint64_t startTick = environment.tick();
  ArchiveListing head;
  uint64_t entryCount = 0;
  std::wstring entryLine;
  const ListingWalk walk{
      .begin =
          [&](const ArchiveListing& walkedHead, uint64_t count) {
            head = walkedHead;
            entryCount = count;
            // Cancelling here stops the walk before the heading is printed.
            if (shown && !shown(listedProgress(head, entryCount, double(environment.tick() - startTick) / 1000)))
              return Status(StatusCode::canceled, L"Listing canceled");
            // Finishing the reading line before the heading keeps the listing from being written
            // over the progress line.
            reading.finish();
            printingEntries = true;
            environment.console.writeOut(listingHead(environment, archive, kind, head, entryCount));
            return Status();
          },
      .entry =
          [&](ListedEntry&& entry) {
            // Each entry is written as soon as the walk reaches it; nothing is kept between
            // entries except the reused line buffer.
            formatListedLine(entryLine, entry);
            environment.console.writeOut(entryLine);
            return Status();
          }};
  const Status walked = environment.engine.walkAnyArchive(archive, kind, password, progress, walk);
  // When the walk fails before `begin` ran, the reading line is still ended, so the error does not
  // land on it.
  if (!printingEntries) reading.finish();
  if (walked.failed()) return reportArchiveFailure(line, environment, walked.failure(), archive);
  // Only reached after a full walk, so `head` and `entryCount` are those `begin` received.
  environment.console.writeOut(L"\n" + decimal(entryCount) + L" entries, " + formatSize(head.totalBytes) +
                               L" uncompressed, archive " + formatSize(head.archiveBytes) + L"\n" +
                               skippedNote(head, L"", L"not listed"));
  // Listed in full, but its files cannot be extracted as it stands.
  if (head.dictionaryDamage) return reportArchiveFailure(line, environment, *head.dictionaryDamage, archive);
  return 0;
}

// `verify` only picks between verifyArchive and testArchive for a .zeb and names the command in
// the refusal; foreign kinds are tested the same way either way.
int runTest(const CommandLine& line, const Environment& environment, bool verify) {
  if (line.inputs.size() != 1) {
    return refuse(environment, std::wstring(L"'") + (verify ? L"v" : L"t") + L"' needs exactly one archive path");
  }
  const std::wstring& archive = line.inputs[0];
  const Result<ArchiveToRead> opened = archiveToRead(line, environment, archive);
  if (opened.failed()) return reportArchiveFailure(line, environment, opened.failure(), archive);
  const ArchiveKind kind = opened->kind;
  const Password& password = opened->password;
  if (kind == ArchiveKind::zeb) {
    // The two engine members are called with the same arguments, so either can be bound here.
    const auto& fullTest = verify ? environment.engine.verifyArchive : environment.engine.testArchive;
    const Result<ArchiveStats> stats = withProgress(line, environment, [&](const ProgressCallback& progress) {
      return fullTest(archive, progress, line.checkThreads, line.checkMemory, password);
    });
    if (stats.failed()) return reportArchiveFailure(line, environment, stats.failure(), archive);
    environment.console.writeOut(archive + L": OK\n");
    reportChecked(environment, stats.value());
    // A .zeb's exit code comes from its recovery record, 0 or the corrupt-archive code.
    return reportRecoveryRecord(line, environment, archive);
  }
  const Result<ArchiveStats> stats = withProgress(line, environment, [&](const ProgressCallback& progress) {
    return environment.engine.testAnyArchive(archive, kind, line.extract, progress);
  });
  if (stats.failed()) return reportArchiveFailure(line, environment, stats.failure(), archive);
  environment.console.writeOut(archive + L": OK (" + environment.engine.archiveKindName(kind) + L")\n");
  reportChecked(environment, stats.value());
  // Foreign kinds carry no recovery record, so a passed test is always 0.
  return 0;
}

}  // namespace tolzeb::cli
