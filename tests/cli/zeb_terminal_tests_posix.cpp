// zeb at a terminal: typing a password with echo off, and what only a POSIX build can be given:
// invalid UTF-8 arguments, and standard streams whose reader has gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/folder_snapshot.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb::cli::testing {
namespace {

// zeb with a pseudo-terminal as its standard input, output and error.
class TerminalSession {
 public:
  explicit TerminalSession(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    const std::string program = zebPath();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // A user's terminal delivers these; a test run started in the background ignores them, and
      // an ignored signal would stay ignored in zeb, which keeps what it inherits.
      for (int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads until `text` has appeared in the output (true), or the terminal has closed or the
  // deadline has passed (false). Only the deadline counts: a sanitizer build on a loaded machine
  // may be silent for seconds before its first prompt.
  bool waitFor(const std::string& text) {
    const Clock::time_point deadline = Clock::now() + kDeadline;
    size_t found;
    while ((found = output_.find(text, searchedUpTo_)) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    searchedUpTo_ = found + text.size();
    return true;
  }

  void type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), ssize_t(text.size())); }

  bool echoIsOn() {
    struct termios settings {};
    tcgetattr(master_, &settings);
    return settings.c_lflag & ECHO;
  }

  void interrupt() { kill(pid_, SIGINT); }

  // Reads to the end (or the deadline) and gives the wait status.
  int finish() {
    const Clock::time_point deadline = Clock::now() + kDeadline;
    while (readSome(deadline)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  const std::string& output() const { return output_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kDeadline{120};

  // Appends what the terminal gives next. False once it has closed or the deadline has passed.
  bool readSome(Clock::time_point deadline) {
    struct pollfd stream {master_, POLLIN, 0};
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      const int ready = poll(&stream, 1, int(std::min<int64_t>(left.count(), 1000)));
      if (ready > 0) break;
      if (ready < 0 && errno != EINTR) return false;
    }
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child has closed the terminal
    output_.append(buffer, size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string output_;
  size_t searchedUpTo_ = 0;
};

const std::vector<std::string> kCreateEncrypted{"c", "src", "-o", "a.zeb", "--encrypt", "--quiet"};

TEST(ZebTerminal, TypedPasswordsAreNotEchoedAndMustMatch) {
  TerminalSession session(kCreateEncrypted);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitFor("Password: "));
  EXPECT_FALSE(session.echoIsOn());
  session.type("hunter2\n");
  ASSERT_TRUE(session.waitFor("Repeat password: "));
  session.type("hunter3\n");
  const int status = session.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(session.output().find("zeb: error 2: The two passwords do not match; nothing was written"),
            std::string::npos);
  EXPECT_EQ(session.output().find("hunter"), std::string::npos) << session.output();
  EXPECT_TRUE(session.echoIsOn());
}

TEST(ZebTerminal, EmptyEntryAndMalformedTextAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"\n", "zeb: error 2: An empty password is not accepted"},
      {"ab\xFF" "cd\n", "zeb: error 2: Invalid UTF-8 lead byte"},
  };
  for (const auto& [typed, message] : cases) {
    TerminalSession session(kCreateEncrypted);
    ASSERT_TRUE(session.waitFor("Password: "));
    session.type(typed);
    const int status = session.finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(session.output().find(message), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("Repeat password: "), std::string::npos);
  }
}

TEST(ZebTerminal, TheTailOfAnOverlongEntryIsNotLeftForTheNextReader) {
  // The first entry is cut to its first 1024 characters. Its tail must be read and dropped:
  // left in the terminal it would answer the second prompt (or reach the shell).
  TerminalSession session(kCreateEncrypted);
  ASSERT_TRUE(session.waitFor("Password: "));
  session.type(std::string(1100, 'a') + "\n");
  ASSERT_TRUE(session.waitFor("Repeat password: "));
  session.type(std::string(1024, 'a') + "\n");
  session.finish();
  EXPECT_EQ(session.output().find("do not match"), std::string::npos) << session.output();
}

TEST(ZebTerminal, AnInterruptAtThePromptRestoresEcho) {
  TerminalSession session(kCreateEncrypted);
  ASSERT_TRUE(session.waitFor("Password: "));
  ASSERT_FALSE(session.echoIsOn());
  session.interrupt();
  const int status = session.finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(session.echoIsOn());
}

TEST(ZebProgramPosix, ArgumentsThatAreNotUtf8AreRefused) {
  const ProgramRun run = runProgram(zebPath(), {"c", "caf\xE9"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "zeb: error 2: Truncated UTF-8 sequence\n");
  EXPECT_EQ(run.out, "");
}

// Starts the built zeb with `arguments` in a child process; `setUp` runs in the child first, to
// put its standard streams in place. Gives the child's id, or -1.
pid_t startZeb(const std::vector<std::string>& arguments, const std::function<void()>& setUp) {
  std::vector<char*> argv;
  const std::string program = zebPath();
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setUp();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

// Runs zeb with standard output and error on a pipe nobody reads any more, as in
// "zeb x a.zeb -o out 2>&1 | head -1" once head has exited; gives the wait status. SIGPIPE is
// reset in the child: a test run may have been started with it ignored, which zeb would inherit.
int runWithClosedStreams(const std::vector<std::string>& arguments) {
  int streams[2];
  if (pipe(streams) != 0) return -1;
  close(streams[0]);
  const pid_t child = startZeb(arguments, [&] {
    signal(SIGPIPE, SIG_DFL);
    dup2(streams[1], STDOUT_FILENO);
    dup2(streams[1], STDERR_FILENO);
  });
  close(streams[1]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

// The work is done all the same; the report that could not be read makes the exit code 5.
TEST(ZebProgramPosix, AReaderThatHasGoneDoesNotCutTheWorkShort) {
  using tolzeb::testing::ScratchTree;
  ScratchTree tree;
  for (int i = 0; i < 3; ++i) {
    tree.writeFile(L"src/file" + std::to_wstring(i) + L".bin", tolzeb::testing::randomBytes(600000, uint32_t(i)));
  }
  const std::string source = tolzeb::testing::printable(tree.path(L"src"));
  const std::string archive = tolzeb::testing::printable(tree.path(L"a.zeb"));
  const std::string out = tolzeb::testing::printable(tree.path(L"out"));
  const std::vector<std::vector<std::string>> commands = {
      {"c", source, "-o", archive, "--chunk", "256K"},
      {"l", archive},
      {"t", archive},
      {"x", archive, "-o", out},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const int status = runWithClosedStreams(command);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 5);
  }
  EXPECT_TRUE(tree.exists(L"a.zeb"));
  EXPECT_EQ(tolzeb::testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
  for (int i = 0; i < 3; ++i) {
    const std::wstring name = L"file" + std::to_wstring(i) + L".bin";
    EXPECT_EQ(tree.read(L"out/src/" + name), tree.read(L"src/" + name));
  }
}

// Runs zeb with standard output on `outputFile` (a full disk: /dev/full) and standard error
// kept; gives the exit code, -1 when it did not end by itself.
int runWithOutputTo(const std::vector<std::string>& arguments, const char* outputFile, std::string& err) {
  int errors[2];
  if (pipe(errors) != 0) return -1;
  const pid_t child = startZeb(arguments, [&] {
    const int out = open(outputFile, O_WRONLY);
    if (out < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(errors[0]);
  });
  close(errors[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(errors[0], buffer, sizeof buffer)) > 0) err.append(buffer, size_t(got));
  close(errors[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A report or listing that cannot be written (a full disk) is no success: every command that
// reports ends with exit code 5 and says why, while the same command with somewhere to write
// succeeds. What the command itself did stays done.
TEST(ZebProgramPosix, AReportThatCannotBeWrittenFailsTheRun) {
  using tolzeb::testing::ScratchTree;
  ScratchTree tree;
  tree.writeFile(L"src/data.bin", tolzeb::testing::randomBytes(150000, 7));
  const std::string source = tolzeb::testing::printable(tree.path(L"src"));
  const auto at = [&](const wchar_t* name) { return tolzeb::testing::printable(tree.path(name)); };
  ASSERT_EQ(runProgram(zebPath(), {"c", source, "-o", at(L"a.zeb"), "--quiet"}).exitCode, 0);
  ASSERT_EQ(runProgram(zebPath(), {"c", source, "-o", at(L"a.zip"), "--quiet"}).exitCode, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"l", at(L"a.zeb")},
      {"l", at(L"a.zip")},
      {"t", at(L"a.zeb")},
      {"v", at(L"a.zeb")},
      {"t", at(L"a.zip")},
      {"c", source, "-o", at(L"new.zeb")},
      {"c", source, "-o", at(L"new.7z")},
      {"x", at(L"a.zip"), "-o", at(L"out"), "--overwrite", "overwrite"},
      {"split", at(L"a.zeb"), "--part-size", "64K"},
      {"merge", at(L"a.zeb.001"), "-o", at(L"merged.zeb")},
      {"protect", at(L"merged.zeb")},
      {"scan", at(L"merged.zeb")},
      {"cmp", at(L"a.zeb"), source},
      {"dup", at(L"a.zeb")},
      {"--help"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
    std::vector<std::string> quiet = command;
    if (command[0] != "--help") quiet.push_back("--quiet");
    std::string err;
    EXPECT_EQ(runWithOutputTo(quiet, "/dev/null", err), 0) << err;
    err.clear();
    EXPECT_EQ(runWithOutputTo(quiet, "/dev/full", err), 5);
    EXPECT_EQ(err, "zeb: error 5: The report could not be written to standard output\n");
  }
  EXPECT_TRUE(tree.exists(L"new.zeb"));
  EXPECT_TRUE(tree.exists(L"out/src/data.bin"));
}

}  // namespace
}  // namespace tolzeb::cli::testing
