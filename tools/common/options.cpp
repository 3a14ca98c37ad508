// Command lines of vorlix-host.
#include "tools/common/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// Reads numbers and refuses bad command lines for the commands, working through getopt_long's
// globals. StartOptions resets them before a parse, RefuseOption reads optind and optopt after a
// failed step, and OptionNumber reads optarg. The refusals all print through Refuse.
std::optional<long> ParseNumber(const char* text, long min, long max) {
  if (text == nullptr || *text == '\0' || *text == ' ' || *text == '+') return std::nullopt;
  char* end = nullptr;
  // strtol tells of an overflow through errno and leaves it alone on success, so an old value must
  // be cleared first.
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
  return value;
}

int Refuse(const char* command, const std::string& message) {
  std::fprintf(stderr, "vorlix-host %s: %s\nTry 'vorlix-host %s --help'.\n", command,
               message.c_str(), command);
  return kUsageExit;
}

int RefuseOption(const char* command, int result, char** argv) {
  // A long option as written (its =value cut off); a short one by its letter.
  std::string option = argv[optind - 1];
  if (option.starts_with("--")) {
    // A mistyped --prot=8080 is named as --prot; without a '=' the whole word stays.
    option = option.substr(0, option.find('='));
  } else if (optopt != 0) {
    option = std::string("-") + static_cast<char>(optopt);
  }
  return Refuse(command, (result == ':' ? "option '" + option + "' needs a value"
                                        : "unknown option '" + option + "'"));
}

std::optional<long> OptionNumber(const char* command, const char* name, long min, long max) {
  std::optional<long> number = ParseNumber(optarg, min, max);
  if (!number)
    Refuse(command, std::string("--") + name + " expects a number from " + std::to_string(min) +
                        " to " + std::to_string(max) + ", not '" + optarg + "'");
  return number;
}

void StartOptions() {
  optind = 0;  // 0: glibc starts over, forgetting any earlier parse
  // Keeps getopt_long from printing its own message beside the one from Refuse.
  opterr = 0;
}

std::optional<int> HelpOnly(const char* command, const char* usage, int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  StartOptions();
  // The '+' stops at the first argument that is no option, and the ':' makes a missing value come
  // back as ':' rather than '?'.
  for (int got; (got = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    if (got != 'h') return RefuseOption(command, got, argv);
    std::fputs(usage, stdout);
    return 0;
  }
  return std::nullopt;
}
