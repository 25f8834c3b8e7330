// The commands c, x, l, t and v. Each returns the process exit code.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/environment.h"
#include "formats/engine_calls.h"

namespace tolzeb::cli {

int runCreate(const CommandLine& line, const Environment& environment);
int runExtract(const CommandLine& line, const Environment& environment);
int runList(const CommandLine& line, const Environment& environment);
// "t" with verify clear, "v" with it set; both run the same full test.
int runTest(const CommandLine& line, const Environment& environment, bool verify);

// Adds the recovery record that --recovery asks for to the new archive named by -o; gives the report's line about it,
// empty when none was asked for.
Result<std::wstring> addRequestedRecoveryRecord(const CommandLine& line, const Environment& environment);

// A warning on standard error for each source that grew while it was read (the new archive holds
// what was read of it); the exit code: 0, or 1 when there was such a source.
int warnAboutChangedSources(const Environment& environment, const ArchiveStats& stats);

// The format "c" writes: --format when given, else the output name's ending (any case), else .zeb.
ArchiveKind createdKind(const CommandLine& line);
// Without --format, an output whose name ends like a format zeb does not write (.xz, .bz2, .gz
// alone, .rar...) would be a .zeb under a name that promises another format: the refusal's
// message, naming the formats zeb writes; empty when the name is fine.
std::wstring unwrittenFormatRefusal(const CommandLine& line);

}  // namespace tolzeb::cli
