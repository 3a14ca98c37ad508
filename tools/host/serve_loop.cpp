// serve's event loop on libwebsockets: HTTP and WebSocket framing are the library's; the
// descriptors of our own (listeners, signals, the doors' ends) are adopted into its loop as
// raw descriptors, so one poll serves them all.
#include "tools/host/serve_loop.h"

#include <fcntl.h>
#include <libwebsockets.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "tools/host/web_page.h"

namespace {

constexpr char kBusy[] = "\r\nAll nodes are busy. Please call again in a few minutes.\r\n";
constexpr char kNoDoor[] =
    "\r\nThe door could not be started. Please call again in a few minutes.\r\n";
constexpr char kCallerProtocol[] = "vorlix-caller";
constexpr char kRawProtocol[] = "vorlix-raw";
constexpr size_t kMaxMessage = 4096;       // a caller's keys come a few bytes at a time
constexpr size_t kSendChunk = 16 * 1024;   // the largest message to a caller
constexpr size_t kHeldLimit = 256 * 1024;  // held for one side before the other side waits

enum class Source { kTelnetListener, kWebListener, kSignals, kDoor };

struct WebCaller;
// What an adopted descriptor is, as its wsi's opaque data.
struct Watched {
  Source source;
  int fd;
  WebCaller* caller;
};

// One WebSocket caller and the bridge to their door: the door's line is a socket pair whose
// other end the door holds as fd:3.
struct WebCaller {
  lws* socket = nullptr;  // null once the caller has gone
  lws* door = nullptr;    // our end of the door's line; null once closed
  Watched watch{Source::kDoor, -1, this};
  std::string address;
  std::string toCaller, toDoor;
  size_t sentOfToCaller = 0;
  size_t messageBytes = 0;
  bool doorEnded = false;
  bool socketPaused = false, doorPaused = false;
};

struct Loop {
  NodeTable& nodes;
  const TelnetSettings& telnet;
  const WebSettings* web;
  lws_vhost* vhost = nullptr;
  std::list<WebCaller> callers;
  bool stop = false;
};

Loop& LoopOf(lws* wsi) { return *static_cast<Loop*>(lws_context_user(lws_get_context(wsi))); }

lws* Watch(Loop& loop, Watched& what) {
  lws_adopt_desc_t desc{};
  desc.vh = loop.vhost;
  desc.type = LWS_ADOPT_RAW_FILE_DESC;
  desc.fd.filefd = what.fd;
  desc.vh_prot_name = kRawProtocol;
  desc.opaque = &what;
  return lws_adopt_descriptor_vhost_via_info(&desc);
}

void Forget(Loop& loop, WebCaller& caller) {
  loop.callers.remove_if([&caller](const WebCaller& c) { return &c == &caller; });
}

// --- The web callers' bridges ---

void Pause(lws* wsi, bool& paused, bool pause) {
  if (wsi == nullptr || paused == pause) return;
  paused = pause;
  lws_rx_flow_control(wsi, pause ? 0 : 1);
}

// Starts a door for a caller who has just connected, or tells them every node is busy.
void AttachDoor(Loop& loop, WebCaller& caller) {
  loop.nodes.ReapFinished();  // a door that ended since the last signal frees its node
  const int node = loop.nodes.FreeNode();
  int pair[2];
  if (node == 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    caller.toCaller = kBusy;
    caller.doorEnded = true;
    ServeLog("refused a caller: all " + std::to_string(loop.nodes.Count()) + " nodes busy");
    lws_callback_on_writable(caller.socket);
    return;
  }
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  const bool started = loop.nodes.Start(node, pair[1], {"fd:3", "utf8"});
  close(pair[1]);
  if (!started) {
    close(pair[0]);
    caller.toCaller = kNoDoor;
    caller.doorEnded = true;
    lws_callback_on_writable(caller.socket);
    return;
  }
  caller.watch.fd = pair[0];
  caller.door = Watch(loop, caller.watch);
  if (caller.door == nullptr)
    caller.doorEnded = true;  // the library closed our end: the door hangs up
}

int FlushToDoor(WebCaller& caller) {
  while (!caller.toDoor.empty()) {
    ssize_t n = send(caller.watch.fd, caller.toDoor.data(), caller.toDoor.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // full, or the door is gone (its end's read tells)
    caller.toDoor.erase(0, static_cast<size_t>(n));
  }
  if (!caller.toDoor.empty()) lws_callback_on_writable(caller.door);
  Pause(caller.socket, caller.socketPaused, caller.toDoor.size() >= kHeldLimit);
  return 0;
}

// The door's output, or the end of its line.
int FromDoor(WebCaller& caller) {
  char buffer[kSendChunk];
  ssize_t n = read(caller.watch.fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (n <= 0) {
    caller.doorEnded = true;
    if (caller.socket != nullptr) lws_callback_on_writable(caller.socket);
    return -1;  // closes our end
  }
  if (caller.socket == nullptr) return 0;
  caller.toCaller.append(buffer, static_cast<size_t>(n));
  lws_callback_on_writable(caller.socket);
  if (caller.toCaller.size() - caller.sentOfToCaller >= kHeldLimit)
    Pause(caller.door, caller.doorPaused, true);
  return 0;
}

void DoorClosed(Loop& loop, WebCaller& caller) {
  caller.door = nullptr;
  caller.doorEnded = true;
  if (caller.socket != nullptr) lws_callback_on_writable(caller.socket);
  else Forget(loop, caller);
}

// The caller's keys, each message at most kMaxMessage bytes.
int ToDoor(WebCaller& caller, lws* wsi, const void* in, size_t len) {
  if (lws_is_first_fragment(wsi)) caller.messageBytes = 0;
  caller.messageBytes += len;
  if (caller.messageBytes + lws_remaining_packet_payload(wsi) > kMaxMessage) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
    return -1;
  }
  if (caller.door == nullptr) return 0;  // the door has ended: the keys go nowhere
  caller.toDoor.append(static_cast<const char*>(in), len);
  return FlushToDoor(caller);
}

// The door's output to the caller, a message at a time; the close once the door has ended.
int ToCaller(WebCaller& caller) {
  const size_t left = caller.toCaller.size() - caller.sentOfToCaller;
  if (left == 0) {
    if (!caller.doorEnded) return 0;
    lws_close_reason(caller.socket, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  }
  const size_t n = std::min(left, kSendChunk);
  std::vector<unsigned char> frame(LWS_PRE + n);
  std::memcpy(frame.data() + LWS_PRE, caller.toCaller.data() + caller.sentOfToCaller, n);
  if (lws_write(caller.socket, frame.data() + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n))
    return -1;
  caller.sentOfToCaller += n;
  if (caller.sentOfToCaller == caller.toCaller.size()) {
    caller.toCaller.clear();
    caller.sentOfToCaller = 0;
  }
  if (caller.toCaller.size() - caller.sentOfToCaller < kHeldLimit / 2)
    Pause(caller.door, caller.doorPaused, false);
  lws_callback_on_writable(caller.socket);
  return 0;
}

// The caller closed the page or the connection dropped: the door's carrier drops.
void CallerGone(Loop& loop, WebCaller& caller) {
  caller.socket = nullptr;
  if (caller.door != nullptr)
    shutdown(caller.watch.fd, SHUT_RDWR);  // the door reads the end of its line; our end's read too
  else Forget(loop, caller);
}

std::string Header(lws* wsi, lws_token_indexes header) {
  const int length = lws_hdr_total_length(wsi, header);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  lws_hdr_copy(wsi, text.data(), length + 1, header);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string PeerAddress(lws* wsi) {
  char name[64] = "";
  lws_get_peer_simple(wsi, name, sizeof name);
  return name;
}

// A WebSocket caller is let in when a page of this server opened it (a browser names the
// page's origin; other clients name none) and their address has room for another caller.
bool Admit(Loop& loop, lws* wsi) {
  const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN), address = PeerAddress(wsi);
  if (!origin.empty() && origin != "http://" + Header(wsi, WSI_TOKEN_HOST)) {
    ServeLog("refused a web caller from " + address +
             ": the page that called is not this server's");
    return false;
  }
  int fromAddress = 0;
  for (const WebCaller& caller : loop.callers)
    fromAddress += caller.socket != nullptr && caller.address == address;
  if (fromAddress >= loop.web->perAddress) {
    ServeLog("refused a web caller from " + address + ": " + std::to_string(fromAddress) +
             " callers from that address already");
    return false;
  }
  return true;
}

int CallerCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto** slot = static_cast<WebCaller**>(user);
  switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: return Admit(LoopOf(wsi), wsi) ? 0 : 1;
    case LWS_CALLBACK_ESTABLISHED: {
      WebCaller& caller = LoopOf(wsi).callers.emplace_back();
      caller.socket = wsi;
      caller.address = PeerAddress(wsi);
      *slot = &caller;
      AttachDoor(LoopOf(wsi), caller);
      return 0;
    }
    case LWS_CALLBACK_RECEIVE: return *slot != nullptr ? ToDoor(**slot, wsi, in, len) : -1;
    case LWS_CALLBACK_SERVER_WRITEABLE: return *slot != nullptr ? ToCaller(**slot) : -1;
    case LWS_CALLBACK_CLOSED:
      if (*slot != nullptr) CallerGone(LoopOf(wsi), **slot);
      *slot = nullptr;
      return 0;
    default: return 0;
  }
}

// --- The page ---

struct PageRequest {
  bool pagePending;
};

int StartPage(Loop& loop, lws* wsi, PageRequest& request) {
  unsigned char buffer[LWS_PRE + 1024];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer;
  if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, "text/html; charset=utf-8",
                                  loop.web->page.size(), &p, end) ||
      lws_finalize_write_http_header(wsi, start, &p, end))
    return 1;
  request.pagePending = true;
  lws_callback_on_writable(wsi);
  return 0;
}

int SendPage(Loop& loop, lws* wsi, PageRequest& request) {
  if (!request.pagePending) return 0;
  request.pagePending = false;
  const std::string& page = loop.web->page;
  std::vector<unsigned char> body(LWS_PRE + page.size());
  std::memcpy(body.data() + LWS_PRE, page.data(), page.size());
  if (lws_write(wsi, body.data() + LWS_PRE, page.size(), LWS_WRITE_HTTP_FINAL) <
      static_cast<int>(page.size()))
    return 1;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// The page at "/", its files by name from the table, nothing else.
int ServeRequest(Loop& loop, lws* wsi, PageRequest& request, std::string_view url) {
  if (url == "/" || url == "/index.html") return StartPage(loop, wsi, request);
  for (const WebAsset& asset : WebAssets()) {
    if (url != asset.url) continue;
    const std::string path = (loop.web->assets / asset.file).string(), mime(asset.mime);
    const int n = lws_serve_http_file(wsi, path.c_str(), mime.c_str(), nullptr, 0);
    return (n < 0 || (n > 0 && lws_http_transaction_completed(wsi))) ? -1 : 0;
  }
  lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int HttpCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
  auto* request = static_cast<PageRequest*>(user);
  switch (reason) {
    case LWS_CALLBACK_HTTP:
      return ServeRequest(LoopOf(wsi), wsi, *request, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_WRITEABLE: return SendPage(LoopOf(wsi), wsi, *request);
    case LWS_CALLBACK_HTTP_FILE_COMPLETION: return lws_http_transaction_completed(wsi) ? -1 : 0;
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

// --- Our own descriptors ---

void AcceptTelnet(Loop& loop) {
  int caller = accept4(loop.telnet.listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (caller < 0) return;
  loop.nodes.ReapFinished();  // a door that ended since the last signal frees its node
  if (const int node = loop.nodes.FreeNode(); node != 0) {
    if (!loop.nodes.Start(node, caller, {"telnet:3", loop.telnet.charset}))
      send(caller, kNoDoor, sizeof kNoDoor - 1, MSG_NOSIGNAL);
  } else {
    send(caller, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
    ServeLog("refused a caller: all " + std::to_string(loop.nodes.Count()) + " nodes busy");
  }
  close(caller);
}

void AcceptWeb(Loop& loop) {
  int fd = accept4(loop.web->listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) lws_adopt_socket_vhost(loop.vhost, fd);  // which closes it, should it fail
}

void TakeSignals(Loop& loop, int fd) {
  signalfd_siginfo info;
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) loop.nodes.ReapFinished();
    else loop.stop = true;
  }
}

int RawCallback(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
  auto* what = static_cast<Watched*>(lws_get_opaque_user_data(wsi));
  if (what == nullptr) return 0;
  Loop& loop = LoopOf(wsi);
  if (reason == LWS_CALLBACK_RAW_RX_FILE) {
    switch (what->source) {
      case Source::kTelnetListener: AcceptTelnet(loop); return 0;
      case Source::kWebListener: AcceptWeb(loop); return 0;
      case Source::kSignals: TakeSignals(loop, what->fd); return 0;
      case Source::kDoor: return FromDoor(*what->caller);
    }
  }
  if (what->source != Source::kDoor) return 0;
  if (reason == LWS_CALLBACK_RAW_WRITEABLE_FILE) return FlushToDoor(*what->caller);
  if (reason == LWS_CALLBACK_RAW_CLOSE_FILE) DoorClosed(loop, *what->caller);
  return 0;
}

const lws_protocols kProtocols[] = {
    {"http", HttpCallback, sizeof(PageRequest), 0, 0, nullptr, 0},
    {kCallerProtocol, CallerCallback, sizeof(WebCaller*), kMaxMessage, 0, nullptr, kSendChunk},
    {kRawProtocol, RawCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// A caller whose connection has gone quiet is pinged after 30 s and hung up after 60 s.
const lws_retry_bo_t kIdlePolicy = {nullptr, 0, 0, 30, 60, 0};

void LibraryLog(int level, const char* line) {
  if (level & LLL_ERR) std::fprintf(stderr, "vorlix-host serve: %s", line);
}

}  // namespace

int RunServeLoop(NodeTable& nodes, const TelnetSettings& telnet,
                 const std::optional<WebSettings>& web) {
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Loop loop{nodes, telnet, web ? &*web : nullptr};
  Watched signals{Source::kSignals, signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC), nullptr};
  Watched telnetListener{Source::kTelnetListener, telnet.listener, nullptr};
  Watched webListener{Source::kWebListener, web ? web->listener : -1, nullptr};

  lws_set_log_level(LLL_ERR, LibraryLog);
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = kProtocols;
  info.user = &loop;
  info.retry_and_idle_policy = &kIdlePolicy;
  lws_context* context = lws_create_context(&info);
  if (context == nullptr) {
    std::fputs("vorlix-host serve: cannot start the event loop\n", stderr);
    return 1;
  }
  loop.vhost = lws_get_vhost_by_name(context, "default");
  bool watching = Watch(loop, signals) != nullptr && Watch(loop, telnetListener) != nullptr;
  if (web) watching = watching && Watch(loop, webListener) != nullptr;
  while (watching && !loop.stop)
    if (lws_service(context, 0) < 0) break;
  nodes.HangUpAll();
  lws_context_destroy(context);
  return watching ? 0 : 1;
}
