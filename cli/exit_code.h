// How failures reach the user: one line on standard error and an exit code per status code.
#pragma once

#include <cstdint>
#include <string>

#include "cli/console.h"
#include "engine/core/status.h"

namespace tolzeb::cli {

// The one table from a failure's kind to the exit code every command ends with, as `zeb --help`
// lists them: 0 ok; 1 general (and any unknown code); 2 args (invalid_argument); 3 corrupt
// (corrupt_archive, path_unsafe: an entry that would land outside the destination); 4 auth; 5 I/O
// (io_failure, already_exists, not_found: the file system's side); 6 canceled; 7 unsupported; 8
// resource limit.
int exitCodeFor(int32_t code);
inline int exitCodeFor(StatusCode code) { return exitCodeFor(int32_t(code)); }

// Writes "zeb: error <exit code>: <message>\n" to standard error and gives that exit code. A part
// of a split archive given where the archive was expected adds the merge command that makes it.
int printError(Console& console, const Failure& failure);

// printError for a command that read `archive`, then what the user can do next: how many files an
// extraction kept, and, for damage that the archive's recovery record can restore, the command that
// repairs it.
int printArchiveError(Console& console, const Failure& failure, const std::wstring& archive);

// `path` as the user types it into the shell of this platform (shellArgument), for the commands
// zeb suggests.
std::wstring typedArgument(const std::wstring& path);

}  // namespace tolzeb::cli
