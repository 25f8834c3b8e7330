#include "cli/zeb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "cli/exit_code.h"
#include "cli/usage.h"
#include "cli_test_support.h"
#include "engine/core/shell_argument.h"
#include "engine/core/text.h"
#include "support/utf8_text.h"

namespace tolzeb::cli {
namespace {

using testing::FakeWorld;

using tolzeb::testing::utf8Of;

// Made once from the reviewed help text; every line ends with LF.
std::string goldenUsage() {
  std::ifstream file(TOLZEB_CLI_TEST_DATA "/usage.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(Usage, MatchesTheGoldenText) {
  const std::string golden = goldenUsage();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(utf8Of(usageText()), golden);
}

TEST(RunZeb, HelpUsageAndUnknownCommands) {
  struct Case {
    std::vector<std::wstring> args;
    int exitCode;
    bool usage;  // the usage text on standard output
    std::wstring err;
  };
  const std::wstring usage = usageText();
  const Case cases[] = {
      {{}, 2, true, L""},
      {{L"--help"}, 0, true, L""},
      {{L"-h", L"--bogus"}, 0, true, L""},
      {{L"/?"}, 0, true, L""},
      {{L"x", L"--help"}, 0, true, L""},
      {{L""}, 2, true, L""},
      {{L"x", L"--help", L"--threads", L"0"}, 2, false, L"zeb: error 2: --threads must be 'auto' or 1..4096\n"},
      {{L"X"}, 2, false, L"zeb: unknown command 'X'. Run 'zeb --help'.\n"},
      {{L"extract", L"a"}, 2, false, L"zeb: unknown command 'extract'. Run 'zeb --help'.\n"},
      {{L"x", L"-h"}, 2, false, L"zeb: error 2: Unknown option: -h\n"},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    EXPECT_EQ(runZeb(c.args, world.environment()), c.exitCode) << c.args.size();
    EXPECT_EQ(world.console.out, c.usage ? usage : L"") << c.args.size();
    EXPECT_EQ(world.console.err, c.err);
    EXPECT_TRUE(world.calls.empty());
  }
}

TEST(RunZeb, EveryCommandWordReachesItsHandler) {
  // With no arguments each handler refuses in its own words; none is taken for an unknown command.
  for (const wchar_t* word : {L"c", L"x", L"l", L"t", L"v", L"split", L"protect", L"scan", L"repair", L"merge",
                              L"cmp", L"dup", L"inc"}) {
    FakeWorld world;
    const int exitCode = runZeb({word}, world.environment());
    EXPECT_NE(exitCode, 0) << utf8Of(word);
    EXPECT_EQ(world.console.err.find(L"unknown command"), std::wstring::npos) << utf8Of(word);
    EXPECT_EQ(world.console.err.rfind(L"zeb: ", 0), 0u) << utf8Of(word);
  }
}

TEST(RunZeb, RunningOutOfMemoryEndsWithTheResourceLimitCode) {
  FakeWorld world;
  world.kind = ArchiveKind::tarGz;
  world.engine.testAnyArchive = [](const std::wstring&, ArchiveKind, const ExtractOptions&,
                                   const ProgressCallback&) -> Result<ArchiveStats> { throw std::bad_alloc(); };
  EXPECT_EQ(runZeb({L"t", L"big.tar.gz"}, world.environment()), 8);
  EXPECT_EQ(world.console.err, L"zeb: error 8: Not enough memory to finish this operation\n");
}

TEST(ExitCodeFor, MapsEveryStatusCode) {
  const std::pair<int32_t, int> cases[] = {{0, 0},  {1, 1},  {2, 2},  {3, 3},  {4, 4},   {5, 5},  {6, 6},
                                           {7, 7},  {8, 8},  {9, 3},  {10, 5}, {11, 5},  {12, 1}, {-1, 1},
                                           {42, 1}};
  for (const auto& [code, exitCode] : cases) EXPECT_EQ(exitCodeFor(code), exitCode) << code;
}

TEST(PrintError, WritesTheExitCode) {
  testing::RecordingConsole console;
  EXPECT_EQ(printError(console, makeFailure(StatusCode::not_found, L"Cannot open for reading: a.zeb")), 5);
  EXPECT_EQ(console.err, L"zeb: error 5: Cannot open for reading: a.zeb\n");
  EXPECT_EQ(console.out, L"");
}

// Damage that a recovery record can restore, met by every command that reads an archive's data:
// after the engine's own line, the command that repairs it, with the archive as given; an
// extraction also says how many whole files it kept. Damage without a record adds no hint.
TEST(PrintError, DamageThatTheRecordCanRestoreNamesTheRepairCommand) {
  Failure damage = corrupt(L"Archive is damaged in entry (Chunk 4 failed its CRC32C check): src/f5.txt");
  damage.facts.damage.namedEntries = {L"src/f5.txt"};
  damage.facts.damage.entryCount = 1;
  damage.facts.damage.recoveryRecord = true;
  // Typed into the shell of the platform: the command prompt reads double quotes, a POSIX shell single ones.
  const std::wstring typed = platformShell() == Shell::commandPrompt ? L"\"my b.zeb\"" : L"'my b.zeb'";
  const std::wstring repair =
      L"zeb: the archive carries a recovery record, which can restore it: zeb repair " + typed + L"\n";
  const std::wstring line = L"zeb: error 3: " + damage.message + L"\n";
  const struct {
    std::vector<std::wstring> args;
  } commands[] = {
      {{L"x", L"my b.zeb", L"-o", L"out"}}, {{L"t", L"my b.zeb"}},         {{L"v", L"my b.zeb"}},
      {{L"l", L"my b.zeb"}},                {{L"cmp", L"my b.zeb", L"dir"}}, {{L"dup", L"my b.zeb"}},
  };
  for (const auto& command : commands) {
    for (const bool record : {true, false}) {
      SCOPED_TRACE(utf8Of(command.args[0]) + (record ? " with a record" : " without one"));
      Failure failure = damage;
      failure.facts.damage.recoveryRecord = record;
      const bool extracts = command.args[0] == L"x";
      if (extracts) failure.facts.filesKept = 4;
      FakeWorld world;
      world.outlook = RecoveryOutlook{.hasRecord = record, .canRestore = record};
      world.stats = failure;
      world.listing = failure;
      world.comparison = failure;
      world.duplicates = failure;
      EXPECT_EQ(runZeb(command.args, world.environment()), 3);
      EXPECT_EQ(world.console.err, line + (extracts ? L"zeb: 4 files extracted in full before the failure were kept\n"
                                                    : L"") +
                                       (record ? repair : L""));
    }
  }
}

// Every kind of failure the engine reports, met through a command: the process ends with the code
// the message shows, and the usage text names that code with the failure's meaning.
TEST(ExitCodes, EveryFailureEndsWithTheCodeItsMessageShowsAndHelpExplains) {
  const struct {
    StatusCode code;
    int exitCode;
    const wchar_t* helpWords;
  } cases[] = {
      {StatusCode::general, 1, L"1 general"},
      {StatusCode::invalid_argument, 2, L"2 args"},
      {StatusCode::corrupt_archive, 3, L"3 corrupt"},
      {StatusCode::authentication_failed, 4, L"4 auth"},
      {StatusCode::io_failure, 5, L"5 I/O"},
      {StatusCode::canceled, 6, L"6 canceled"},
      {StatusCode::unsupported_version, 7, L"7 unsupported"},
      {StatusCode::resource_limit, 8, L"8 resource limit"},
      {StatusCode::path_unsafe, 3, L"3 corrupt"},
      {StatusCode::already_exists, 5, L"5 I/O"},
      {StatusCode::not_found, 5, L"5 I/O"},
  };
  // A status code added to the engine without a row here would reach users unexplained.
  for (int32_t code = 1; code <= 64; ++code) {
    const bool known = std::wstring(statusCodeWord(StatusCode(code))) != L"general" || code == 1;
    const bool listed = std::any_of(std::begin(cases), std::end(cases), [&](const auto& c) { return int32_t(c.code) == code; });
    EXPECT_EQ(known, listed) << code;
  }
  const std::wstring help = usageText();
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8Of(statusCodeWord(c.code)));
    FakeWorld world;
    world.kind = ArchiveKind::tar;
    world.engine.testAnyArchive = [&](const std::wstring&, ArchiveKind, const ExtractOptions&,
                                      const ProgressCallback&) -> Result<ArchiveStats> {
      return makeFailure(c.code, L"what went wrong");
    };
    EXPECT_EQ(runZeb({L"t", L"a.tar", L"--quiet"}, world.environment()), c.exitCode);
    EXPECT_EQ(world.console.err, L"zeb: error " + std::to_wstring(c.exitCode) + L": what went wrong\n");
    EXPECT_NE(help.find(c.helpWords), std::wstring::npos);
  }
}

}  // namespace
}  // namespace tolzeb::cli
