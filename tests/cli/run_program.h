// Runs a program as a child process with its standard streams on pipes, for black-box tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolzeb::cli::testing {

struct ProgramRun {
  int exitCode = -1;
  std::string out;  // CR LF line ends come back as LF
  std::string err;
  bool killed = false;  // by runProgramKilled, before it ended
};

// `arguments` and the outputs are UTF-8. `input` is written to the child's standard input, which
// is then closed.
// With a non-empty `cue`, the child is killed without notice (SIGKILL; TerminateProcess) as soon as
// its standard error holds it, as a crash or a user's kill would end it; one that ends first is not.
ProgramRun runChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                    const std::string& cue);

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& input = "") {
  return runChild(program, arguments, input, "");
}

inline ProgramRun runProgramKilled(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& cue) {
  return runChild(program, arguments, "", cue);
}

#ifndef _WIN32
// The child ends as a crash would (SIGXFSZ; no core file) the moment it writes past `bytes` in any
// file: a point in the middle of its writing that the caller chooses, whatever the machine's speed.
// `killed` tells that it ended so.
ProgramRun runProgramCrashingPastSize(const std::string& program, const std::vector<std::string>& arguments,
                                      uint64_t bytes);
#endif

// The zeb built alongside these tests.
inline std::string zebPath() { return TOLZEB_ZEB_PATH; }

inline ProgramRun zeb(const std::vector<std::string>& arguments, const std::string& input = "") {
  return runProgram(zebPath(), arguments, input);
}

}  // namespace tolzeb::cli::testing
