#include "cli/exit_code.h"

#include "cli/display_text.h"
#include "engine/core/bytes.h"
#include "engine/core/shell_argument.h"
#include "engine/core/shown_text.h"
#include "engine/tools/part_format.h"

namespace tolzeb::cli {

int exitCodeFor(int32_t code) {
  switch (code) {
    case 0: return 0;
    case int32_t(StatusCode::invalid_argument): return 2;
    case int32_t(StatusCode::corrupt_archive):
    case int32_t(StatusCode::path_unsafe): return 3;
    case int32_t(StatusCode::authentication_failed): return 4;
    case int32_t(StatusCode::io_failure):
    case int32_t(StatusCode::already_exists):
    case int32_t(StatusCode::not_found): return 5;
    case int32_t(StatusCode::canceled): return 6;
    case int32_t(StatusCode::unsupported_version): return 7;
    case int32_t(StatusCode::resource_limit): return 8;
  }
  return 1;
}

std::wstring typedArgument(const std::wstring& path) { return shownText(shellArgument(path, platformShell())); }

int printError(Console& console, const Failure& failure) {
  // The number shown is the one the process ends with, so that what a script tests and what a
  // person reads agree; the engine's finer codes are not a public contract.
  const int exitCode = exitCodeFor(failure.code);
  console.writeErr(L"zeb: error " + decimal(uint32_t(exitCode)) + L": " + shownText(failure.message) + L"\n");
  // A part of a split archive given where the archive was expected: the command that makes the archive.
  if (failure.facts.fileProblem == FileProblem::SplitPart && !failure.facts.path.empty()) {
    const Result<std::wstring> base = partBasePath(failure.facts.path);
    const std::wstring archive = base.hasValue() ? base.value() : L"<archive.zeb>";
    console.writeErr(L"zeb: merge the parts into the archive first: zeb merge " +
                     typedArgument(base.hasValue() ? partFileName(archive, 1) : failure.facts.path) + L" -o " +
                     typedArgument(archive) + L"\n");
  }
  return exitCode;
}

int printArchiveError(Console& console, const Failure& failure, const std::wstring& archive) {
  const int exitCode = printError(console, failure);
  if (const uint64_t kept = failure.facts.filesKept; kept > 0) {
    console.writeErr(L"zeb: " + decimal(kept) + (kept == 1 ? L" file" : L" files") + L" extracted in full before the " +
                     L"failure " + (kept == 1 ? L"was" : L"were") + L" kept\n");
  }
  if (failure.code == StatusCode::corrupt_archive && failure.facts.damage.recoveryRecord) {
    console.writeErr(L"zeb: the archive carries a recovery record, which can restore it: zeb repair " +
                     typedArgument(archive) + L"\n");
  }
  return exitCode;
}

}  // namespace tolzeb::cli
