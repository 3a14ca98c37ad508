// The programs' own command lines: --help and --version on standard output with exit 0, and a
// bad option or number refused on standard error with exit 2 before anything else happens.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/pidfd.h"

namespace fs = std::filesystem;

namespace {

// Runs the built programs as separate processes and checks what a user would see of them.
// RunProgram gives each run its own scratch directory, collects the two output streams in files
// and returns them with the exit code; the table test compares that result with a row of
// expectations. The second test goes through the shell instead, setting the working directory and
// environment for each case, and looks at the files left on disk.
struct ProgramRun {
  int exitCode;  // -1: still running after the deadline (then killed)
  std::string out, err;
};

// Runs a program in a scratch directory with HOME there, its output in files.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
  // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
  // array.
  char pattern[] = "/tmp/vorlix-cli-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path out = dir / "out", err = dir / "err";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    // The child leaves by _exit, which skips the exit handlers and stdio buffers it copied from
    // the test process. No case expects 126 or 127, so a failed chdir or execv shows up as a wrong
    // exit code.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("HOME", dir.c_str(), 1);
    // A value inherited from the tester's session could otherwise point the program outside the
    // scratch directory.
    unsetenv("XDG_DATA_HOME");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // A refusal is at once; a program that goes on instead (listening, say) is a fault.
  int status = 0, code = -1;
  // The child isn't reaped until waitpid below, so its pid can't pass to another process before
  // this call or the kill.
  const int pidFd = OpenPidFd(pid);
  const bool ended = WaitForEnd(pidFd, std::chrono::seconds(10));
  close(pidFd);
  // waitpid has no deadline of its own, so a child still running must be killed first or the test
  // would hang.
  if (!ended) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so code stays -1 for it too.
  if (ended && WIFEXITED(status)) code = WEXITSTATUS(status);
  // Both files have to be read before the directory goes.
  ProgramRun run{code, FileText(out), FileText(err)};
  fs::remove_all(dir);
  return run;
}

// One row of the table. The texts are searched for as parts of the output, so a row may give just
// the telling piece, such as "not '65536'". nullptr is the stricter choice, as that stream must
// then be empty.
struct CommandCase {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
  const char* out;  // what standard output holds (nullptr: it stays empty)
  const char* err;  // what standard error holds (nullptr: it stays empty)
};

}  // namespace

TEST(CommandLine, HelpVersionAndRefusals) {
  // A refusal by vorlix-launch is expected to exit with 64, one by the other two programs with 2.
  // Several number rows sit just outside a range: 65536 is one past the highest port, and 0 is one
  // below the lowest node count.
  const CommandCase cases[] = {
      {VORLIX_BIN, {"--version"}, 0, "vorlix " VORLIX_VERSION "\n", nullptr},
      {VORLIX_BIN, {"--help"}, 0, "usage: vorlix NODE [PRIVATE_MIN_LEVEL]", nullptr},
      {VORLIX_BIN, {"--nonsense"}, 2, nullptr, "vorlix: unknown option '--nonsense'"},
      {VORLIX_HOST_BIN, {"--version"}, 0, "vorlix-host " VORLIX_VERSION "\n", nullptr},
      {VORLIX_LAUNCH_BIN, {"--version"}, 0, "vorlix-launch " VORLIX_VERSION "\n", nullptr},
      {VORLIX_LAUNCH_BIN,
       {"--line", "fd:abc"},
       64,
       nullptr,
       "vorlix-launch: --line: expected stdio, fd:N, telnet:N, tty:PATH or tcp:HOST:PORT, found "
       "'fd:abc'"},
      {VORLIX_LAUNCH_BIN, {"--line=telnet:"}, 64, nullptr, "found 'telnet:'"},
      {VORLIX_LAUNCH_BIN, {"--line", "fd:1048576"}, 64, nullptr, "found 'fd:1048576'"},
      {VORLIX_LAUNCH_BIN, {"--line", "fd:-1"}, 64, nullptr, "found 'fd:-1'"},
      {VORLIX_HOST_BIN, {"--help"}, 0, "usage: vorlix-host COMMAND", nullptr},
      {VORLIX_HOST_BIN, {}, 2, nullptr, "usage: vorlix-host COMMAND"},
      {VORLIX_HOST_BIN, {"frob"}, 2, nullptr, "vorlix-host: unknown command 'frob'"},
      {VORLIX_HOST_BIN, {"serve", "--help"}, 0, "--charset CS", nullptr},
      {VORLIX_HOST_BIN, {"demo", "--help"}, 0, "usage: vorlix-host demo", nullptr},
      {VORLIX_HOST_BIN, {"show", "--help"}, 0, "usage: vorlix-host show FILE", nullptr},
      {VORLIX_HOST_BIN, {"set", "--help"}, 0, "usage: vorlix-host set FILE", nullptr},
      {VORLIX_HOST_BIN, {"spy", "--help"}, 0, "usage: vorlix-host spy PATH", nullptr},
      {VORLIX_HOST_BIN,
       {"make-list", "--help"},
       0,
       "usage: vorlix-host make-list --list LIST",
       nullptr},
      {VORLIX_HOST_BIN,
       {"update-list", "--help"},
       0,
       "usage: vorlix-host update-list --list LIST",
       nullptr},
      {VORLIX_HOST_BIN,
       {"import-list", "--help"},
       0,
       "usage: vorlix-host import-list --list LIST",
       nullptr},
      {VORLIX_HOST_BIN, {"check-list", "--help"}, 0, "usage: vorlix-host check-list LIST", nullptr},
      {VORLIX_HOST_BIN, {"make-list", "dir"}, 2, nullptr, "the list is missing: --list LIST"},
      {VORLIX_HOST_BIN, {"update-list", "--list"}, 2, nullptr, "option '--list' needs a value"},
      {VORLIX_HOST_BIN,
       {"make-list", "--dir", "x", "--list", "L", "d"},
       2,
       nullptr,
       "unknown option '--dir'"},
      {VORLIX_HOST_BIN, {"import-list", "--list", "L"}, 2, nullptr, "the FILES.BBS is missing"},
      {VORLIX_HOST_BIN, {"check-list", "a", "b"}, 2, nullptr, "expected one argument"},
      {VORLIX_HOST_BIN,
       {"serve", "--port", "abc"},
       2,
       nullptr,
       "vorlix-host serve: --port expects a number from 0 to 65535, not 'abc'"},
      {VORLIX_HOST_BIN, {"serve", "--port=65536"}, 2, nullptr, "not '65536'"},
      {VORLIX_HOST_BIN, {"serve", "--port", "-1"}, 2, nullptr, "not '-1'"},
      {VORLIX_HOST_BIN, {"serve", "--port", "23 "}, 2, nullptr, "not '23 '"},
      {VORLIX_HOST_BIN,
       {"serve", "--nodes", "0"},
       2,
       nullptr,
       "--nodes expects a number from 1 to 255, not '0'"},
      {VORLIX_HOST_BIN,
       {"serve", "--nodes", "99999999999999999999"},
       2,
       nullptr,
       "--nodes expects a number"},
      {VORLIX_HOST_BIN,
       {"serve", "--charset", "latin1"},
       2,
       nullptr,
       "--charset expects cp437 or utf8, not 'latin1'"},
      {VORLIX_HOST_BIN, {"serve", "--bbs"}, 2, nullptr, "option '--bbs' needs a value"},
      {VORLIX_HOST_BIN, {"serve", "extra"}, 2, nullptr, "unexpected argument 'extra'"},
      {VORLIX_HOST_BIN,
       {"serve", "--web", "65536"},
       2,
       nullptr,
       "--web expects a number from 0 to 65535, not '65536'"},
      {VORLIX_HOST_BIN,
       {"serve", "--per-address", "0"},
       2,
       nullptr,
       "--per-address expects a number from 1 to 255, not '0'"},
      {VORLIX_HOST_BIN,
       {"serve", "--bind", "localhost"},
       2,
       nullptr,
       "--bind expects a numeric IPv4 or IPv6 address, not 'localhost'"},
      {VORLIX_HOST_BIN, {"demo", "--dirr", "x"}, 2, nullptr, "unknown option '--dirr'"},
      {VORLIX_HOST_BIN, {"show"}, 2, nullptr, "expected one argument"},
      {VORLIX_HOST_BIN, {"spy", "a", "b"}, 2, nullptr, "expected one argument"},
  };
  for (const CommandCase& c : cases) {
    std::string line = fs::path(c.program).filename().string();
    for (const std::string& a : c.args) line += " " + a;
    ProgramRun run = RunProgram(c.program, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.err;
    for (auto [want, got, stream] :
         {std::tuple{c.out, run.out, "stdout"}, std::tuple{c.err, run.err, "stderr"}}) {
      // The null test must come first, since find cannot take a null pointer.
      if (want == nullptr) {
        EXPECT_EQ(got, "") << line << ": " << stream;
      } else {
        EXPECT_NE(got.find(want), std::string::npos) << line << ": " << stream << " is\n" << got;
      }
    }
  }
}

// demo writes under $XDG_DATA_HOME, else ~/.local/share, never into the current directory.
TEST(CommandLine, DemoWritesIntoTheDataDirectory) {
  char pattern[] = "/tmp/vorlix-demo-XXXXXX";
  const fs::path home = mkdtemp(pattern), work = home / "work", data = home / "data";
  fs::create_directories(work);
  const fs::path underHome = home / ".local/share/vorlix/demo";
  // An unset variable, an empty one and a relative path are all expected to fall back to HOME;
  // only the absolute path is used as given.
  const struct {
    std::string xdgDataHome;  // "-": unset
    fs::path expected;
  } cases[] = {
      {"-", underHome},
      {"", underHome},
      {"relative", underHome},  // the base directory rules ignore a relative one
      {data.string(), data / "vorlix/demo"},
  };
  for (const auto& c : cases) {
    // The first three cases expect the same directory, so what one leaves behind would let the
    // next pass without writing anything.
    fs::remove_all(home / ".local");
    // The settings in front of the program apply to that one command, and env -u removes a value
    // inherited from the test process. Only standard output is thrown away, so error messages can
    // still be seen.
    std::string command = "cd '" + work.string() + "' && HOME='" + home.string() + "' " +
                          (c.xdgDataHome == "-" ? "env -u XDG_DATA_HOME "
                                                : "XDG_DATA_HOME='" + c.xdgDataHome + "' ") +
                          VORLIX_HOST_BIN + " demo --no-run >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(fs::exists(c.expected / "DOOR" / "VORLIX.CFG")) << command;
    // A relative XDG_DATA_HOME taken literally would make a directory in here, because the command
    // runs from work.
    EXPECT_TRUE(fs::is_empty(work)) << command;
  }
  fs::remove_all(home);
}
