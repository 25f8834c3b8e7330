/*
 * Runs the zeb command line through runZeb against a FakeWorld, which records each archive call,
 * prompt, standard input read and console text, and returns preset kinds, stats, listings or
 * failures. Each test checks the exit code, the exact report and warning text, and that refused
 * commands make no call and read nothing. Case tables cover argument checks, the choice of archive
 * kind, passwords, foreign formats, summaries of skipped and renamed entries, listings, tests and
 * progress lines. The expected codes map as follows: 0 success, 1 warning, 2 usage or password
 * mismatch, 3 corrupt or unsafe, 4 wrong password, 5 input/output failure, 6 canceled.
 */
#include "cli/archive_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/report_format.h"
#include "cli/zeb.h"
#include "cli_test_support.h"
#include "engine/core/text.h"
#include "support/utf8_text.h"

namespace tolzeb::cli {
namespace {

using testing::bytesOf;
using testing::FakeWorld;
using testing::textOf;

using tolzeb::testing::utf8Of;

// 3 MiB in and 1 MiB out print as "33.3% of input", and 1.25 s prints as "1.250 s". The 12 entries
// appear only in the test command's summary.
ArchiveStats sampleStats() {
  ArchiveStats stats;
  stats.entries = 12;
  stats.files = 10;
  stats.directories = 2;
  stats.inputBytes = 3 << 20;
  stats.archiveBytes = 1 << 20;
  stats.seconds = 1.25;
  return stats;
}

TEST(ArchiveCommands, RefuseMissingArguments) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring err;
  };
  // Each case lacks one required argument and expects exit 2 with its own message. The "--quiet"
  // case shows that sources are checked before the output option.
  const Case cases[] = {
      {{L"c"}, L"zeb: 'c' needs at least one source file or folder\n"},
      {{L"c", L"--quiet"}, L"zeb: 'c' needs at least one source file or folder\n"},  // inputs are checked first
      {{L"c", L"src"}, L"zeb: 'c' needs an output archive (-o <archive.zeb>)\n"},
      {{L"x", L"-o", L"dir"}, L"zeb: 'x' needs exactly one archive path\n"},
      {{L"x", L"a", L"b", L"-o", L"dir"}, L"zeb: 'x' needs exactly one archive path\n"},
      {{L"x", L"a.zeb"}, L"zeb: 'x' needs a destination (-o <directory>)\n"},
      {{L"l"}, L"zeb: 'l' needs exactly one archive path\n"},
      {{L"l", L"a", L"b"}, L"zeb: 'l' needs exactly one archive path\n"},
      {{L"t"}, L"zeb: 't' needs exactly one archive path\n"},
      {{L"v", L"a", L"b"}, L"zeb: 'v' needs exactly one archive path\n"},
  };
  // A fresh world for each case, so calls and stdinReads start empty.
  for (const Case& c : cases) {
    FakeWorld world;
    EXPECT_EQ(runZeb(c.args, world.environment()), 2) << utf8Of(c.err);
    EXPECT_EQ(world.console.err, c.err);
    EXPECT_TRUE(world.calls.empty()) << utf8Of(c.err);
    EXPECT_EQ(world.stdinReads, 0);
  }
}

TEST(CreatedKind, FormatWordFirstThenTheNameEnding) {
  struct Case {
    const wchar_t* output;
    const wchar_t* format;
    ArchiveKind kind;
  };
  // A non-empty format word wins over the name ending, and endings match in any case. A lone
  // ".gz", a bare "zip" and no ending all fall back to zeb.
  const Case cases[] = {
      {L"a.zeb", L"", ArchiveKind::zeb},       {L"a.ZIP", L"", ArchiveKind::zip},
      {L"a.7Z", L"", ArchiveKind::sevenZip},   {L"a.Tar.Gz", L"", ArchiveKind::tarGz},
      {L"a.tgz", L"", ArchiveKind::tarGz},     {L"a.tar", L"", ArchiveKind::tar},
      {L"a.gz", L"", ArchiveKind::zeb},        {L"zip", L"", ArchiveKind::zeb},
      {L"a", L"", ArchiveKind::zeb},           {L"a.zip", L"zeb", ArchiveKind::zeb},
      {L"a.zeb", L"zip", ArchiveKind::zip},    {L"a", L"7z", ArchiveKind::sevenZip},
      {L"a", L"tar", ArchiveKind::tar},        {L"a.tar", L"tgz", ArchiveKind::tarGz},
      {L"a", L"tar.gz", ArchiveKind::tarGz},
  };
  for (const Case& c : cases) {
    CommandLine line;
    line.output = c.output;
    line.format = c.format;
    EXPECT_EQ(createdKind(line), c.kind) << utf8Of(c.output) << " " << utf8Of(c.format);
  }
}

TEST(CreateCommand, ZebReportWithRecoveryRecord) {
  FakeWorld world;
  world.stats = sampleStats();
  // 52429 recovery bytes against the 1 MiB archive give "51.20 KiB" (52429 / 1024) and "5.0% of
  // the archive" in the expected report.
  world.recovery = RecoveryReport{RecoveryLayout{5, 1 << 20, 4096, 1, 10, 3, 52429}};
  // The output is named out.zip, but "--format zeb" makes it a zeb, so protectArchive follows
  // createArchive with the level 5.
  EXPECT_EQ(runZeb({L"c", L"src", L"-o", L"out.zip", L"--format", L"zeb", L"--recovery", L"5", L"--quiet"},
                   world.environment()),
            0);
  EXPECT_EQ(world.calls, (std::vector<std::wstring>{L"createArchive out.zip", L"protectArchive out.zip 5"}));
  EXPECT_FALSE(world.createdWith.password);
  EXPECT_EQ(world.console.out,
            L"Created out.zip\n"
            L"  10 files, 2 folders\n"
            L"  input  3.00 MiB\n"
            L"  output 1.00 MiB (33.3% of input)\n"
            L"  elapsed 1.250 s\n"
            L"  recovery record 51.20 KiB (5.0% of the archive), survives losing any 3 shards per group\n");
  EXPECT_EQ(world.console.err, L"");
}

TEST(CreateCommand, EmptyInputShowsZeroPercent) {
  FakeWorld world;
  EXPECT_EQ(runZeb({L"c", L"empty", L"-o", L"a.zeb", L"--quiet"}, world.environment()), 0);
  // With no input bytes the share prints as 0.0% rather than coming from a division by zero.
  EXPECT_NE(world.console.out.find(L"  output 0 B (0.0% of input)\n"), std::wstring::npos);
}

TEST(CreateCommand, FailedRecoveryRecordKeepsTheArchiveAndPrintsNoReport) {
  FakeWorld world;
  world.recovery = makeFailure(StatusCode::io_failure, L"Write failed on out.zeb");
  // The archive call succeeded but protection failed, so the run exits 5 and prints the error with
  // no report.
  EXPECT_EQ(runZeb({L"c", L"src", L"-o", L"out.zeb", L"--recovery", L"10", L"--quiet"}, world.environment()), 5);
  EXPECT_EQ(world.console.out, L"");
  EXPECT_EQ(world.console.err, L"zeb: error 5: Write failed on out.zeb\n");
}

TEST(CreateCommand, PasswordsForANewZeb) {
  struct Case {
    std::vector<std::wstring> args;
    std::vector<std::string> typed;  // console answers in order
    std::string piped;               // standard input answer, if any
    int exitCode;
    std::string passwordUsed;  // "<none>" when the archive was not created
    std::vector<std::wstring> prompts;
  };
  // The second answer must match exactly; a different case or one extra character is a mismatch.
  const Case cases[] = {
      {{L"--encrypt"}, {"s3cret", "s3cret"}, "", 0, "s3cret", {L"Password: ", L"Repeat password: "}},
      {{L"--encrypt"}, {"s3cret", "s3creT"}, "", 2, "<none>", {L"Password: ", L"Repeat password: "}},
      {{L"--encrypt"}, {"s3cret", "s3cret1"}, "", 2, "<none>", {L"Password: ", L"Repeat password: "}},
      // --password-stdin alone encrypts, and wins over a prompt.
      {{L"--password-stdin"}, {}, "piped", 0, "piped", {}},
      {{L"--encrypt", L"--password-stdin"}, {}, "piped", 0, "piped", {}},
      {{}, {}, "", 0, "<none>", {}},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    for (const std::string& answer : c.typed) world.consoleAnswers.push_back(bytesOf(answer));
    if (!c.piped.empty()) world.stdinAnswers.push_back(bytesOf(c.piped));
    std::vector<std::wstring> args{L"c", L"src", L"-o", L"a.zeb", L"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const bool encrypting = !c.args.empty();  // a work factor is refused for an archive without a password
    if (encrypting) args.insert(args.end(), {L"--kdf-iterations", L"200000"});
    EXPECT_EQ(runZeb(args, world.environment()), c.exitCode) << c.passwordUsed;
    EXPECT_EQ(world.prompts, c.prompts);
    // Only the mismatch cases fail, so the else branch expects no calls and the mismatch message.
    if (c.exitCode == 0) {
      EXPECT_EQ(textOf(world.createdWith.password), c.passwordUsed);
      if (encrypting) {
        EXPECT_EQ(world.createdWith.kdfIterations, 200000u);
      }
    } else {
      EXPECT_TRUE(world.calls.empty());
      EXPECT_EQ(world.console.err, L"zeb: error 2: The two passwords do not match; nothing was written\n");
    }
  }
}

TEST(CreateCommand, ForeignFormats) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring call;
    int32_t level;
    std::wstring firstLine;
  };
  // The default level is 6, "lightning" gives 1 and "compact" gives 9. A tar.gz made through
  // "--format" goes through createTar and is labelled TAR.GZ.
  const Case cases[] = {
      {{L"-o", L"a.ZIP"}, L"createZip a.ZIP", 6, L"Created a.ZIP (ZIP)\n"},
      {{L"-o", L"a.zip", L"--mode", L"lightning"}, L"createZip a.zip", 1, L"Created a.zip (ZIP)\n"},
      {{L"-o", L"a.7z", L"--mode", L"compact"}, L"createSevenZip a.7z", 9, L"Created a.7z (7Z)\n"},
      {{L"-o", L"a.tar"}, L"createTar a.tar", 6, L"Created a.tar (TAR)\n"},
      {{L"-o", L"a", L"--format", L"tgz"}, L"createTar a", 6, L"Created a (TAR.GZ)\n"},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.stats = sampleStats();
    std::vector<std::wstring> args{L"c", L"src", L"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runZeb(args, world.environment()), 0);
    EXPECT_EQ(world.calls, std::vector<std::wstring>{c.call});
    EXPECT_EQ(world.levelSeen, c.level);
    EXPECT_EQ(world.console.out, c.firstLine +
                                     L"  10 files, 2 folders\n  input  3.00 MiB\n  output 1.00 MiB (33.3% of input)\n"
                                     L"  elapsed 1.250 s\n");
  }
  FakeWorld tgz;
  // The ".tgz" ending alone turns on gzip for the tar writer.
  EXPECT_EQ(runZeb({L"c", L"src", L"-o", L"a.tgz", L"--quiet"}, tgz.environment()), 0);
  EXPECT_TRUE(tgz.gzipSeen);
  FakeWorld sevenZip;
  EXPECT_EQ(runZeb({L"c", L"src", L"-o", L"a.7z", L"--quiet", L"--threads", L"3", L"--memory", L"1G"},
                   sevenZip.environment()),
            0);
  // With "--memory 1G" the expected 7z solid block is 64 MiB; threads and the budget of 1 << 30
  // pass through unchanged.
  EXPECT_EQ(sevenZip.solidBlockSeen, 64ull << 20);
  EXPECT_EQ(sevenZip.threadsSeen, 3u);
  EXPECT_EQ(sevenZip.memoryBudgetSeen, 1ull << 30);
}

// A source that changed while it was read may be archived part old and part new; every writer's run says so
// and ends with the warning exit code, its report whole.
TEST(CreateCommand, ASourceThatGrewWhileReadIsAWarning) {
  for (const wchar_t* output : {L"a.zeb", L"a.zip", L"a.7z", L"a.tar", L"a.tar.gz"}) {
    SCOPED_TRACE(utf8Of(output));
    FakeWorld world;
    ArchiveStats stats = sampleStats();
    stats.changedWhileRead = {L"src/log.txt"};
    world.stats = stats;
    // Exit 1 marks the warning, and the elapsed line shows the report was still printed in full.
    EXPECT_EQ(runZeb({L"c", L"src", L"-o", output, L"--quiet"}, world.environment()), 1);
    EXPECT_NE(world.console.out.find(L"  elapsed 1.250 s\n"), std::wstring::npos) << utf8Of(world.console.out);
    EXPECT_EQ(world.console.err,
              L"Warning: src/log.txt changed while it was read; its copy in the archive may be inconsistent\n");
  }
}

TEST(CreateCommand, ForeignFormatsRefuseAPasswordWithoutReadingOne) {
  for (const wchar_t* flag : {L"--encrypt", L"--password-stdin"}) {
    FakeWorld world;
    // The refusal comes before any prompt or standard input read, with exit 2.
    EXPECT_EQ(runZeb({L"c", L"src", L"-o", L"a.7z", flag}, world.environment()), 2);
    EXPECT_EQ(world.console.err,
              L"zeb: a 7Z archive cannot be password-protected by TOLZEB. Each of these formats has its own "
              L"encryption and this build writes none of them; use a .zeb instead.\n");
    EXPECT_EQ(world.stdinReads, 0);
    EXPECT_TRUE(world.prompts.empty());
    EXPECT_TRUE(world.calls.empty());
  }
}

TEST(ExtractCommand, AsksForAPasswordOnlyForAnEncryptedZeb) {
  struct Case {
    Result<ArchiveKind> kind;
    Result<bool> encrypted;
    bool passwordStdin;
    std::vector<std::wstring> calls;
    std::string passwordUsed;
    int stdinReads;
    int prompts;
  };
  // An encrypted zeb gets one console prompt after the probe. "--password-stdin" skips the probe
  // and reads standard input once. A ZIP reads neither, though it is marked encrypted.
  const Case cases[] = {
      {ArchiveKind::zeb, true, false,
       {L"detectArchiveKind a", L"probeZebArchive a", L"extractAnyArchive a out"}, "typed", 0, 1},
      {ArchiveKind::zeb, false, false, {L"detectArchiveKind a", L"probeZebArchive a", L"extractAnyArchive a out"},
       "<none>", 0, 0},
      // With --password-stdin a .zeb always reads standard input and is not probed.
      {ArchiveKind::zeb, false, true, {L"detectArchiveKind a", L"extractAnyArchive a out"}, "piped", 1, 0},
      // A foreign archive never reads standard input.
      {ArchiveKind::zip, true, true, {L"detectArchiveKind a", L"extractAnyArchive a out"}, "<none>", 0, 0},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.kind = c.kind;
    world.encrypted = c.encrypted;
    world.stats = sampleStats();
    // Both answers are queued in every case, so passwordSeen shows which source was read.
    world.consoleAnswers.push_back(bytesOf("typed"));
    world.stdinAnswers.push_back(bytesOf("piped"));
    std::vector<std::wstring> args{L"x", L"a", L"-o", L"out", L"--quiet", L"--overwrite", L"skip"};
    if (c.passwordStdin) args.push_back(L"--password-stdin");
    EXPECT_EQ(runZeb(args, world.environment()), 0);
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_EQ(textOf(world.passwordSeen), c.passwordUsed);
    EXPECT_EQ(world.stdinReads, c.stdinReads);
    EXPECT_EQ(int(world.prompts.size()), c.prompts);
    EXPECT_EQ(world.extractedWith.overwrite, OverwritePolicy::skip);
    EXPECT_EQ(world.console.out, L"Extracted to out\n  10 files, 2 folders, 3.00 MiB\n  elapsed 1.250 s\n");
  }
}

TEST(ExtractCommand, FailuresPrintTheStatusCodeAndExitWithItsMapping) {
  struct Case {
    Result<bool> encrypted;
    Result<ArchiveStats> stats;
    int exitCode;
    std::wstring err;
  };
  // Failures from probing and from extraction both print "error N" with the code's mapping. In the
  // last case the newline and the escape byte are printed as the Unicode control pictures U+240A
  // and U+241B.
  const Case cases[] = {
      {makeFailure(StatusCode::corrupt_archive, L"File is too small to be a .zeb archive"), sampleStats(), 3,
       L"zeb: error 3: File is too small to be a .zeb archive\n"},
      {false, makeFailure(StatusCode::authentication_failed, L"Wrong password"), 4, L"zeb: error 4: Wrong password\n"},
      {false, makeFailure(StatusCode::path_unsafe, L"Unsafe path"), 3, L"zeb: error 3: Unsafe path\n"},
      // A message that quotes a stored name stays one line that sends the terminal nothing.
      {false, makeFailure(StatusCode::corrupt_archive, L"ZIP lists the same path twice: a\nx\x1b[2J"), 3,
       L"zeb: error 3: ZIP lists the same path twice: a\x240Ax\x241B[2J\n"},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.encrypted = c.encrypted;
    world.stats = c.stats;
    EXPECT_EQ(runZeb({L"x", L"a", L"-o", L"out", L"--quiet"}, world.environment()), c.exitCode);
    EXPECT_EQ(world.console.err, c.err);
    EXPECT_EQ(world.console.out, L"");
  }
}

// Entries that are not created (tar links, devices, data named ".") are counted in every summary,
// never dropped without a word, and each entry written under another name is named.
TEST(ArchiveCommands, SummariesSayWhatWasSkippedAndWhy) {
  FakeWorld world;
  world.kind = ArchiveKind::tar;
  ArchiveStats stats = sampleStats();
  stats.skippedLinks = 2;
  stats.skippedSpecial = 1;
  stats.replacedCopies = 2;
  stats.skippedNameless = 1;
  stats.skippedExisting = 2000;
  // Renames are grouped by reason, each group keeping the given order. In the expected text the
  // group of three reads "entries" and the group of one reads "entry".
  stats.renamed = {{L"dir/a:b", L"dir/a_b", RenameReason::windowsCannotHold},
                   {L"README", L"README_", RenameReason::nameTaken},
                   {L"aux.c", L"aux_.c", RenameReason::windowsCannotHold},
                   {L"bell\x07\x1b[2J", L"bell__[2J", RenameReason::windowsCannotHold}};
  world.stats = stats;
  ArchiveListing listing;
  listing.skippedLinks = 1;
  listing.skippedSpecial = 3;
  listing.replacedCopies = 1;
  world.listing = listing;

  EXPECT_EQ(runZeb({L"x", L"a.tar", L"-o", L"out", L"--quiet"}, world.environment()), 0);
  // The expected order is existing files, links, special entries, nameless entries, replaced
  // copies, the rename groups, then the elapsed time.
  EXPECT_EQ(world.console.out,
            L"Extracted to out\n  10 files, 2 folders, 3.00 MiB\n"
            L"  2000 files skipped: files of those names were already there\n"
            L"  2 links skipped: hard and symbolic links are not extracted\n"
            L"  1 special entry skipped: devices, pipes and other special entries are not extracted\n"
            L"  1 file skipped: stored under the name \".\", the archive's own root, it has no name to be "
            L"written under\n"
            L"  2 earlier copies skipped: a later entry of the same path replaces it\n"
            L"  3 entries renamed: Windows cannot hold the stored name\n"
            L"    dir/a:b -> dir/a_b\n"
            L"    aux.c -> aux_.c\n"
            L"    bell\x2407\x241B[2J -> bell__[2J\n"
            L"  1 entry renamed: another entry has the same name on Windows\n"
            L"    README -> README_\n"
            L"  elapsed 1.250 s\n");
  EXPECT_EQ(world.console.err, L"");

  // An entry no name can place is named on standard error, and the run ends as one that warns.
  world.console.out.clear();
  world.stats->unplaced = {L"aux/deep\x1b[2J"};
  // Exit 1, because an unplaced entry turns the successful run into a warning.
  EXPECT_EQ(runZeb({L"x", L"a.tar", L"-o", L"out", L"--quiet"}, world.environment()), 1);
  EXPECT_EQ(world.console.err,
            L"Warning: aux/deep\x241B[2J was not extracted: under names Windows can hold, its path would be longer "
            L"than 32768 characters\n");
  world.stats->unplaced.clear();
  world.console.err.clear();

  // So is each file the file system would not give its time or attributes, named by the refusal.
  world.stats->skippedExisting = 1;
  // Each refusal message is printed with an added tail, and the escape byte in the second name is
  // shown as U+241B.
  world.stats->unstamped = {{L"out/a.txt", L"Cannot set times on 'out/a.txt': Access is denied. (0x00000005)"},
                            {L"out/b\x1b.txt", L"Cannot set times on 'out/b\x1b.txt': Access is denied. (0x00000005)"}};
  world.console.out.clear();
  EXPECT_EQ(runZeb({L"x", L"a.tar", L"-o", L"out", L"--quiet"}, world.environment()), 1);
  EXPECT_NE(world.console.out.find(L"  1 file skipped: a file of that name was already there\n"), std::wstring::npos)
      << utf8Of(world.console.out);
  EXPECT_EQ(world.console.err,
            L"Warning: Cannot set times on 'out/a.txt': Access is denied. (0x00000005); the file stays without its "
            L"stored time and attributes\n"
            L"Warning: Cannot set times on 'out/b\x241B.txt': Access is denied. (0x00000005); the file stays without "
            L"its stored time and attributes\n");
  world.stats->unstamped.clear();
  world.stats->skippedExisting = 0;
  world.console.err.clear();

  world.console.out.clear();
  // The list command takes its counts from the listing (1, 3, 1), not from the stats, and says
  // "not listed".
  EXPECT_EQ(runZeb({L"l", L"a.tar"}, world.environment()), 0);
  EXPECT_NE(world.console.out.find(L"\n0 entries, 0 B uncompressed, archive 0 B\n"
                                   L"1 link not listed: hard and symbolic links are not extracted\n"
                                   L"3 special entries not listed: devices, pipes and other special "
                                   L"entries are not extracted\n"
                                   L"1 earlier copy not listed: a later entry of the same path replaces it\n"),
            std::wstring::npos)
      << utf8Of(world.console.out);

  world.console.out.clear();
  // The test command reports the stats' 2 links with "not checked".
  EXPECT_EQ(runZeb({L"t", L"a.tar", L"--quiet"}, world.environment()), 0);
  EXPECT_NE(world.console.out.find(L"  2 links not checked: hard and symbolic links are not extracted\n"),
            std::wstring::npos)
      << utf8Of(world.console.out);
}

TEST(ListCommand, ZebAndForeignListings) {
  ArchiveListing listing;
  listing.versionMajor = 1;
  listing.versionMinor = 2;
  listing.chunkSize = 2 << 20;
  listing.chunkCount = 7;
  listing.totalBytes = 1536;
  listing.archiveBytes = 1000;
  listing.entries.push_back(ListedEntry{L"docs", true, 0, 0, 0, 0});
  listing.entries.push_back(ListedEntry{L"docs/a.txt", false, 1536, 132223104000000000ull, 0, 1});
  // The time column depends on the local time zone, so it is built with the same formatLocalTime
  // and padded to 20 characters.
  const std::wstring when = padRight(formatLocalTime(132223104000000000ull), 20);
  // The folder shows "-" and "<DIR>" with a trailing slash, and 1536 bytes print as 1.50 KiB.
  const std::wstring table = L"\nModified                       Size  Name\n"
                             L"-------------------- --------------  ------------------------\n"
                             L"-                             <DIR>  docs/\n" +
                             when + L"           1536  docs/a.txt\n" +
                             L"\n2 entries, 1.50 KiB uncompressed, archive 1000 B\n";
  struct Case {
    ArchiveKind kind;
    std::wstring formatLine;
  };
  // The zeb line comes from the version and block fields, with 2 << 20 printing as 2.00 MiB;
  // tar.gz shows the entry count instead.
  const Case cases[] = {
      {ArchiveKind::zeb, L"Format:  v1.2, 7 blocks of up to 2.00 MiB\n"},
      {ArchiveKind::tarGz, L"Format:  TAR.GZ, 2 entries\n"},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.kind = c.kind;
    world.listing = listing;
    // A single empty progress report, yet the expected line shows 100.00% and 2/2 items.
    world.progressReports.push_back(Progress{});
    // Each entry is out before the next is walked to: a listing never holds every name at once.
    world.entryWalked = [&world](const std::wstring& path) {
      const std::wstring& out = world.console.out;
      EXPECT_TRUE(out.ends_with(path + L"\n") || out.ends_with(path + L"/\n")) << utf8Of(out);
    };
    EXPECT_EQ(runZeb({L"l", L"a.bin"}, world.environment()), 0);
    EXPECT_EQ(world.console.out, L"Archive: a.bin\n" + c.formatLine + table);
    // The line ends on every entry counted before the first is printed, though the reader showed nothing.
    EXPECT_EQ(world.console.err, L"\rDecoding   100.00%       0.0 MiB/s  2/2 items    \n");
  }
}

TEST(TestCommand, ZebUsesTheCheckSettingsAndForeignKindsTheirOwnTest) {
  struct Case {
    const wchar_t* word;
    ArchiveKind kind;
    std::wstring call;
    std::wstring firstLine;
  };
  const Case cases[] = {
      {L"t", ArchiveKind::zeb, L"testArchive a", L"a: OK\n"},
      {L"v", ArchiveKind::zeb, L"verifyArchive a", L"a: OK\n"},
      {L"t", ArchiveKind::zip, L"testAnyArchive a", L"a: OK (ZIP)\n"},
      {L"v", ArchiveKind::sevenZip, L"testAnyArchive a", L"a: OK (7Z)\n"},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.kind = c.kind;
    world.stats = sampleStats();
    // "--memory 256M" must reach a zeb test as 256 << 20 bytes; foreign kinds are only checked for
    // their call and label.
    EXPECT_EQ(runZeb({c.word, L"a", L"--quiet", L"--threads", L"3", L"--memory", L"256M"}, world.environment()), 0);
    EXPECT_EQ(world.calls.back(), c.call);
    if (c.kind == ArchiveKind::zeb) {
      EXPECT_EQ(world.threadsSeen, 3u);
      EXPECT_EQ(world.memorySeen, 256ull << 20);
    }
    EXPECT_EQ(world.console.out, c.firstLine + L"  12 entries, 3.00 MiB checked in 1.250 s\n");
  }
}

TEST(ProgressInCommands, LineEndsBeforeTheFailureAndQuietWritesNothing) {
  Progress encoding;
  encoding.phase = Progress::Phase::Encoding;
  // 1 MiB done in 0.5 s prints as 2.0 MiB/s in the expected line.
  encoding.bytesDone = 1 << 20;
  encoding.bytesTotal = 2 << 20;
  encoding.seconds = 0.5;
  encoding.itemsDone = 3;
  encoding.itemsTotal = 10;

  FakeWorld loud;
  loud.progressReports = {encoding};
  loud.stats = makeFailure(StatusCode::canceled, L"Test canceled");
  // The progress line is ended with a newline before the canceled error, which maps to exit 6.
  EXPECT_EQ(runZeb({L"t", L"a"}, loud.environment()), 6);
  EXPECT_EQ(loud.console.err,
            L"\rEncoding    48.55%       2.0 MiB/s  3/10 items    \nzeb: error 6: Test canceled\n");

  FakeWorld quiet;
  quiet.progressReports = {encoding};
  quiet.stats = makeFailure(StatusCode::canceled, L"Test canceled");
  EXPECT_EQ(runZeb({L"t", L"a", L"--quiet"}, quiet.environment()), 6);
  // "--quiet" drops the progress line but keeps the error.
  EXPECT_EQ(quiet.console.err, L"zeb: error 6: Test canceled\n");
}

TEST(ProgressInCommands, CreationWithRecoveryUsesAFreshLineForEachCall) {
  Progress done;
  done.phase = Progress::Phase::Done;
  FakeWorld world;
  world.progressReports = {done};
  EXPECT_EQ(runZeb({L"c", L"src", L"-o", L"a.zeb", L"--recovery", L"5"}, world.environment()), 0);
  const std::wstring line = L"\rDone         0.00%       0.0 MiB/s  0/0 items    \n";
  // Creation and protection each replay the Done report, so the line appears twice, each ended on
  // its own line.
  EXPECT_EQ(world.console.err, line + line);
}

}  // namespace
}  // namespace tolzeb::cli
