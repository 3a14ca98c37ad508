// The end of a session cut short: the drop record goes back to the host in one piece.
#include "session/endsession.h"

#include "device/port.h"
#include "platform/dos.h"
#include "platform/idle.h"
#include "session/input.h"
#include "session/session.h"

namespace {
constexpr const char* kPlace = "endsession.EndSession";
}

void EndSession() {
  idle::SetWatch(nullptr);  // the end's own drain must not end the session again
  idle::SetTimekeeper(nullptr);
  DoorDropRecord& drop = Session.DropRecord;
  if (drop.CaptureOn()) dos::Check(dos::Close(Session.CaptureFile), kPlace);
  drop.SetTimeLeft(SecondsLeft());

  // Written to a temporary file beside the old one and renamed over it, so the host never
  // finds an empty or half-written drop file.
  const CountedString path = Session.NodeConfig.DropFileDir() + "\\TQDOOR." +
                             IntToText(Session.NodeNumber);
  dos::RecordFile file;
  dos::Check(dos::RewriteReplacing(file, path.View(), DoorDropRecord::kSize), kPlace);
  dos::Check(dos::Write(file, drop.bytes.data()), kPlace);
  dos::Check(dos::Close(file), kPlace);

  if (!drop.LocalMode() && Session.CallerPort != nullptr) {
    DrainOutput(Session.CallerPort, 100);
    Driver.ClosePort(Session.CallerPort);
  }
}
