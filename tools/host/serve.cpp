// The serve command: its options, the BBS and the listeners made ready, then the event loop.
#include "tools/host/serve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tools/common/options.h"
#include "tools/host/demo_bbs.h"
#include "tools/host/serve_loop.h"
#include "tools/host/serve_nodes.h"
#include "tools/host/web_page.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCommand[] = "serve";
constexpr char kUsage[] =
    "usage: vorlix-host serve [--port P] [--nodes N] [--bbs DIR] [--charset cp437|utf8]\n"
    "                         [--web PORT [--bind ADDR] [--per-address N]]\n"
    "\n"
    "A telnet host on 127.0.0.1 and, with --web, a web page for callers in a browser: each\n"
    "caller gets a free node and the door runs for them on the BBS in DIR (the demo BBS is\n"
    "written there when it has none). A log line on standard output tells how each call ended.\n"
    "\n"
    "  --port P         the telnet port, 0-65535; 0 picks a free one (default 2323)\n"
    "  --nodes N        how many callers at once, 1-255 (default 4)\n"
    "  --bbs DIR        the BBS (default $XDG_DATA_HOME/vorlix/demo, else "
    "~/.local/share/vorlix/demo)\n"
    "  --charset CS     what the telnet callers' terminals speak: cp437 (the default; DOS-style\n"
    "                   terminal programs) or utf8 (telnet in a UTF-8 terminal, as most Linux\n"
    "                   terminals are); the web page always takes UTF-8\n"
    "  --web PORT       also serve the web page and its WebSocket callers on PORT, 0-65535;\n"
    "                   0 picks a free one\n"
    "  --bind ADDR      the address the web port listens on (default 127.0.0.1)\n"
    "  --per-address N  web callers at once from one address, 1-255 (default 2)\n";

struct ServeOptions {
  long port = 2323;
  long nodes = 4;
  std::string dir;
  std::string charset = "cp437";
  std::optional<long> webPort;
  std::string bindAddress = "127.0.0.1";
  long perAddress = 2;
};

bool NumericAddress(const std::string& text) {
  in6_addr address;
  return inet_pton(AF_INET, text.c_str(), &address) == 1 ||
         inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// The options into `options`; the exit code when the command ends here (help, or a refusal).
std::optional<int> ParseServeOptions(int argc, char** argv, ServeOptions& options) {
  static const option kOptions[] = {{"port", required_argument, nullptr, 'p'},
                                    {"nodes", required_argument, nullptr, 'n'},
                                    {"bbs", required_argument, nullptr, 'b'},
                                    {"charset", required_argument, nullptr, 'c'},
                                    {"web", required_argument, nullptr, 'w'},
                                    {"bind", required_argument, nullptr, 'a'},
                                    {"per-address", required_argument, nullptr, 'A'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {nullptr, 0, nullptr, 0}};
  StartOptions();
  for (int got; (got = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    std::optional<long> number;
    switch (got) {
      case 'p':
        if (!(number = OptionNumber(kCommand, "port", 0, 65535))) return kUsageExit;
        options.port = *number;
        break;
      case 'n':
        if (!(number = OptionNumber(kCommand, "nodes", 1, 255))) return kUsageExit;
        options.nodes = *number;
        break;
      case 'b': options.dir = optarg; break;
      case 'c':
        options.charset = optarg;
        if (options.charset != "cp437" && options.charset != "utf8")
          return Refuse(kCommand, "--charset expects cp437 or utf8, not '" + options.charset + "'");
        break;
      case 'w':
        if (!(options.webPort = OptionNumber(kCommand, "web", 0, 65535))) return kUsageExit;
        break;
      case 'a':
        options.bindAddress = optarg;
        if (!NumericAddress(options.bindAddress))
          return Refuse(kCommand, "--bind expects a numeric IPv4 or IPv6 address, not '" +
                                      options.bindAddress + "'");
        break;
      case 'A':
        if (!(number = OptionNumber(kCommand, "per-address", 1, 255))) return kUsageExit;
        options.perAddress = *number;
        break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      default: return RefuseOption(kCommand, got, argv);
    }
  }
  std::optional<std::string> dir = DemoDirFromOptions(kCommand, "--bbs DIR", options.dir, argc,
                                                      argv);
  if (!dir) return kUsageExit;
  options.dir = *dir;
  return std::nullopt;
}

// A listening socket on a numeric address and port; -1 after the message on stderr. `where`
// becomes ADDR:PORT as bound ([ADDR]:PORT for IPv6).
int Listen(const std::string& address, long port, std::string& where) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  int fd;
  const std::string portText = std::to_string(port);
  if (const int error = getaddrinfo(address.c_str(), portText.c_str(), &hints, &found);
      error != 0) {
    std::fprintf(stderr,
                 "vorlix-host serve: cannot listen on %s: expected a numeric address (%s)\n",
                 address.c_str(), gai_strerror(error));
    return -1;
  }
  fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int yes = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 64) != 0) {
    std::fprintf(stderr, "vorlix-host serve: cannot listen on %s:%ld: %s\n", address.c_str(), port,
                 std::strerror(errno));
    freeaddrinfo(found);
    if (fd >= 0) close(fd);
    return -1;
  }
  const bool v6 = found->ai_family == AF_INET6;
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, service,
              sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  where = (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + service;
  return fd;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page with the BBS's title and where its files are; nothing, after the message on stderr,
// when this program's page is not installed.
std::optional<WebSettings> WebPage(const fs::path& bbs, const ServeOptions& options) {
  const fs::path dir = WebPageDir();
  if (dir.empty()) {
    std::fputs(
        "vorlix-host serve: the web page's files are not installed: expected web/index.html beside "
        "the "
        "program or share/vorlix/web/index.html under its prefix\n",
        stderr);
    return std::nullopt;
  }
  WebSettings web;
  web.assets = dir;
  web.page = PageHtml(FileText(dir / kPageFile), BbsTitle(FileText(bbs / "DOOR" / "VORLIX.CFG")));
  web.perAddress = static_cast<int>(options.perAddress);
  return web;
}

}  // namespace

int RunServe(int argc, char** argv) {
  ServeOptions options;
  if (std::optional<int> done = ParseServeOptions(argc, argv, options)) return *done;
  const fs::path bbs = fs::absolute(options.dir);
  if (!fs::exists(bbs / "BBS" / "CONFCFG.1")) WriteDemoBbs(bbs.string(), false);

  std::string telnetAt, webAt;
  TelnetSettings telnet{Listen("127.0.0.1", options.port, telnetAt), options.charset};
  if (telnet.listener < 0) return 1;
  std::optional<WebSettings> web;
  if (options.webPort) {
    if (!(web = WebPage(bbs, options))) return 1;
    if ((web->listener = Listen(options.bindAddress, *options.webPort, webAt)) < 0) return 1;
  }
  ServeLog("serving " + bbs.string() + " on " + telnetAt + " with " +
           std::to_string(options.nodes) + " nodes, charset " + options.charset +
           (web ? ", web page at http://" + webAt + "/" : ""));
  NodeTable nodes(bbs, static_cast<int>(options.nodes));
  return RunServeLoop(nodes, telnet, web);
}
