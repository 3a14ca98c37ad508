// Sending the flagged files to the caller with ZMODEM over the line the door had: sz runs on a
// socket pair and the launcher carries its bytes to and from the caller's line, through the
// telnet codec on a telnet line (0xFF doubled, the caller's commands taken out, BINARY kept),
// unchanged on a terminal or a raw socket. A hang-up, a cancel from the caller (five Ctrl-X),
// a SIGHUP or SIGTERM, or the end of the caller's time ends the transfer at once.
#pragma once

#include <chrono>
#include <string>
#include <vector>

enum class TransferEnd { Done, Cancelled, HungUp, TimeUp, Failed };

struct TransferResult {
  TransferEnd end = TransferEnd::Failed;
  std::vector<bool> sent;  // by path: reached the caller
  std::string problem;     // with Failed: what went wrong
};

// The caller's line as VORLIX_COM1 spells it: "stdio", "fd:N", "telnet:N" or "tty:PATH".
TransferResult SendByZmodem(const std::string& sz, const std::string& line,
                            const std::vector<std::string>& paths,
                            std::chrono::steady_clock::time_point deadline);

// "sent a.zip, b.zip; not sent c.zip (the caller cancelled)": the log's account of a transfer.
std::string TransferText(const TransferResult& result, const std::vector<std::string>& paths);
