// The flagged names handed back: found through a list's alias side file or, ignoring case, in
// an area's files directory; each once; the rest reported. The command gets the paths as
// arguments, untouched by any shell, and is not waited for without end.
#include "tools/launch/handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/session_fakes.h"

namespace fs = std::filesystem;

namespace {

TEST(Handoff, NamesToPaths) {
  session_fakes::TempDir tmp;
  const std::string t = tmp.Path();
  fs::create_directories(t + "/games");
  fs::create_directories(t + "/tools");
  std::ofstream(t + "/games/Doom.zip") << "";
  std::ofstream(t + "/games/Long name, with spaces.zip") << "";
  std::ofstream(t + "/tools/pkzip.exe") << "";
  fs::create_directories(t + "/tools/DIRNAME.ZIP");  // a directory is no file to hand off
  // The side file's name is the list's path plus ".names", and each line holds an alias, a tab and
  // a full path. The first line ends in CR LF and the others in LF, so both endings must be
  // accepted.
  std::ofstream(t + "/games.txt.names", std::ios::binary)
      << "LONGNA~1.ZIP\t" << t << "/games/Long name, with spaces.zip\r\n"
      << "GONE~1.ZIP\t" << t << "/games/gone.zip\n"
      << "not a line\n"
      << "REL~1.ZIP\trelative/path.zip\n";
  const AreaDescription games{1, t + "/games.txt", t + "/games", 0, 0};
  // This area has no side file, so its names can only be found by looking in the directory.
  const AreaDescription tools{2, t + "/tools.txt", t + "/tools", 0, 0};

  // DOOM.ZIP and doom.zip lead to one file: the second adds neither a path nor an unmatched name.
  FlaggedFiles flagged = ResolveFlaggedNames({"DOOM.ZIP", "longna~1.zip", "PKZIP.EXE", "doom.zip",
                                              "GONE~1.ZIP", "REL~1.ZIP", "DIRNAME.ZIP"},
                                             {&games, &tools});
  EXPECT_EQ(flagged.paths, (std::vector<std::string>{t + "/games/Doom.zip",
                                                     t + "/games/Long name, with spaces.zip",
                                                     t + "/tools/pkzip.exe"}));
  // GONE~1.ZIP has an alias whose file doesn't exist, and REL~1.ZIP one whose path isn't absolute.
  // Names are reported as they were asked for, in that order.
  EXPECT_EQ(flagged.unmatched,
            (std::vector<std::string>{"GONE~1.ZIP", "REL~1.ZIP", "DIRNAME.ZIP"}));
}

TEST(Handoff, AppendedOneALine) {
  session_fakes::TempDir tmp;
  const std::string file = tmp.Path() + "/queue";
  std::ofstream(file) << "/earlier/call.zip\n";
  // An empty string means success; otherwise the result is the message to report.
  EXPECT_EQ(AppendHandoffFile(file, {"/a b.zip", "/c.zip"}), "");
  EXPECT_EQ(FileText(file), "/earlier/call.zip\n/a b.zip\n/c.zip\n");
  EXPECT_EQ(AppendHandoffFile(tmp.Path() + "/no/such/dir/queue", {"/c.zip"}),
            tmp.Path() +
                "/no/such/dir/queue: cannot open the hand-off file: No such file or directory");
}

TEST(Handoff, CommandGetsThePathsAsArguments) {
  session_fakes::TempDir tmp;
  const std::string script = tmp.Path() + "/queue.sh";
  const std::string out = tmp.Path() + "/args";
  // The script prints each argument on its own line, so a path split at its spaces would show as
  // extra lines.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out
                        << "'\n";
  // A file made by a stream has no execute permission, and without it the script could not be
  // started.
  chmod(script.c_str(), 0755);
  // A shell would run the $(...) part and end the command at the semicolon. Passed as an argument,
  // the text arrives unchanged.
  const std::string tricky = tmp.Path() + "/$(touch pwned); x.zip";
  // The fixed arguments come before the paths, and the last number is the time limit in seconds.
  EXPECT_EQ(RunHandoffCommand(script, {"--node", "3"}, {tricky, "/b.zip"}, 10), "");
  EXPECT_EQ(FileText(out), "--node\n3\n" + tricky + "\n/b.zip\n");
  EXPECT_FALSE(fs::exists(tmp.Path() + "/pwned"));

  EXPECT_EQ(RunHandoffCommand("/bin/false", {}, {"/b.zip"}, 10),
            "/bin/false: the hand-off command ended with exit code 1");
  EXPECT_EQ(RunHandoffCommand(tmp.Path() + "/none", {}, {"/b.zip"}, 10),
            tmp.Path() + "/none: the hand-off command could not be started");
  // The limit of 1 second ends a 600-second sleep, so the test itself stays short.
  EXPECT_EQ(RunHandoffCommand("/bin/sleep", {"600"}, {}, 1),
            "/bin/sleep: the hand-off command did not end within 1 s and was killed");
}

}  // namespace
