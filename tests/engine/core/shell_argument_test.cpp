// Paths in the commands the programs suggest, quoted for the shell they are typed into: each must
// reach the program as one argument, as it stands, and run nothing of itself.
#include "engine/core/shell_argument.h"

#include <gtest/gtest.h>

#include <string>

#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using testing::utf8Of;

TEST(ShellArgument, QuotesWhatEachShellWouldSplitOrRun) {
  const struct {
    std::wstring path;
    std::wstring commandPrompt;
    std::wstring posix;
  } cases[] = {
      {L"plain.zeb", L"plain.zeb", L"plain.zeb"},
      {L"C:\\Backups\\d.zeb", L"C:\\Backups\\d.zeb", L"'C:\\Backups\\d.zeb'"},
      {L"/home/u/d-1_2.zeb", L"/home/u/d-1_2.zeb", L"/home/u/d-1_2.zeb"},
      {L"my b.zeb", L"\"my b.zeb\"", L"'my b.zeb'"},
      // Two commands in either shell, unquoted.
      {L"r&b.zeb", L"\"r&b.zeb\"", L"'r&b.zeb'"},
      {L"a|b.zeb", L"\"a|b.zeb\"", L"'a|b.zeb'"},
      {L"q\"x.zeb", L"\"q\"\"x.zeb\"", L"'q\"x.zeb'"},
      {L"it's.zeb", L"\"it's.zeb\"", L"'it'\\''s.zeb'"},
      {L"$HOME.zeb", L"$HOME.zeb", L"'$HOME.zeb'"},
      {L"`id`.zeb", L"\"`id`.zeb\"", L"'`id`.zeb'"},
      {L"50%.zeb", L"\"50%.zeb\"", L"50%.zeb"},
      {L"(1).zeb", L"\"(1).zeb\"", L"'(1).zeb'"},
      {L"a^b.zeb", L"\"a^b.zeb\"", L"'a^b.zeb'"},
      {L"caf\u00E9 \u2713.zeb", L"\"caf\u00E9 \u2713.zeb\"", L"'caf\u00E9 \u2713.zeb'"},
      {L"caf\u00E9.zeb", L"caf\u00E9.zeb", L"caf\u00E9.zeb"},
      {L"", L"\"\"", L"''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8Of(shellArgument(c.path, Shell::commandPrompt)), utf8Of(c.commandPrompt)) << utf8Of(c.path);
    EXPECT_EQ(utf8Of(shellArgument(c.path, Shell::posix)), utf8Of(c.posix)) << utf8Of(c.path);
  }
}

}  // namespace
}  // namespace tolzeb
