// A scripted caller's line for tests of the UART model and driver: bytes queued for the UART to
// receive, what the UART sent, the modem lines the peer shows, and how much the peer takes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/line.h"

class FakeLine : public line::Line {
 public:
  size_t Receive(uint8_t* buffer, size_t max) override;
  size_t Send(const uint8_t* data, size_t count) override;
  size_t SendRun(const uint8_t* data, size_t count) override {
    return runsBySend ? Send(data, count) : SendToWindow(data, count);
  }
  void Flush() override { ++flushes; }
  bool Carrier() override { return carrier; }
  bool ClearToSend() override { return cts; }
  bool DataSetReady() override { return dsr; }
  bool Ring() override { return ring; }
  void SetModemControl(bool dtrOn, bool rtsOn) override {
    dtr = dtrOn;
    rts = rtsOn;
  }
  void SetSpeed(int32_t baud) override { speed = baud; }
  int ReadFd() override { return -1; }
  int WriteFd() override { return -1; }
  bool WantsWrite() override { return false; }

  void Type(std::string_view bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
  // A send window of `size` bytes, as a descriptor line opens one: the UART's bytes go there
  // until it is full, then through Send.
  void OpenWindow(size_t size);
  // What the UART sent: through the window, then through Send.
  std::string Wire() const;

  std::deque<uint8_t> incoming;  // what the peer sent, not yet taken by the UART
  std::string sent;              // what the UART sent
  size_t room = SIZE_MAX;        // how many more bytes the peer takes before it stalls
  bool carrier = true;
  bool cts = true;
  bool dsr = true;
  bool ring = false;
  bool dtr = false;
  bool rts = false;
  int32_t speed = 0;
  int flushes = 0;
  bool runsBySend = false;  // with no window: the UART's runs go through Send, as an encoder's do

 private:
  std::string window;
};
