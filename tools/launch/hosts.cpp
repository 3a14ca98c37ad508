// The host preset table. Each row says where its facts come from: the host's public source
// file or documentation that writes the drop files and starts the door.
#include "tools/launch/hosts.h"

#include <algorithm>

namespace {

using enum ZeroComm;
using enum HandleUse;
using enum DorInfoNaming;

// clang-format off
constexpr HostPreset kPresets[] = {
    // The formats as specified: comm type 0 is local mode, 1 a descriptor, 2 a telnet socket.
    {HostName::Generic, "generic", Local, Standard, Decimal, false, false, ""},
    // src/sbbs3/xtrn_sec.cpp (xtrndat): DOOR32.SYS "0" and INVALID_SOCKET (-1) for standard I/O
    // doors, else "2" and client_socket_dup; its Socket I/O passes the caller's bytes without
    // telnet (the host speaks telnet itself); DORINFO%X.DEF per node, or DORINFO1.DEF on every
    // node; LF line ends for native programs. The host translates CP437 for UTF-8 callers.
    {HostName::Synchronet, "synchronet", Caller, Raw, Hex, false, false, "cp437"},
    // core/dropfile.js: door32.sys "2" then "-1" (every door runs on a pseudo-terminal,
    // core/door.js; io: socket hands the caller over a TCP server of its own instead),
    // DORINFO<1-9>.DEF, DORINFO0.DEF for node 10, DORINFOa.DEF for 11 on; the user name on both
    // name lines; CR LF. The door's output is decoded as its `encoding` (cp437) by the host.
    {HostName::Enigma, "enigma", Caller, Stdio, Letters, false, true, "cp437"},
    // bbs/dropfile.cpp: GetDoor32CommType() is 0 on Linux, the caller on standard I/O; line 9
    // is 60 * GetMinutesRemainingForDropFile(); dorinfo1.def on every instance; LF ("wt").
    {HostName::Wwiv, "wwiv", Caller, Stdio, Fixed, true, false, ""},
    // Mystic's DOOR32.SYS sample (quoted in wwivbbs/wwiv bbs/dropfile.cpp) and its wiki's menu
    // commands: the drop files in temp<node>/, and on Linux the command run with /bin/sh with its
    // standard input and output redirected to the caller, whatever DOOR32.SYS's handle says.
    {HostName::Mystic, "mystic", Local, Stdio, Fixed, false, false, ""},
    // A door32.sys Talisman 0.37 wrote (robbiew/godoors examples/door32.sys): "2" and the
    // inherited telnet socket's descriptor, LF; a door is a script given the node number.
    {HostName::Talisman, "talisman", Local, Standard, Fixed, false, false, ""},
    // docs/wiki/door32-support.md (xtern_door32): "2" and the caller's telnet socket kept open
    // for the door; xtern_run puts the caller on a pseudo-terminal instead (--line stdio).
    {HostName::Maximus, "maximus", Local, Standard, Fixed, false, false, ""},
    // src/doors.c (write_door32sys, rundoor): "2" and gSocket, the caller's telnet socket, CR LF,
    // dorinfo1.def and door.sys in node<N>/; the command gets the node and the socket.
    {HostName::Magicka, "magicka", Local, Standard, Fixed, false, false, ""},
};
// clang-format on

}  // namespace

std::span<const HostPreset> HostPresets() { return kPresets; }

const HostPreset& GenericHost() { return kPresets[0]; }

std::optional<HostName> HostFromName(std::string_view name) {
  for (const HostPreset& preset : kPresets)
    if (name == preset.name) return preset.host;
  return std::nullopt;
}

const HostPreset& PresetOf(HostName host) {
  return *std::find_if(std::begin(kPresets), std::end(kPresets),
                       [&](const HostPreset& p) { return p.host == host; });
}

const char* HostNames() {
  return "synchronet, enigma, wwiv, mystic, talisman, maximus, magicka or generic";
}
