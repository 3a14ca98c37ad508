// A viewer of a door's spy socket for tests: connects, keeps the door's screen as the protocol
// delivers it, sends keys, or misbehaves on purpose (sends garbage, stops reading).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/linux/key_decode.h"
#include "platform/linux/render.h"

class SpyClient {
 public:
  explicit SpyClient(const std::string& path);  // Connected() tells whether it worked
  ~SpyClient();
  SpyClient(const SpyClient&) = delete;
  SpyClient& operator=(const SpyClient&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // Reads what the door sent until `text` is on the screen (true) or the time is up.
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Reads until the door closes the connection (true) or the time is up.
  bool WaitForClose(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Waits, reading nothing, until the door has closed its end (true) or the time is up.
  bool WaitForHangUpUnread(std::chrono::milliseconds timeout);
  void SendKey(key_decode::PcKey key);
  void SendRaw(std::string_view bytes);
  std::string Text() const;  // the screen as text, one line per row
  const render::Frame& Frame() const { return frame_; }
  bool Garbled() const { return garbled_; }
  int Fd() const { return fd_; }

 private:
  bool ReadFor(std::chrono::milliseconds wait);  // false when the door closed
  int fd_ = -1;
  std::string in_;
  render::Frame frame_;
  bool garbled_ = false;
  bool closed_ = false;
};

// How a process's socket connection goes for another user: connects to `path` as `uid` in a
// child process; true when the door's hello arrived.
bool OtherUserSeesTheScreen(const std::string& path, unsigned uid);
