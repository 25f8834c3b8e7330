#include "cli/exit_code.h"

#include "cli/display_text.h"
#include "engine/core/bytes.h"
#include "engine/core/shown_text.h"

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

int printError(Console& console, const Failure& failure) {
  // The number shown is the one the process ends with, so that what a script tests and what a
  // person reads agree; the engine's finer codes are not a public contract.
  const int exitCode = exitCodeFor(failure.code);
  console.writeErr(L"zeb: error " + decimal(uint32_t(exitCode)) + L": " + shownText(failure.message) + L"\n");
  return exitCode;
}

}  // namespace tolzeb::cli
