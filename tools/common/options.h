// Command lines of vorlix-host: every command parses its options with getopt_long, checks each
// number against its range, and refuses a bad command line the same way (message, exit 2).
#pragma once

#include <getopt.h>

#include <optional>
#include <string>

constexpr int kUsageExit = 2;

// The whole of text as a decimal number from min to max, else nothing.
std::optional<long> ParseNumber(const char* text, long min, long max);
// "vorlix-host COMMAND: MESSAGE" and where to find the usage, on stderr; returns kUsageExit.
int Refuse(const char* command, const std::string& message);
// The refusal for getopt_long's '?' (an unknown option) or ':' (an option without its value).
int RefuseOption(const char* command, int result, char** argv);
// optarg as the number from min to max that option --name expects; nothing, after the
// refusal on stderr, when it is not.
std::optional<long> OptionNumber(const char* command, const char* name, long min, long max);
// For a command whose only option is --help: the exit code when the command line ends here
// (help shown, or an option refused); nothing when the command goes on with argv[optind] on.
std::optional<int> HelpOnly(const char* command, const char* usage, int argc, char** argv);
// Prepares getopt_long for a fresh parse of a command's own arguments.
void StartOptions();
