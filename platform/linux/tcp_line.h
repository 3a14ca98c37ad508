// Connecting out for a tcp:HOST:PORT line (tests and null-modem setups over a network).
#pragma once

#include <string>

namespace linux_lines {

// Splits "HOST:PORT" (an IPv6 host in brackets: "[::1]:2323"); false when it is not that form.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port);
// A connected stream socket (non-blocking; a connection that takes more than 10 s fails), or
// -1 with the reason in `error`.
int ConnectTcp(const std::string& host, const std::string& port, std::string& error);

}  // namespace linux_lines
