/*
 * Runs a child process on POSIX with its three standard streams on pipes, writes its input,
 * collects both outputs with poll, and reports how the child ended. runChild and
 * runProgramCrashingPastSize both go through runChildUnder. They differ only in the cue that makes
 * it send SIGKILL and in the file-size limit, which startChild sets through fork because
 * posix_spawn cannot.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "run_program.h"

extern char** environ;

namespace tolzeb::cli::testing {

namespace {

// Starts the child on the three pipes; with `fileSizeLimit`, under that limit and without a core file.
int startChild(pid_t& child, const std::string& program, std::vector<char*>& argv, int input, int output, int error,
               uint64_t fileSizeLimit) {
  // Both branches return an error number, 0 on success, which the caller turns into text with
  // strerror.
  if (fileSizeLimit == 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, and dup2 clears that flag on the copies. So the child keeps 0,
    // 1 and 2 and loses every other pipe end.
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, error, 2);
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
  }
  // posix_spawn cannot set a limit: only calls safe after fork run between fork and exec.
  child = fork();
  if (child < 0) return errno;
  if (child == 0) {
    const struct rlimit size{fileSizeLimit, fileSizeLimit};
    const struct rlimit noCore{0, 0};
    if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0 || setrlimit(RLIMIT_FSIZE, &size) != 0 ||
        setrlimit(RLIMIT_CORE, &noCore) != 0)
      _exit(127);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }
  return 0;
}

ProgramRun runChildUnder(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& cue, uint64_t fileSizeLimit) {
  ProgramRun run;
  int in[2], out[2], err[2];
  // On a pipe failure, exitCode stays -1 and err stays empty.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return run;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = startChild(child, program, argv, in[0], out[1], err[1], fileSizeLimit);
  // The parent closes the child's ends so that a read returns end of file once the child exits. An
  // open write end left here would keep the poll loop waiting.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    run.err = std::string("cannot start the program: ") + strerror(spawned);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return run;
  }
  // The child may stop reading early; a closed pipe must not end this process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += size_t(n);
  }
  close(in[1]);

  struct pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0 && poll(streams, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // revents is set on data and on hangup alike; a read of 0 or an error closes that stream.
      if (streams[i].fd < 0 || !streams[i].revents) continue;
      char buffer[4096];
      const ssize_t n = read(streams[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
        // The cue is looked for in standard error after a read on either stream, and SIGKILL is
        // sent only once.
        if (!cue.empty() && !run.killed && run.err.find(cue) != std::string::npos) {
          kill(child, SIGKILL);
          run.killed = true;
        }
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A signal gives 128 plus its number, as shells report it, so SIGKILL gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // SIGXFSZ counts as the chosen crash only when a limit was set.
  if (fileSizeLimit != 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) run.killed = true;
  return run;
}

}  // namespace

ProgramRun runChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                    const std::string& cue) {
  return runChildUnder(program, arguments, input, cue, 0);
}

ProgramRun runProgramCrashingPastSize(const std::string& program, const std::vector<std::string>& arguments,
                                      uint64_t bytes) {
  return runChildUnder(program, arguments, "", "", bytes);
}

}  // namespace tolzeb::cli::testing
